-- What a Solver run reports is what it did, on the thick singlet: the number
-- solve returns, s:cost() and the cost of the verbose report are the cost of
-- the point left in the design; the report names why NLopt stopped; a
-- constraint outside its tolerance at the result is listed and makes the run
-- fail; a cost above the start's is said; a cost that turns non-finite ends
-- the run with a finite result; the initial steps of a negative cost.
local check = runfile('case_helpers')
local near = check.near
local lens = runfile('thick_singlet')
lens.build()
vary('CUY S 2')
vary('CUY S 3')
vary('THI S 3')
-- The singlet as built, with the back distance given.
local function start(back)
    set('CUY S 2', 1 / 80)
    set('CUY S 3', -1 / 80)
    set('THI S 3', back or 4)
end
-- Least (0) at front curvature 0.01, rear curvature -0.02, back distance 70.
local function bowl()
    return 1e6 * (get('CUY S 2') - 0.01) ^ 2 + 1e6 * (get('CUY S 3') + 0.02) ^ 2 + (get('THI S 3') - 70) ^ 2
end
local quiet = check.quiet_solver

-- 1. The returned cost is the design's, for a Lua cost and for the built-in
-- one; NLopt's last trial is rarely the point it returns.
for _, algorithm in ipairs({'LN_COBYLA', 'LN_BOBYQA', 'AUGLAG'}) do
    start()
    local s = quiet(algorithm, bowl)
    local r = s(30)
    print(algorithm, 'Lua cost', r == bowl(), r == s:cost())
end
-- The built-in cost with the object at infinity, the image plane 79 behind.
lens.at_infinity(10)
freeze('THI S 3')
local function bending() start(79) end
bending()
local f0 = first_order().F2
for _, algorithm in ipairs({'LN_COBYLA', 'LN_BOBYQA', 'AUGLAG'}) do
    bending()
    local r = quiet(algorithm)(25)
    print(algorithm, 'built-in cost', r == get_cost())
end
-- AUGLAG under an equality on the focal length: held at the start's, and a
-- focal length of 81 that 30 evaluations do not reach: the run keeps its
-- start, which it reports.
bending()
local held = quiet('AUGLAG')
held:add_eq(function() return first_order().F2 - f0 end, 'focal length', 1e-9)
local r = held(200)
print('AUGLAG, focal length held', r == get_cost(), r == held:cost(), first_order().F2 - f0)
bending()
local short = quiet('AUGLAG')
short:add_eq(function() return first_order().F2 - 81 end, 'focal length', 1e-9)
local f_start = first_order().F2
r = short(30)
print('AUGLAG, focal length 81', r == get_cost(), first_order().F2 == f_start,
      string.format('%.4f', first_order().F2 - 81))
vary('THI S 3')

-- 2. The verbose report: the cost at the result and why NLopt stopped.
start()
local v = Solver.new('LN_COBYLA')
v:set_cost(bowl, 'bowl')
r = v(4)
print(string.format('design %f', bowl()), r == bowl())
start()
v:set_time_limit(1e-9)
r = v(1000)
print(string.format('design %f', bowl()), r == bowl())

-- 3. Constraints that no point meets: the run keeps its start, lists them
-- (on standard error when quiet) and fails; the result is what the Lua
-- functions give at the start.
start()
local unmet = quiet('LN_COBYLA', bowl)
unmet:add_ineq(function() return 0.5 end, 'never below', 0)
unmet:add_eq(function() return -1 end, 'never zero', 1e-9)
unmet:add_ineq(function() return get('THI S 3') - 1e6 end, 'met', 0)
r = unmet(10)
print('unmet', r == bowl(), get('CUY S 2') == 1 / 80 and get('CUY S 3') == -1 / 80 and get('THI S 3') == 4)
-- A cap the run ends on: c1 <= 0.008 met within its tolerance.
start()
local capped = quiet('LN_COBYLA', bowl)
capped:add_ineq(function() return get('CUY S 2') - 0.008 end, 'c1 cap', 1e-9)
r = capped(400)
print('capped', r == bowl(), get('CUY S 2') - 0.008 <= 1e-9)
near(get('CUY S 2'), 0.008, 1e-8, 'front curvature on the cap')

-- 4. A start better than every feasible point: the result costs more, which
-- the run says. Least at the start; the cap holds from 0.01 down.
start()
local worse = quiet('LN_COBYLA', function() return 1e6 * (get('CUY S 2') - 1 / 80) ^ 2 end)
worse:add_ineq(function() return get('CUY S 2') - 0.01 end, 'c1 cap', 1e-9)
r = worse(200)
print('worse', r == 1e6 * (get('CUY S 2') - 1 / 80) ^ 2, get('CUY S 2') <= 0.01 + 1e-9)
near(r, 6.25, 1e-4, 'the cost on the cap')

-- 5. A cost that is NaN beyond a back distance of 10: the run stops there, the
-- result is NLopt's best point and its cost is finite.
start()
local partly = quiet('LN_COBYLA', function() return get('THI S 3') > 10 and 0 / 0 or bowl() end)
r = partly(200)
print('partly NaN', r == bowl(), r == r, get('THI S 3') <= 10)
-- One that is NaN from its 41st call on (after the initial-step search):
-- nothing finite is left to evaluate the result with, so the start is kept
-- with its cost.
start()
local calls = 0
local broken = quiet('LN_COBYLA', function()
    calls = calls + 1
    return calls > 40 and 0 / 0 or bowl()
end)
r = broken(200)
print('NaN from then on', r == r, get('CUY S 2') == 1 / 80 and get('THI S 3') == 4)
near(r, 1e6 * (1 / 80 - 0.01) ^ 2 + 1e6 * (-1 / 80 + 0.02) ^ 2 + 66 ^ 2, 1e-9, 'the start cost')

-- 6. The initial steps of a cost below zero: the same cost shifted by -2000
-- (the same least point; at the start about -1460) is minimised as well as
-- unshifted within the same number of evaluations.
local function cone() return bowl() ^ 0.75 end
for _, shift in ipairs({0, -2000}) do
    start()
    r = quiet('LN_BOBYQA', function() return cone() + shift end)(60)
    assert(r < 0 == (shift < 0))
    near(get('THI S 3'), 70, 0.01, 'back distance, shift ' .. shift)
    near(get('CUY S 2'), 0.01, 1e-5, 'front curvature, shift ' .. shift)
    near(get('CUY S 3'), -0.02, 1e-5, 'rear curvature, shift ' .. shift)
    print('shift', shift, r == cone() + shift)
end
