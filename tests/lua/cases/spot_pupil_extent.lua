-- The pupil grid of an object at infinity is as wide as the beam: measured
-- across the chief ray. On the thick singlet (R1 80, R2 -80, 4 of an index
-- 1.5, stop on its curved front face) at f/5 and 5 degrees the marginal
-- rays start on the front sphere, at different sags; spot_data's spots are
-- checked one by one against a hand trace of the grid built here from the
-- reference rays' starts (the chief ray's start, the marginal starts
-- projected across it), 10 x 10 points over 1.2 of the width, those inside
-- the automatic apertures kept.
local check = runfile('case_helpers')
local hand = runfile('hand_trace')
local lens = runfile('thick_singlet')
local dot, sub, scale, unit, norm = hand.dot, hand.sub, hand.scale, hand.unit, hand.norm
lens.build()
lens.at_infinity(lens.f / 5)
set('THI S 3', lens.image_distance(1e10))
set('FTYP', 'ANGLE')
ins_fld(2, {y = 5})

-- The reference rays' starts (on the front sphere, in its frame) and the
-- chief ray's direction.
local start = {}
for _, r in ipairs({'CH', 'XP', 'XM', 'YP', 'YM'}) do start[r] = ray_info({r = r, f = 2}).nodes[1].pos end
local u = ray_info({r = 'CH', f = 2}).nodes[1].dir
check.near(u[2], math.sin(math.rad(5)), 1e-12, 'chief at 5 degrees')
local function add(a, b) return {a[1] + b[1], a[2] + b[2], a[3] + b[3]} end
local function across(d) return sub(d, scale(u, dot(d, u))) end
assert(start.YP[3] ~= start.YM[3], 'the marginal starts lie at different sags')

-- The grid: its width across the chief ray, its axes x = Y x u and y = u x
-- x, its centre the chief ray's start moved across x to the middle of XP and
-- XM, across y to that of YP and YM.
local width = math.max(norm(across(sub(start.YP, start.YM))), norm(across(sub(start.XP, start.XM))))
local ex = unit({u[3], 0, -u[1]})
local ey = {u[2] * ex[3] - u[3] * ex[2], u[3] * ex[1] - u[1] * ex[3], u[1] * ex[2] - u[2] * ex[1]}
local function middle(a, b) return sub(scale(add(a, b), 0.5), start.CH) end
local centre = add(start.CH, add(scale(ex, dot(middle(start.XP, start.XM), ex)),
                                 scale(ey, dot(middle(start.YP, start.YM), ey))))

-- Each grid point traced by hand to the image plane, in grid order, kept when
-- it passes every automatic aperture (a circle about the vertex).
local apertures = {get('AUT_APE S 2'), get('AUT_APE S 3'), get('AUT_APE S 4')}
local image_z = lens.d + get('THI S 3')
local function inside(p, a) return p[1] ^ 2 + p[2] ^ 2 <= (a * (1 + 1e-8)) ^ 2 end
local function hand_spots(w)
    local h = 1.2 * w / 2
    local step = 2 * h / 9
    local spots = {}
    for j = 0, 9 do
        for i = 0, 9 do
            local p = add(centre, add(scale(ex, -h + i * step), scale(ey, -h + j * step)))
            local d, normal = u, nil
            p, normal = hand.hit_sphere(p, d, 0, 1 / lens.R1)
            local ok = inside(p, apertures[1])
            d = hand.refract(d, normal, 1 / lens.n)
            p, normal = hand.hit_sphere(p, d, lens.d, 1 / lens.R2)
            ok = ok and inside(p, apertures[2])
            d = hand.refract(d, normal, lens.n)
            local t = (image_z - p[3]) / d[3]
            local q = {p[1] + t * d[1], p[2] + t * d[2], image_z}
            if ok and inside(q, apertures[3]) then spots[#spots + 1] = q end
        end
    end
    return spots
end
local function rms(spots)
    local sx, sy, sq = 0, 0, 0
    for _, p in ipairs(spots) do sx, sy, sq = sx + p[1], sy + p[2], sq + p[1] ^ 2 + p[2] ^ 2 end
    local k = #spots
    return math.sqrt(sq / k - (sx / k) ^ 2 - (sy / k) ^ 2)
end

local s = spot_data({f = 2})
local want = hand_spots(width)
assert(s.rays == #want and #s.spots == #want, 'rays ' .. s.rays .. ', hand ' .. #want)
for k, p in ipairs(want) do
    check.near(s.spots[k][1], p[1], 1e-9, 'spot ' .. k .. ' x')
    check.near(s.spots[k][2], p[2], 1e-9, 'spot ' .. k .. ' y')
end
check.near(rms(s.spots), rms(want), 1e-12, 'unweighted rms')

-- The 3-D distance of the starts, sag included, would widen the grid by
-- parts in 1e5 and move the spots by far more than the check above allows.
local wide = math.max(norm(sub(start.YP, start.YM)), norm(sub(start.XP, start.XM)))
local widening = wide / width - 1
assert(widening > 1e-6 and widening < 1e-3, 'widening ' .. widening)
local moved = 0
for k, p in ipairs(hand_spots(wide)) do
    moved = math.max(moved, math.abs(p[1] - s.spots[k][1]), math.abs(p[2] - s.spots[k][2]))
end
assert(moved > 1e-7, 'moved ' .. moved)
print('pupil extent ok')
