-- A run takes the variables in the order the variable listing shows them,
-- which the state alone defines: after freeze and undo, del and undo,
-- change_surf and undo, a failed run, and the undo of scale_lens and blank,
-- the same state gives the same design, to the bit. A cost that changes a
-- varied surface's type during the run leaves the design the run reports.
local whole = runfile('system_state')
runfile('cooke_triplet')
qv___set_numeric_precision(17)
vary('CUY S 2')
vary('CUY S 4')

local function run()
    local s = Solver.new()
    s:set_verbose(false)
    s:set_max_eval(40)
    local cost = s:solve()
    local design = string.format('%.17g %.17g %.17g', cost, get('CUY S 2'), get('CUY S 4'))
    undo()
    return design
end
local state = whole.state()
local design = run()
local histories = {
    {'freeze, undo', function() freeze('CUY S 2') undo() end},
    {'del, undo', function() del('S 2') undo() end},
    {'change_surf, undo', function() change_surf('S 2', 'CONIC') undo() end},
    {'scale_lens, undo', function() scale_lens(2) undo() end},
    {'blank, undo', function() blank() undo() end},
    {'a failed run', function()
        local s = Solver.new()
        s:set_verbose(false)
        local calls = 0
        s:set_cost(function()
            calls = calls + 1
            if calls > 3 then error('fails') end
            return get_cost()
        end)
        pcall(s)
    end},
}
for _, h in ipairs(histories) do
    h[2]()
    whole.same(state, h[1])
    assert(run() == design, h[1] .. ': another design from the same state')
end

-- The surface type of a varied curvature changed at the 20th call.
local calls = 0
local s = Solver.new()
s:set_verbose(false)
s:set_max_eval(60)
s:set_cost(function()
    calls = calls + 1
    if calls == 20 then change_surf('S 2', 'CONIC') end
    return get_cost()
end)
local cost = s:solve()
assert(cost == s:cost() and cost == get_cost(), string.format('reported %.17g, the design %.17g', cost, get_cost()))
print('solver run variable order: ok')
