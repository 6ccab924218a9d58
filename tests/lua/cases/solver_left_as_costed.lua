-- Whatever point a design-mode run leaves (NLopt's result, the best point it
-- evaluated, the start it gives back when no point meets the constraints or
-- its result gives no number, the start of s(0)), the design is left as it
-- stood when the cost function returned there, and solve returns that
-- return value: the built-in cost's is get_cost() of the design left, to the
-- bit, and a cost of the script's own that refocuses before it measures,
-- called again on the design left, gives the same number and changes
-- nothing. What a constraint function does after the cost at that point is
-- no part of it. A run that leaves the system other than it was is one undo
-- record; one that leaves it as it was records nothing.
local check = runfile('case_helpers')
blank()
set('THI S 1', 1e10)
ins_surf('S 2', {rdy = 60, thi = 4, glass = 'N-BK7|SCHOTT'})
ins_surf('S 3', {rdy = -300, thi = 95})
set_stop(2)
del('S 4')
set('P_VAL', 10)
ins_fld(2, {y = 3})
vary('CUY S 2')
vary('CUY S 3')
local c2, c3 = get('CUY S 2'), get('CUY S 3')
local start_cost = get_cost()

local function refocus() set('THI S 2', 6) end
local function refocused_cost()
    refocus()
    return get_cost()
end
-- A refocusing cost that gives no number from its 30th call on, which is
-- past the start and the search for initial steps.
local function no_number_late()
    local calls = 0
    return function()
        calls = calls + 1
        refocus()
        if calls >= 30 then return 0 / 0 end
        return get_cost()
    end
end
-- A constraint that moves the back distance with the first curvature after
-- the cost has read the design, and is always met.
local function moves_back_distance()
    set('THI S 3', 95 + 1e3 * (get('CUY S 2') - c2))
    return -1
end
local efl_1000 = function() return first_order().F2 - 1000 end

-- cost: the Lua cost, or nil for the built-in one; thi2: THI S 2 left;
-- start: whether the variables are left at the start; ok: what solve says.
local runs = {
    {what = 'no point meets the constraint, a refocusing cost', cost = refocused_cost,
     eq = efl_1000, evaluations = 5, thi2 = 6, start = true, ok = false},
    {what = 'no constraint, a refocusing cost', cost = refocused_cost, evaluations = 5, thi2 = 6, ok = false},
    {what = 'the result gives no number, a refocusing cost', cost = no_number_late(),
     evaluations = 40, thi2 = 6, start = true, ok = false},
    {what = 'no point meets the constraint, which refocuses, the built-in cost',
     eq = function() refocus(); return efl_1000() end, evaluations = 5, thi2 = 4, start = true, ok = false},
    {what = 'a constraint that moves a thickness after the built-in cost', ineq = moves_back_distance,
     evaluations = 40, thi2 = 4, ok = false},
    {what = 's(0) under a constraint that refocuses, the built-in cost',
     eq = function() refocus(); return efl_1000() end, evaluations = 0, thi2 = 4, start = true, ok = false},
}
for _, r in ipairs(runs) do
    local s = Solver.new()
    s:set_verbose(false)
    if r.cost then s:set_cost(r.cost) end
    if r.eq then s:add_eq(r.eq, 'EFL 1000', 1e-9) end
    if r.ineq then s:add_ineq(r.ineq, 'back distance', 0) end
    s:set_max_eval(r.evaluations)
    local pushed, done, cost, ok = check.recorded(s.solve, s)
    assert(done, r.what .. ': ' .. tostring(cost))
    local at_start = get('CUY S 2') == c2 and get('CUY S 3') == c3
    local left = {thi2 = get('THI S 2'), thi3 = get('THI S 3'), x = {get('CUY S 2'), get('CUY S 3')}}
    local measured = get_cost()
    if r.cost == refocused_cost then
        -- Called on the design left, the cost gives the cost returned and
        -- changes nothing (unrecorded: a set records even a value as it was).
        pause_undo()
        assert(refocused_cost() == cost and get('THI S 2') == left.thi2, r.what .. ': the cost called again')
        unpause_undo()
    end
    print(r.what, cost == measured, cost == s:cost(), left.thi2, at_start == (r.start or false), ok)
    assert(cost == measured, string.format('%s: solve returned %.17g, the design left costs %.17g', r.what, cost,
                                           measured))
    assert(left.thi2 == r.thi2 and ok == r.ok and (not r.start or at_start), r.what)
    if r.ineq then
        -- The back distance of the point left is the one its cost read: that
        -- of the trial before it (NLopt evaluates a point's cost before its
        -- constraints), not the one the constraint set after.
        assert(left.thi3 ~= 95 + 1e3 * (left.x[1] - c2), r.what .. ': the constraint after the cost is kept')
    end
    -- A run that leaves the system as it was records nothing; one that
    -- changed it is one record, whose undo gives the start back.
    local changed = left.thi2 ~= 4 or not at_start or left.thi3 ~= 95
    assert(pushed == changed, r.what .. ': recorded ' .. tostring(pushed))
    if pushed then
        undo()
        assert(get('THI S 2') == 4 and get('THI S 3') == 95 and get('CUY S 2') == c2 and get('CUY S 3') == c3,
               r.what .. ': undo')
        assert(get_cost() == start_cost, r.what .. ': the cost after undo')
        redo()
        assert(get('THI S 2') == left.thi2 and get('THI S 3') == left.thi3 and get_cost() == measured,
               r.what .. ': redo')
        undo()
    end
end
