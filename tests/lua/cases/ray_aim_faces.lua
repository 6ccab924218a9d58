-- trace_ray aimed at a point of a face reaches every point where a ray of the
-- beam crosses it, and lands within the aim's tolerance (1e-6 of the lens's
-- largest semi-aperture).
--
-- First a closed form: an axial object point 10 before a plane stop, a sphere
-- of curvature 0.1 in air 5 behind it. The ray that reaches the point (x, y)
-- of the sphere runs straight from the object point, (0, 0, 0), to
-- (x, y, 15 + sag). The beam (EPD 8, the stop its entrance pupil) crosses the
-- sphere up to the height y = 0.4 (15 + sag(y)), 7.24, where the face is
-- tilted by 46 degrees.
--
-- Then random lenses (a fixed seed): one to three elements of spheres, conics
-- and Qcons, the object near or at infinity, an axial and an off-axis field,
-- the stop on a face or a plane in front. Rays aimed at random points of the
-- entrance pupil cross every face at points the aims then go to; those faces
-- before and behind the stop, flat and curved. Left out: lenses whose
-- reference rays do not all trace (their beam is not the pupil's), and those
-- with a focus of a field's beam near a face, taken as a beam narrower there
-- than a fifth of the pupil's diameter: near a focus the point on the face
-- moves little with the pupil point, several rays of the beam may reach it,
-- and an aim from the chief ray may end on another of them or none.
local check = runfile('case_helpers')
local near = check.near

-- ---- the sphere behind the stop ------------------------------------------
set('THI S 1', 10)
set('THI S 2', 5)
set('P_VAL', 8)
ins_surf('S 3')
set('CUY S 3', 0.1)
set('THI S 3', 5)
local function sag(r2) return (1 - math.sqrt(1 - 0.01 * r2)) / 0.1 end
local r = trace_ray({}, {0, 1}, true)
assert(r.success, tostring(r.error))
local rim = 7
for _ = 1, 60 do rim = 0.4 * (15 + sag(rim ^ 2)) end
near(select(2, ray_pos({}, 'S 3')), rim, 1e-6, 'the rim ray on the sphere')
for _, p in ipairs({{0, 3}, {0, 3.5}, {0, 4}, {0, 5}, {0, 7.2}, {0, -7}, {2.5, 4.5}, {-5, -5}, {0.3, -6.9}}) do
    local what = string.format('aim at (%g, %g)', p[1], p[2])
    r = trace_ray({}, p, 'S 3')
    assert(r.success, what .. ': ' .. tostring(r.error))
    local x, y, z = ray_pos({}, 'S 3')
    local z_want = sag(p[1] ^ 2 + p[2] ^ 2)
    near(x, p[1], 1e-6 * get('AUT_APE S 3'), what .. ', x')
    near(y, p[2], 1e-6 * get('AUT_APE S 3'), what .. ', y')
    near(z, z_want, 1e-6, what .. ', z')
    local L = math.sqrt(p[1] ^ 2 + p[2] ^ 2 + (15 + z_want) ^ 2)
    local dx, dy, dz = ray_dir({}, 'S 3')
    near(dx, p[1] / L, 1e-7, what .. ', direction x')
    near(dy, p[2] / L, 1e-7, what .. ', direction y')
    near(dz, (15 + z_want) / L, 1e-7, what .. ', direction z')
end

-- ---- random lenses --------------------------------------------------------
local random_lens = runfile('random_lens')
local U = random_lens.uniform

-- Whether each field's beam is at least a fifth of the pupil's diameter wide
-- on every face (the eight rays of the pupil's rim apart that far).
local function beams_wide(ns)
    for f = 1, 2 do
        local rim = {}
        for j = 0, 7 do
            local a = j * math.pi / 4
            if trace_ray({f = f}, {math.cos(a), math.sin(a)}, true).success then
                for s = 2, ns - 1 do
                    rim[s] = rim[s] or {}
                    rim[s][#rim[s] + 1] = {ray_pos({}, s)}
                end
            end
        end
        for s = 2, ns - 1 do
            local w, P = 0, rim[s] or {}
            for i = 1, #P do
                for j = i + 1, #P do w = math.max(w, math.sqrt((P[i][1] - P[j][1]) ^ 2 + (P[i][2] - P[j][2]) ^ 2)) end
            end
            if w < 0.2 * get('P_VAL') then return false end
        end
    end
    return true
end

local clean = 'F1 PWL ray errors:\n\nRemaining rays errors:\nZ01:\nDiagnostic errors:\n'
local count, lenses, classes = 0, 0, {}
local function note(class) classes[class] = (classes[class] or 0) + 1 end

-- Rays of field f through four random points of the pupil, and an aim at
-- each point where they cross a face.
local function aims(f, infinite)
    local ns, stop = num_of('S'), get_stop()
    local size = 0
    for i = 2, ns do size = math.max(size, get('AUT_APE S ' .. i)) end
    for _ = 1, 4 do
        local radius, angle = math.sqrt(math.random()), U(0, 2 * math.pi)
        local pupil = {radius * math.cos(angle), radius * math.sin(angle)}
        if trace_ray({f = f}, pupil, true).success then
            local points = {}
            for s = 2, ns - 1 do points[s] = {ray_pos({}, s)} end
            for s = 2, ns - 1 do
                local x, y = points[s][1], points[s][2]
                local what = string.format('lens %d, field %d, pupil (%.4f, %.4f), S %d at (%.6f, %.6f)', lenses, f,
                                           pupil[1], pupil[2], s, x, y)
                local a = trace_ray({f = f}, {x, y}, 'S ' .. s)
                if not a.success then error(what .. ': ' .. tostring(a.error)) end
                local x2, y2 = ray_pos({}, s)
                local miss = math.sqrt((x2 - x) ^ 2 + (y2 - y) ^ 2)
                if not (miss <= 1e-6 * size) then error(what .. ': lands ' .. miss .. ' off') end
                count = count + 1
                local shape = kind_of('S ' .. s)
                if shape == 'SPHERE' and get('CUY S ' .. s) == 0 then shape = 'PLANE' end
                note(shape)
                note(infinite and 'infinite' or 'finite')
                note(s < stop and 'before the stop' or s > stop and 'behind the stop' or 'the stop')
                if f == 2 then note('off axis') end
                if math.abs(x) > 0.1 * get('P_VAL') then note('skew') end
            end
        end
    end
end

math.randomseed(20261218)
while count < 1200 do
    local infinite = random_lens.build()
    if qv___ref_status() == clean and beams_wide(num_of('S')) then
        lenses = lenses + 1
        for f = 1, 2 do aims(f, infinite) end
    end
end
-- Every kind took part, and the curved faces widely.
for _, class in ipairs({'PLANE', 'SPHERE', 'CONIC', 'QCON', 'infinite', 'finite', 'before the stop',
                        'behind the stop', 'the stop', 'off axis', 'skew'}) do
    assert((classes[class] or 0) >= 50, class .. ': ' .. tostring(classes[class]))
end
print('aims', count >= 1200)
