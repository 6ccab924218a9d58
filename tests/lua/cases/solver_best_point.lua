-- A design-mode run never leaves a design worse than the best point it
-- evaluated: the start, or a trial whose constraints are all met. That point
-- comes back as it stood when it was evaluated (what the cost's own commands
-- had done included), its cost is the one reported, and a verbose report
-- says so when it is not NLopt's result. On the thick singlet.
local check = runfile('case_helpers')
runfile('thick_singlet').build()
vary('CUY S 2')
vary('CUY S 3')
local c2, c3 = get('CUY S 2'), get('CUY S 3')
local function restart()
    set('CUY S 2', c2)
    set('CUY S 3', c3)
end

-- The start is the least point of the cost; with zero tolerances COBYLA
-- returns a point a little above it.
local s = Solver.new()
s:set_rel_tol(0)
s:set_abs_tol(0)
s:set_cost(function() return 1 + 1e6 * (get('CUY S 2') - c2) ^ 2 + 1e6 * (get('CUY S 3') - c3) ^ 2 end)
local r = s:solve()
print('the start kept', r == 1, s:cost() == 1, get('CUY S 2') == c2, get('CUY S 3') == c3)

-- The same with the image distance tied to the paraxial image: the start
-- comes back with the tied thickness it was evaluated with, to the bit.
pim_reaction(true)
local tied = get('THI S 3')
s = Solver.new()
s:set_verbose(false)
s:set_rel_tol(0)
s:set_abs_tol(0)
s:set_cost(function() return 1 + 1e6 * (get('CUY S 2') - c2) ^ 2 + 1e6 * (get('CUY S 3') - c3) ^ 2 end)
r = s:solve()
print('the start kept, tied', r == 1, get('THI S 3') == tied, get('CUY S 2') == c2 and get('CUY S 3') == c3)
pim_reaction(false)
restart()

-- A cost whose commands change the system: its 20th call sets the weight of
-- W 1 and reports 0.5, below every other value. The run leaves the design as
-- it stood then, the weight and the variables of that trial; undo takes the
-- whole run back.
local calls, at = 0, nil
s = Solver.new()
s:set_verbose(false)
s:set_cost(function()
    calls = calls + 1
    set('WT W 1', calls)
    if calls ~= 20 then return 1 + 1e6 * (get('CUY S 2') - c2 - 1e-4) ^ 2 + (get('CUY S 3') - c3) ^ 2 end
    at = {get('CUY S 2'), get('CUY S 3')}
    return 0.5
end)
r = s(40)
print('the best trial kept', r == 0.5, s:cost() == 0.5, get('WT W 1') == 20,
      get('CUY S 2') == at[1] and get('CUY S 3') == at[2], calls > 20)
undo()
print('undo', get('WT W 1'), get('CUY S 2') == c2 and get('CUY S 3') == c3)
redo()
print('redo', get('WT W 1'), get('CUY S 2') == at[1] and get('CUY S 3') == at[2])
undo()

-- A start below the cost of every point that meets the constraint is not
-- the best point: the run ends on the constraint.
restart()
s = Solver.new()
s:set_verbose(false)
s:set_cost(function() return 1000 * get('CUY S 2') end)
s:add_ineq(function() return c2 + 0.001 - get('CUY S 2') end, 'CUY S 2 at least 0.001 more', 1e-9)
r = s(200)
check.near(get('CUY S 2'), c2 + 0.001, 2e-9, 'on the constraint')
print('the constraint holds', r == s:cost(), r == 1000 * get('CUY S 2'))
