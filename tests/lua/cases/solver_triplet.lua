-- The Cooke triplet of the example, its three bendings free: what a run
-- returns is the cost of the design it leaves, with the built-in cost. Under
-- an equality that holds the focal length, AUGLAG comes back to its start
-- here, and the run says the start's cost, not its last trial's; COBYLA's
-- best point is not its last trial either. (runfile prints the example's
-- report: standard output is not compared, standard error must stay empty.)
local check = runfile('case_helpers')
runfile('cooke_triplet')
vary('CUY S 2')
vary('CUY S 4')
vary('CUY S 6')
local x0 = {get('CUY S 2'), get('CUY S 4'), get('CUY S 6')}
local function restart()
    set('CUY S 2', x0[1])
    set('CUY S 4', x0[2])
    set('CUY S 6', x0[3])
end
local c0 = get_cost()
local f0 = first_order().F2

local held = Solver.new('AUGLAG')
held:set_verbose(false)
held:add_eq(function() return first_order().F2 - f0 end, 'focal length', 1e-9)
local r = held(200)
assert(r == get_cost() and r == held:cost(), 'AUGLAG: the cost returned is the design\'s')
assert(math.abs(first_order().F2 - f0) <= 1e-9, 'AUGLAG: the focal length holds')
assert(r <= c0, 'AUGLAG: no worse than the start')

for _, algorithm in ipairs({'LN_COBYLA', 'LN_BOBYQA'}) do
    restart()
    local s = Solver.new(algorithm)
    s:set_verbose(false)
    r = s(60)
    assert(r == get_cost() and r == s:cost(), algorithm .. ': the cost returned is the design\'s')
    assert(r < c0, algorithm .. ': better than the start')
end
-- The same cost shifted below zero (by -2000) reaches as low a cost.
restart()
local unshifted = Solver.new('LN_BOBYQA')
unshifted:set_verbose(false)
unshifted:set_cost(function() return get_cost() end)
local plain = unshifted(100)
restart()
local shifted = Solver.new('LN_BOBYQA')
shifted:set_verbose(false)
shifted:set_cost(function() return get_cost() - 2000 end)
r = shifted(100)
assert(r == get_cost() - 2000, 'shifted: the cost returned is the design\'s')
check.near(r + 2000, plain, 1e-3 * plain, 'shifted and plain least costs')
