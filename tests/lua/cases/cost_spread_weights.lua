-- The built-in cost is never NaN nor below 0, whatever the slot weights and
-- however far off the axis a sharp spot lies. The lens: an ideal lens of
-- focal length 1000 as the stop, entrance pupil 10, the object at infinity,
-- the image plane delta behind the focus. A ray through pupil point q lands
-- at -q delta / 1000 (on the axis); in the focal plane every ray of a field
-- meets at one point.
local check = runfile('case_helpers')
local f = 1000
set('THI S 1', 1e10)
ins_surf('S 2', 'IDEAL')
set_stop(2)
del('S 3')
set('EFL S 2', f)
set('P_VAL', 10)

-- The grid of the cost: 6 x 6 points over 0.9 of the pupil, those inside
-- its radius 5; the spread of a spot delta behind the focus.
local function spread(delta)
    local h, sum, n = 4.5, 0, 0
    for j = 0, 5 do
        for i = 0, 5 do
            local x, y = -h + i * 2 * h / 5, -h + j * 2 * h / 5
            if x * x + y * y < 25 then sum, n = sum + x * x + y * y, n + 1 end
        end
    end
    return 1e6 * sum / n * (delta / f) ^ 2
end

-- Sharp spots off the axis: a spread of 0, not a difference of rounded sums.
set('THI S 2', f)
for _, angle in ipairs({0, 1, 13, 20, 27}) do
    set('Y F 1', angle)
    local c = get_cost()
    assert(c >= 0 and c < 1e-15, angle .. ' degrees: ' .. c)
end
set('Y F 1', 0)

-- One slot: its spread, whatever its weight.
set('THI S 2', f + 2)
local s1 = spread(2)
check.near(get_cost(), s1, 1e-4 * s1, 'weight 1')
for _, wt in ipairs({1e308, 1e-170, 4.9e-324}) do
    set('WT W 1', wt)
    check.near(get_cost(), s1, 1e-4 * s1, 'wavelength weight ' .. wt)
end
set('WT W 1', 1)
set('WT F 1', 1e-170)
check.near(get_cost(), s1, 1e-4 * s1, 'field weight 1e-170')
set('WT F 1', 1)

-- Two zoom positions, the second 3 behind the focus: the slots weigh by
-- their squared weights, (w1^2 s1 + w2^2 s2) / (w1^2 + w2^2).
set_zooms(2)
zoom('THI S 2')
set('THI S 2', f + 3, 2)
local s2 = spread(3)
zoom('WT F 1')
zoom('WT W 1')
local function weighed(f1, f2, w1, w2)
    set('WT F 1', f1, 1)
    set('WT F 1', f2, 2)
    set('WT W 1', w1, 1)
    set('WT W 1', w2, 2)
    return get_cost()
end
for _, case in ipairs({
    {1, 1, 1, 1, (s1 + s2) / 2},
    {1e200, 2e200, 1, 1, (s1 + 4 * s2) / 5},
    {1e300, 1e300, 1e300, 3e300, (s1 + 9 * s2) / 10},
    {1e-200, 3e-200, 1, 1, (s1 + 9 * s2) / 10},
    -- The largest field weight and the largest wavelength weight in
    -- different zoom positions: each slot weighs 1e-200.
    {1e-200, 1, 1, 1e-200, (s1 + s2) / 2},
    {1, 1, 0, 1e-300, s2},
}) do
    local c = weighed(case[1], case[2], case[3], case[4])
    check.near(c, case[5], 1e-4 * case[5], string.format('weights %g %g %g %g', case[1], case[2], case[3], case[4]))
end
-- Every weight 0: nothing is weighed.
assert(weighed(1, 1, 0, 0) == 0)
