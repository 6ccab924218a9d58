-- A design-mode run whose Lua cost changes the model: the run is one undo
-- step over the whole system (its undo gives back the state before the run,
-- its redo the state after), a run that fails leaves the system as it was
-- and pushes nothing, and a run that changed nothing pushes nothing. On the
-- thick singlet with its curvatures varied and a cost with a known optimum.
local check = runfile('case_helpers')
local whole = runfile('system_state')
local lens = runfile('thick_singlet')
lens.build()
qv___set_numeric_precision(17)
set_zooms(2)
local function variables()
    vary('CUY S 2')
    vary('CUY S 3')
    zoom('THI S 2')
    vary('THI S 2', 2)  -- at the zoom position a cost deletes below
end
variables()

local function bowl() return 1e6 * (get('CUY S 2') - 0.01) ^ 2 + 1e6 * (get('CUY S 3') + 0.02) ^ 2 end
local function run(cost, n)
    local s = Solver.new()
    s:set_verbose(false)
    s:set_cost(cost)
    if n then s:set_max_eval(n) end
    return s:solve()
end

-- Whatever the cost changes besides the variables is part of the run's one
-- record: another parameter, a surface, the whole lens scaled, the cost
-- parameters, a blank system rebuilt.
local evaluations
local edits = {
    {'another parameter', function() set('THI S 1', 100 + evaluations) end},
    {'a surface', function() if evaluations == 3 then ins_surf('S 4', 'SPHERE') end end},
    {'scale_lens', function() if evaluations == 3 then scale_lens(2) end end},
    {'the cost parameters', function() set_cost_params({grid = 4 + 2 * (evaluations % 3)}) end},
    {'blank', function()
        if evaluations == 3 then
            blank()
            lens.build()
            set_zooms(2)
            variables()
        end
    end},
}
for _, edit in ipairs(edits) do
    evaluations = 0
    local before = whole.state()
    local pushed, ok, err = check.recorded(run, function()
        evaluations = evaluations + 1
        edit[2]()
        return bowl()
    end, 30)
    assert(ok and pushed, edit[1] .. ': ' .. tostring(err))
    local after = whole.state()
    assert(after ~= before, edit[1] .. ' changed nothing')
    undo()
    whole.same(before, edit[1] .. ': undo')
    redo()
    whole.same(after, edit[1] .. ': redo')
    undo()
    whole.same(before, edit[1] .. ': undo again')
end

-- A cost that freezes a variable, deletes the varied surface or a zoom
-- position: the result cannot be written, the run fails, the system is as it
-- was before the run, nothing is pushed and what came before stays undoable.
set('THI S 1', 120)
local before = whole.state()
for _, edit in ipairs({
    {'a frozen variable', function() if evaluations == 3 then freeze('CUY S 3') end end},
    {'the varied surface deleted', function() if evaluations == 3 then del('S 3') end end},
    {'a zoom position deleted', function() if evaluations == 3 then del_zoom(2) end end},
}) do
    evaluations = 0
    local pushed, ok, err = check.recorded(run, function()
        evaluations = evaluations + 1
        edit[2]()
        return bowl()
    end, 30)
    assert(not ok and not pushed, edit[1] .. ': ' .. tostring(ok) .. ' ' .. tostring(pushed))
    whole.same(before, edit[1] .. ': the failed run')
    io.write(edit[1], ': ', (err:gsub('\n.*', '')), '\n')
end
undo()
assert(get('THI S 1') == 100, 'the command before the runs is still undoable')
redo()

-- A run whose cost only reads and that ends where it started pushes nothing:
-- the evaluation-only call.
local pushed, ok = check.recorded(run, function() return bowl() + get('THI S 1') end, 0)
assert(ok and not pushed)
whole.same(before, 'a run that changed nothing')
print('solver cost edits: ok')
