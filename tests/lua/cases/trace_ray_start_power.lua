-- A ray traced by trace_ray starts with unit power, as a user ray and the
-- reference rays do: its power n |E|^2 at the start (n the absolute index
-- of the air), the same at the end of a lossless path as that of the user
-- ray started where it starts, and behind an uncoated face of glass what the
-- Fresnel transmittance of that face leaves of it.
local check = runfile('case_helpers')
local near = check.near

local function e2(node)
    local E, p = node.E, 0
    for i = 1, 6 do p = p + E[i] * E[i] end
    return p
end
local n_air = air_index(1, 1)

-- The default system, all air: the start and the end of a ray aimed through
-- the pupil, and of the user ray from the same start.
assert(trace_ray({}, {0, 0.5}, true).success)
local nodes = ray_info({}).nodes
local first, last = nodes[1], ray_endinfo({}).node[1]
near(n_air * e2(first), 1, 1e-14, 'trace_ray: start power')
near(n_air * e2(last), 1, 1e-14, 'trace_ray: end power')
add_ray({pos = {first.pos[1], first.pos[2]}, dir = {first.dir[1] / first.dir[3], first.dir[2] / first.dir[3]}})
local user = ray_info({f = 0, r = 1}).nodes
local user_last = ray_endinfo({f = 0, r = 1}).node[1]
near(n_air * e2(user[1]), 1, 1e-14, 'user ray: start power')
near(user_last.pos[2], last.pos[2], 1e-12, 'user ray: the same path')
near(e2(user_last), e2(last), 1e-14, 'user ray: the same end power')
print('air', #nodes, #user)

-- A far object, so that the marginal rays start from the chief ray's start
-- too: every reference ray and a traced one start with unit power.
set('THI S 1', 1e10)
for _, r in ipairs({'CH', 'XP', 'XM', 'YP', 'YM'}) do
    near(n_air * e2(ray_info({r = r}).nodes[1]), 1, 1e-14, r .. ': start power')
end
assert(trace_ray({}, {0.3, -0.6}, true).success)
near(n_air * e2(ray_info({}).nodes[1]), 1, 1e-14, 'far object, trace_ray: start power')

-- Glass of index 1.5 (relative to the air) behind the stop, rays at angles
-- u to its face, s and p polarised: leaving the face a ray carries cos u
-- (the face's share of a unit power across the beam) times 1 - |r|^2.
ins_myglass({glass = 'N150X'}, {dispersion_data = {{0.3, 2.0}, {1.5, 1.5}, {0, 0}}})
set('GLS2 S 2', 'N150X')
local angles = {0, 20, 45, 70}
set('Y F 1', angles[1])
for f = 2, #angles do ins_fld(f, {y = angles[f]}) end
local worst = 0
for _, pol in ipairs({{'s', {1, 0, 0, 0}}, {'p', {0, 0, 1, 0}}}) do
    set('POL_STATE', pol[2])
    for f, u in ipairs(angles) do
        local what = pol[1] .. ' at ' .. u
        assert(trace_ray({f = f}, {0, 0}, true).success, what)
        local path = ray_info({}).nodes
        local arriving, leaving = path[1], path[2]
        assert(arriving.sur == 'S 2' and leaving.sur == 'S 2' and leaving.type == 'T', what)
        local ci = math.cos(math.rad(u))
        local ct = math.sqrt(1 - (math.sin(math.rad(u)) / 1.5) ^ 2)
        local r = pol[1] == 's' and (ci - 1.5 * ct) / (ci + 1.5 * ct) or (1.5 * ci - ct) / (1.5 * ci + ct)
        local T = ci * (1 - r * r)
        near(e2(arriving) * arriving.ncost[1], ci, 1e-13, what .. ': arriving')
        near(e2(leaving) * leaving.ncost[1], T, 1e-13, what .. ': transmitted')
        worst = math.max(worst, math.abs(e2(leaving) * leaving.ncost[1] - T))
    end
end
print('glass', worst < 1e-13)
