-- A design-mode run that fails leaves the system exactly as it was, its
-- variables, tolerances and zoom state included, and records nothing: a cost
-- that varies, freezes, sets a tolerance or zooms at a late call makes the
-- run fail at its result ("the start point is kept"), as a cost that gives
-- no number from then on does. What the run returns is the cost of the
-- system it leaves.
local check = runfile('case_helpers')
local whole = runfile('system_state')
runfile('cooke_triplet')
qv___set_numeric_precision(17)
vary('CUY S 2')
vary('CUY S 4')
set('THI S 1', 1e9)  -- the record before the runs
local before = whole.state()
local start_cost = get_cost()

local edits = {
    {'vary', function() vary('CUY S 6') end},
    {'freeze', function() freeze('CUY S 2') end},
    {'vary and set_tol', function()
        set_tol('THI S 6', 0.01)
        vary('THI S 5')
    end},
    {'set_zooms', function()
        set_zooms(2)
        zoom('CUY S 6')
        vary('CUY S 6', 2)
    end},
    {'no number from then on', nil},
}
for _, e in ipairs(edits) do
    local calls = 0
    local s = Solver.new()
    s:set_verbose(false)
    s:set_cost(function()
        calls = calls + 1
        if calls == 2 then set('P_VAL', 9) end  -- kept by no run that fails
        if calls == 30 then
            if e[2] then e[2]() end
        end
        if not e[2] and calls >= 30 then return 0 / 0 end
        return get_cost()
    end)
    local pushed, ok, cost = check.recorded(s)
    assert(ok, e[1] .. ': ' .. tostring(cost))
    assert(not pushed, e[1] .. ': a failed run recorded')
    whole.same(before, e[1] .. ': the failed run')
    assert(cost == start_cost and s:cost() == start_cost, e[1] .. ': the cost returned is not the start cost')
end
undo()
assert(get('THI S 1') == 1e10, 'the record before the runs is still the one to undo')
print('solver run failed whole: ok')
