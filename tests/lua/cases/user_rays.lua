-- User rays on a thick singlet (n 1.5, R1 +80, R2 -80, thickness 4, object
-- plane 100 before it, image plane 66 behind it): added, counted, traced (the
-- landing points against a meridional trace written out here: sphere
-- intersections and Snell's law), deleted. None of the commands records undo
-- and their wrappers leave no global behind.
local check = runfile('case_helpers')
runfile('thick_singlet').build()

-- The meridional trace: a ray at height y with direction sine m through the
-- spheres of curvature c with vertices at z, then onto the image plane at 170.
local hand = runfile('hand_trace')
local surfaces = {{z = 100, c = 1 / 80, n = 1.5}, {z = 104, c = -1 / 80, n = 1.0}}
local function trace(y, m)
    local p, d, n = {0, y, 0}, {0, m, math.sqrt(1 - m * m)}, 1.0
    for _, s in ipairs(surfaces) do
        -- |p + t d - C| = |R| with C on the axis at s.z + R; the root nearer the vertex.
        local R = 1 / s.c
        local q = hand.sub(p, {0, 0, s.z + R})
        local b, k = hand.dot(q, d), hand.dot(q, q) - R * R
        local t = -b - (R > 0 and 1 or -1) * math.sqrt(b * b - k)
        p = {p[1] + t * d[1], p[2] + t * d[2], p[3] + t * d[3]}
        d = hand.refract(d, hand.scale(hand.sub(p, {0, 0, s.z + R}), 1 / R), n / s.n)
        n = s.n
    end
    return p[2] + (170 - p[3]) * d[2] / d[3]
end

local stack = qv___get_undo_listing()
add_ray{pos = {0, 5}}
add_ray{pos = {0, 0}, dir = {0, 0.03}}
add_ray{pos = {0, -2}, dir = {0, 0.01}, w = 1, z = 1}
assert(num_of_user_rays(1) == 3 and num_of_user_rays(1, 1) == 3)
for r, start in ipairs({{5, 0}, {0, 0.03}, {-2, 0.01}}) do
    local m = start[2] / math.sqrt(1 + start[2] ^ 2)
    local x, y = ray_pos({f = 0, r = r}, 'S 4')
    local want = trace(start[1], m)
    assert(x == 0)
    check.near(y, want, 1e-9, 'ray ' .. r)
end

-- The second goes, the third becomes ray 2; numbers beyond the store are refused.
del_ray(2, 1)
assert(num_of_user_rays(1) == 2)
local _, y = ray_pos({f = 0, r = 2}, 'S 4')
check.near(y, trace(-2, 0.01 / math.sqrt(1.0001)), 1e-9, 'ray 2')
for _, c in ipairs({{'User ray 7 : Position out of range, W 1 has 2 user rays at zoom position 1!', 7, 1},
                    {'User ray -1 : Position out of range, W 1 has 2 user rays at zoom position 1!', -1, 1},
                    {' W 99 : Position out of range!', 1, 99}, {' W 0 : Position invalid!', 1, 0},
                    {'Zoom position out of range!', 1, 1, 2}}) do
    local ok, e = pcall(del_ray, table.unpack(c, 2))
    assert(not ok and e == c[1], tostring(e))
end
assert(not pcall(num_of_user_rays, 99) and not pcall(num_of_user_rays, 1, 2))
assert(num_of_user_rays(1) == 2)

check.fails('While parsing user ray node: position table is missing!', add_ray, {})
check.fails('While parsing user ray node: position table is empty or too small!', add_ray, {pos = {1}})
check.fails('While parsing user ray node: Jones vector table is empty or too small!', add_ray,
            {pos = {0, 0}, jv = {{1, 0}}})
check.fails('Zoom position exceeds system zooms!', add_ray, {pos = {0, 0}, z = 2, w = 1})
check.fails('Ray data inconsistant, user ray generation failed!', add_ray, {pos = {0, 0}, w = 9})
assert(num_of_user_rays(1) == 2)

-- The wrappers keep their zoom default local: strict globals do not trip.
check_globals(true)
del_ray(1, 1)
assert(num_of_user_rays(1) == 1)
check_globals(false)
assert(rawget(_G, 'zpos') == nil)
reset_user_rays()
assert(num_of_user_rays(1) == 0)
assert(qv___get_undo_listing() == stack)
print('user rays ok')
