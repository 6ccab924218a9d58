-- A design-mode run whose variables end where they started but whose cost
-- called a command that announces no change of the model (the cost
-- parameters, a label, a tolerance, a film, a user glass): the run is one
-- undo step all the same, and its undo takes back that change and nothing
-- before it. The runs end at their start three ways: the evaluation-only
-- call, a constant cost, and an evaluation limit the start wins.
local check = runfile('case_helpers')
local whole = runfile('system_state')
local function state() return whole.state() .. '\n' .. whole.try(get_cost_params) end
runfile('cooke_triplet')
qv___set_numeric_precision(17)
vary('CUY S 2')
vary('CUY S 4')

local edits = {
    {'set_cost_params', function() set_cost_params({grid = 8}) end},
    {'set_label', function() set_label('S 3', 'flint') end},
    {'set_tol', function() set_tol('THI S 4', 0.05) end},
    {'add_film', function() add_film({film = 'AR', layers = {{'AIR', 10}}}) end},
    {'ins_myglass', function() ins_myglass({glass = 'MYG'}, {dispersion_data = {{0.3, 2.0}, {1.58, 1.58}, {0, 0}}}) end},
}
local endings = {
    {'s(0)', function(edit) return function() edit(); return get_cost() end end, 0},
    {'a constant cost', function(edit) return function() edit(); return 1 end end, 30},
    -- The start is the best point of the first two evaluations.
    {'the start wins', function(edit)
        local calls = 0
        return function()
            calls = calls + 1
            edit()
            return calls == 1 and -1 or 1
        end
    end, 2},
}
for _, e in ipairs(edits) do
    for _, ending in ipairs(endings) do
        local what = e[1] .. ', ' .. ending[1]
        set('THI S 1', 1e9)  -- the record before the run
        local x0 = {get('CUY S 2'), get('CUY S 4')}
        local before = state()
        local s = Solver.new()
        s:set_verbose(false)
        local done = false
        s:set_cost(ending[2](function()
            if not done then e[2]() end
            done = true
        end))
        local pushed, ok, err = check.recorded(s, ending[3])
        assert(ok, what .. ': ' .. tostring(err))
        assert(get('CUY S 2') == x0[1] and get('CUY S 4') == x0[2], what .. ': the run ended at its start')
        assert(pushed, what .. ': the run recorded nothing')
        local after = state()
        assert(after ~= before, what .. ': the cost changed nothing')
        undo()
        assert(state() == before, what .. ': undo')
        assert(get('THI S 1') == 1e9, what .. ': the undo took back the record before the run')
        redo()
        assert(state() == after, what .. ': redo')
        undo()
        undo()
    end
end
print('solver run quiet changes: ok')
