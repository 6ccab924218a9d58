-- Design-mode Solver runs on the thick singlet of N150 (n 1.5, R1 +80,
-- R2 -80, thickness 4), each optimum found independently: the thick-lens
-- formula for the focal length, and for the built-in cost a hand trace of its
-- pupil grid minimised by a golden-section search.
local check = runfile('case_helpers')
local near = check.near
local hand = runfile('hand_trace')
local lens = runfile('thick_singlet')
lens.build()
local n, d = lens.n, lens.d

-- The front curvature that gives focal length f with rear curvature c2:
-- 1/f = (n - 1)(c1 - c2 + (n - 1) d c1 c2 / n) solved for c1; and the rear
-- curvature for a front one.
local function front_for(f, c2) return (1 / (f * (n - 1)) + c2) / (1 + (n - 1) * d * c2 / n) end
local function rear_for(f, c1) return (c1 - 1 / (f * (n - 1))) / (1 - (n - 1) * d * c1 / n) end

local function quiet(algorithm)
    local s = algorithm and Solver.new(algorithm) or Solver.new()
    s:set_verbose(false)
    return s
end

-- 1. The front curvature to a focal length of 100 with a Lua cost.
vary('CUY S 2')
local s = quiet()
s:set_cost(function() return (first_order().F2 - 100) ^ 2 end)
local cost = s:solve()
near(get('CUY S 2'), front_for(100, -1 / 80), 1e-9, 'front curvature for f 100')
near(first_order().F2, 100, 1e-5, 'focal length')
print('Lua cost', cost == s:cost(), cost == (first_order().F2 - 100) ^ 2, cost < 1e-10, get('CUY S 3') == -1 / 80)
local reached = get('CUY S 2')
undo()
print('undo', get('CUY S 2') == 1 / 80)
redo()
print('redo', get('CUY S 2') == reached)

-- 2. The built-in cost (lens.grid_cost traces its grid by hand), object at
-- infinity, entrance pupil 10, image plane 79 behind the lens.
local back, epd = 79, 10
lens.at_infinity(epd)
set('THI S 3', back)
local function hand_cost(c1, c2) return lens.grid_cost(c1, c2, back, epd, 6) end
local function near_cost(got, want, what) near(got, want, 2e-4 * want, what) end

-- The bending with the rear curvature following the front one at a fixed
-- difference K (c2 = c1 - K), from a strongly bent start.
local K = 0.025
set_reaction('CUY S 3', 'CUY S 2', 1, -K)
local best = hand.golden_min(function(c) return hand_cost(c, c - K) end, 0, 0.04)
local function bending(algorithm)
    set('CUY S 2', 0.02)
    local s = quiet(algorithm)
    local cost = s:solve()
    assert(cost == get_cost() and cost == s:cost(), algorithm .. ': the cost returned is the design\'s')
    near(get('CUY S 2'), best, 2e-6, algorithm .. ' front curvature')
    near(get('CUY S 3'), get('CUY S 2') - K, 1e-15, algorithm .. ' rear curvature follows')
    near_cost(get_cost(), hand_cost(best, best - K), algorithm .. ' cost')
    print(algorithm, 'bending', string.format('%.5f', get('CUY S 2')))
end
bending('LN_COBYLA')
bending('LN_BOBYQA')
bending('AUGLAG')

-- An active inequality on the front curvature: c1 <= 0.012 stops the bending
-- short of its optimum, on the bound.
local function inequality(algorithm)
    set('CUY S 2', 0.02)
    local s = quiet(algorithm)
    s:add_ineq(function() return get('CUY S 2') - 0.012 end, 'c1 cap', 0)
    local cost = s:solve()
    assert(cost == get_cost() and cost == s:cost(), algorithm .. ': the cost returned is the design\'s')
    local c1 = get('CUY S 2')
    assert(c1 <= 0.012, algorithm .. ': the constraint holds')
    near(c1, 0.012, 1e-8, algorithm .. ' front curvature on the bound')
    print(algorithm, 'on the bound', string.format('%.6f', c1))
end
inequality('LN_COBYLA')
inequality('AUGLAG')

-- Both curvatures free under an equality on the focal length (81): the
-- bending of least cost along the curve of that focal length (its back focus
-- meets the image plane near a front curvature of 0.015).
del_reaction('CUY S 3')
vary('CUY S 3')
local f = 81
local on_f = hand.golden_min(function(c) return hand_cost(c, rear_for(f, c)) end, 0.01, 0.02)
local function equality(algorithm)
    set('CUY S 2', 1 / 80)
    set('CUY S 3', -1 / 80)
    local s = quiet(algorithm)
    s:add_eq(function() return first_order().F2 - f end, 'focal length', 1e-9)
    s:set_max_eval(5000)
    local cost = s:solve()
    assert(cost == get_cost() and cost == s:cost(), algorithm .. ': the cost returned is the design\'s')
    near(first_order().F2, f, 1e-9, algorithm .. ' focal length at the result')
    near(get('CUY S 2'), on_f, 2e-6, algorithm .. ' front curvature')
    near(get('CUY S 3'), rear_for(f, on_f), 2e-6, algorithm .. ' rear curvature')
    near_cost(get_cost(), hand_cost(on_f, rear_for(f, on_f)), algorithm .. ' cost')
    print(algorithm, 'on f', string.format('%.5f %.5f', get('CUY S 2'), get('CUY S 3')))
end
equality('LN_COBYLA')
