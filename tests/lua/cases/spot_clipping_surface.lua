-- A spot taken on a surface that clips holds the rays that pass it. On the
-- default system with the stop (S 2) 5 before a plane S 3 and the image 5
-- behind that: the stop's spot lies within its circle and holds the rays the
-- image's spot has. On a surface with an aperture of its own, after the stop
-- and before it, the spot is the spot taken with the aperture wide open
-- (the same rays arrive there) less the intercepts outside the outline, each
-- decided here by the outline's own rule. The traced ray that a surface stops
-- keeps the record of where it met that surface, with the field it came
-- with; the cost counts every ray that reaches the image, as it did.
local check = runfile('case_helpers')
local near = check.near

set('THI S 2', 5)
ins_surf('S 3', 'SPHERE')
set('THI S 3', 5)

local function spot(s) return spot_data({sur = s, grid = 20}) end
local function radius(p) return math.sqrt(p[1] ^ 2 + p[2] ^ 2) end

-- The stop: every intercept within its circle (the automatic circle's test
-- allows 1e-8 of its radius), as many as reach the image, where nothing
-- else clips; fewer than the grid's 400, whose rim overfills the stop.
local cost = get_cost()
local stop, image = spot('S 2'), spot('S 4')
local r = get('AUT_APE S 2')
local within = true
for _, p in ipairs(stop.spots) do within = within and radius(p) <= r * (1 + 1e-8) end
print('stop', stop.rays == image.rays, stop.rays < 400, within)

-- A ray aimed at the stop's rim from outside: the stop stops it, and the ray
-- keeps where it met the stop and the field it arrived with, and leaves
-- without power.
local function power(node)
    local E, p = node.E, 0
    for i = 1, 6 do p = p + E[i] * E[i] end
    return p
end
assert(trace_ray({}, {0, 0.6}, 'S 2').success)
local x, y = ray_pos({}, 'S 2')
near(x, 0, 1e-9, 'x on the stop')
near(y, 0.6, 1e-9, 'y on the stop')
local arriving, leaving
for _, n in ipairs(ray_info({}).nodes) do
    if n.sur == 'S 2' and n.type == 'I' then arriving = n end
    if n.sur == 'S 2' and n.type == 'T' then leaving = n end
end
print('blocked ray', power(arriving) > 0.99, power(leaving), power(ray_endinfo({}).node[1]))

-- Outlines: the parameters set on the surface, and the rule an intercept
-- (x, y) of its frame passes by.
local outlines = {
    {'ring', {APE = 'CIR', MX_APE = 10, SZX = 0.2, SZY = 0.45},
     function(x, y) local q = x * x + y * y; return q >= 0.04 and q <= 0.2025 end},
    {'rectangle', {APE = 'REC', MX_APE = 10, SZX = 0.4, SZY = 0.25},
     function(x, y) return math.abs(x) <= 0.4 and math.abs(y) <= 0.25 end},
    {'ellipse', {APE = 'ELL', MX_APE = 10, SZX = 0.25, SZY = 0.4},
     function(x, y) return x * x / 0.0625 + y * y / 0.16 <= 1 end},
    {'hexagon', {APE = 'HEX', MX_APE = 10, SZY = 0.35},
     function(x, y) return math.abs(y) <= 0.35 and 0.8660254037844386 * math.abs(x) + 0.5 * math.abs(y) <= 0.35 end},
    {'obscuration', {APE = 'CIR', MX_APE = 10, SZX = 0, SZY = 0.3, OPEN = false},
     function(x, y) return x * x + y * y > 0.09 end},
    {'circle within MX_APE', {APE = 'CIR', MX_APE = 0.35, SZX = 0, SZY = 10},
     function(x, y) return x * x + y * y <= 0.1225 end},
}

-- Sets the outline o on surface s, scaled by k.
local function set_outline(s, o, k)
    set('APE ' .. s, o[2].APE)
    for _, key in ipairs({'MX_APE', 'SZX', 'SZY', 'OPEN'}) do
        local v = o[2][key]
        if type(v) == 'number' then v = v * k end
        if v ~= nil then set(key .. ' ' .. s, v) end
    end
end

-- The outline o on surface s, scaled by k: whether the spot there is the
-- wide-open spot's intercepts that pass, in order and to the bit; and the
-- rays of the spot on the surface `later`.
local function outline_case(s, o, k, later)
    set('APE ' .. s, 'CIR')
    set('MX_APE ' .. s, 100)
    set('SZX ' .. s, 0)
    set('SZY ' .. s, 100)
    local open = spot(s)
    local want = {}
    for _, p in ipairs(open.spots) do
        if o[3](p[1] / k, p[2] / k) then want[#want + 1] = p end
    end
    set_outline(s, o, k)
    local got = spot(s)
    local same = got.rays == #want and #want > 0 and #want < open.rays
    for i, p in ipairs(want) do
        same = same and got.spots[i][1] == p[1] and got.spots[i][2] == p[2]
    end
    local later_rays = spot(later).rays
    set('APE ' .. s, 'AUTO')
    return same, got.rays, later_rays
end

-- After the stop (S 3, where the beam is about three times the stop's
-- size): the image holds the rays that pass the stop and S 3.
for _, o in ipairs(outlines) do
    local same, rays, at_image = outline_case('S 3', o, 3, 'S 4')
    print('after the stop', o[1], same, at_image == rays)
end

-- Before the stop: a plane 2.5 behind the object, where the beam is half
-- the stop's size; the image holds fewer rays, the stop clipping too.
blank()
ins_surf('S 2', 'SPHERE')
set('THI S 1', 2.5)
set('THI S 2', 2.5)
for _, o in ipairs(outlines) do
    local same, rays, at_image = outline_case('S 2', o, 0.5, 'S 4')
    print('before the stop', o[1], same, at_image <= rays)
end

-- The cost reads every ray where it reaches the image, as far off as it
-- lands, a rectangle on the image or not (the figure to the bit of the
-- lens before this change); the image's spot holds the rays that pass it.
blank()
set('THI S 2', 5)
ins_surf('S 3', 'SPHERE')
set('THI S 3', 5)
print(string.format('cost %.10g', get_cost()), get_cost() == cost)
local whole = spot('S 4').rays
set_outline('S 4', {'rectangle', {APE = 'REC', MX_APE = 10, SZX = 1.5, SZY = 1.0}}, 1)
print(string.format('cost with a rectangle on the image %.10g', get_cost()), get_cost() == cost,
      spot('S 4').rays < whole)
