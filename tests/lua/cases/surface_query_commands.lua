-- The surface queries on the default system (object, stop, image): the profile
-- of a sphere against its closed forms, the index of the medium on the side
-- light leaves into (air and N-BK7 from their dispersion formulas, a
-- gradient-index medium at points of the global frame), OMEGA from the
-- thermal-expansion polynomial, and every refusal. Nothing changes and nothing
-- is recorded.
local check = runfile('case_helpers')
local fails = check.fails

local near = check.near

-- Everything the queries could disturb.
local function state()
    return table.concat({qv___list('S'), qv___list('W'), qv___get_undo_listing()}, '\n')
end

-- ==== Profile of a sphere ====
-- Curvature c = 0.02 (R = 50). At the vertex: no sag, no slopes, both second
-- derivatives c, no mixed one, the normal along the axis.
local c, R = 0.02, 50
set('CUY S 2', c)
local before = state()
local p = profile_data('S 2', 0, 0)
assert(#p == 3 and #p[1] == 3 and #p[2] == 3 and #p[3] == 3)
for i, want in ipairs({{0, 0, 0}, {c, c, 0}}) do
    for j = 1, 3 do assert(p[i][j] == want[j], i .. ',' .. j) end
end
assert(p[3][1] == 0 and p[3][2] == 0 and p[3][3] == -1)
-- At (3, 4), h^2 = 25: z = R - sqrt(R^2 - h^2); with w = sqrt(1 - c^2 h^2),
-- dz/dx = c x / w, d2z/dx2 = c (1 - c^2 y^2) / w^3, d2z/dxdy = c^3 x y / w^3,
-- and the unit normal is (c x, c y, -w) (against the axis, as at the vertex).
local x, y = 3, 4
local w = math.sqrt(1 - c * c * (x * x + y * y))
p = profile_data('S 2', x, y)
local want = {{R - math.sqrt(R * R - x * x - y * y), c * x / w, c * y / w},
              {c * (1 - c * c * y * y) / w ^ 3, c * (1 - c * c * x * x) / w ^ 3, c ^ 3 * x * y / w ^ 3},
              {c * x, c * y, -w}}
for i = 1, 3 do
    for j = 1, 3 do near(p[i][j], want[i][j], 1e-14, 'profile ' .. i .. ',' .. j) end
end
-- The zoom position defaults to 1.
local q = profile_data('S 2', x, y, 1)
for i = 1, 3 do
    for j = 1, 3 do assert(q[i][j] == p[i][j]) end
end
-- Outside the sphere's domain (c^2 h^2 > 1) there is no sag: an empty table,
-- no error; so too for a point that is not a number.
assert(next(profile_data('S 2', 40, 40)) == nil)
assert(next(profile_data('S 2', 0 / 0, 0)) == nil)
-- A plane: zero sag everywhere.
p = profile_data('S 1', 7, -2)
assert(p[1][1] == 0 and p[2][1] == 0 and p[3][3] == -1)

-- ==== Index of air and of N-BK7 ====
-- Air at 20 degrees and 1 atm: the dispersion formula at 15 degrees, scaled
-- by 1 / (1 + 5 * 0.0034785).
local function air(l)
    local s = 1 / (l * l)
    return 1 + 1e-8 * (6432.8 + 2949810 / (146 - s) + 25540 / (41 - s)) / (1 + 5 * 0.0034785)
end
-- N-BK7, Sellmeier relative to air at 20 degrees (its measurement
-- temperature): absolute = relative * air.
local function nbk7(l)
    local B = {1.03961212, 0.231792344, 1.01046945}
    local C = {0.00600069867, 0.0200179144, 103.560653}
    local n2 = 1
    for i = 1, 3 do n2 = n2 + B[i] * l * l / (l * l - C[i]) end
    return math.sqrt(n2) * air(l)
end
set('WL W 1', 0.5875618)
ins_wl(2, 0.4861327)
ins_wl(3, 0.6562725)
set('GLS2 S 2', 'N-BK7|SCHOTT')
before = state()
for wl, l in ipairs({0.5875618, 0.4861327, 0.6562725}) do
    local n, k = index('S 1', wl)
    near(n, air(l), 1e-12, 'air ' .. wl)
    assert(k == 0)
    n, k = index('S 2', wl)
    near(n, nbk7(l), 1e-12, 'N-BK7 ' .. wl)
    assert(k == 0)
end
near(index('S 2', 1) / air(0.5875618), 1.51680, 5e-6, 'nd of N-BK7')
-- The same pair with the zoom position given, and at any point of a
-- homogeneous medium.
local n = index('S 2', 1)
for _, args in ipairs({{1}, {{0, 0, 5}}, {{0, 0, 5}, 1}, {{{-3}, {2}, {9}}}, {{1, 2, 3, 4}}}) do
    local m, k = index('S 2', 1, table.unpack(args))
    assert(m == n and k == 0)
end

-- A transmitting sequential surface gives the medium behind it whatever side
-- its ID names; a reflecting one the medium in front of it.
for _, id in ipairs({'S 2', 'GLS1 S 2', 'GLS2 S 2'}) do assert(index(id, 1) == n, id) end
set('RFR S 2', 'REFLECT')
for _, id in ipairs({'S 2', 'GLS1 S 2', 'GLS2 S 2'}) do near(index(id, 1), air(0.5875618), 1e-12, id) end
-- Per zoom position when RFR is zoomed: reflecting at position 2 only.
set('RFR S 2', 'TRANSMIT')
set_zooms(2)
zoom('RFR S 2')
set('RFR S 2', 'REFLECT', 2)
assert(index('S 2', 1, 1) == n)
near(index('S 2', 1, 2), air(0.5875618), 1e-12, 'reflecting at zoom 2')
assert(index('S 2', 1, {0, 0, 0}, 1) == n)
near(index('S 2', 1, {0, 0, 0}, 2), air(0.5875618), 1e-12, 'reflecting at zoom 2, point form')
sys_dezoom()

-- ==== A gradient-index medium at points of the global frame ====
-- Maxwell's fish-eye n0 / (1 + rho^2 / R^2), R = GP1 = 2, rho from (0, 0, z0)
-- of the medium's frame, z0 = GP2 = 1. The medium behind the stop, whose frame
-- is the stop's (global z = 0); the image surface 5 behind it reflects, so it
-- answers with the same medium, in front of it.
ins_myglass({glass = 'FISH', grin = 'MAX_EYE'},
            {dispersion = 'SELLMEIER', dispersion_data = {1.03961212, 0.231792344, 1.01046945, 0.00600069867,
                                                          0.0200179144, 103.560653, 0.3, 2.5}})
set('GP1 G 1', 2)
set('GLS2 S 2', 'FISH')
set('THI S 2', 5)
set('RFR S 3', 'REFLECT')
local n0 = index('S 2', 1, {0, 0, 1})
near(n0, nbk7(0.5875618), 1e-12, 'fish-eye centre')
-- Without a point the wavelength form gives the glass's own index n0.
assert(index('S 2', 1) == n0 and index('S 3', 1) == n0)
for _, case in ipairs({{'S 2', {0, 0, 0}, 1}, {'S 2', {0, 0, 6}, 25}, {'S 2', {{1}, {2}, {1}}, 5},
                       {'S 3', {0, 0, 5}, 16}, {'S 3', {0, 2, 3}, 8}}) do
    local rho2 = case[3]
    near(index(case[1], 1, case[2]), n0 / (1 + rho2 / 4), 1e-14, case[1] .. ' rho^2 ' .. rho2)
end
set('GLS2 S 2', 'AIR')
del_myglass('FISH')

-- ==== OMEGA ====
-- The thermal-expansion polynomial 1e-6 (CTE0 T + CTE1 d^2 / 2 + CTE2 d^3 / 3),
-- d = T - T0, at the system temperature T.
ins_myglass({glass = 'EXPANDER'},
            {cte_data = {7.1, 0.02, 0.001, 10},
             dispersion = 'SELLMEIER', dispersion_data = {1.03961212, 0.231792344, 1.01046945, 0.00600069867,
                                                          0.0200179144, 103.560653, 0.3, 2.5}})
set('GLS2 S 2', 'EXPANDER')
local function omega_at(T)
    local d = T - 10
    return 1e-6 * (7.1 * T + 0.02 * d * d / 2 + 0.001 * d ^ 3 / 3)
end
near(omega('S 2', 1), omega_at(20), 1e-18, 'omega at 20')
assert(omega('GLS2 S 2', 1) == omega('S 2', 1))
assert(omega('S 1', 1) == 0 and omega('S 3', 1) == 0)
set('TEM', 30)
near(omega('S 2', 1), omega_at(30), 1e-18, 'omega at 30')
set('TEM', 20)

-- ==== Refusals: nothing changes, nothing is recorded ====
before = state()
local forms = 'use index(id, wl), index(id, wl, zoom), index(id, wl, point) or index(id, wl, point, zoom)'
for _, case in ipairs({
    {'Surface profile data is associated with surfaces!', profile_data, 'W 1', 0, 0},
    {'Zoom position out of range!', profile_data, 'S 2', 0, 0, 0},
    {'Zoom position out of range!', profile_data, 'S 2', 0, 0, 2},
    {' S 4 : Position out of range!', profile_data, 'S 4', 0, 0},
    {' N 1 : Position out of range!', profile_data, 'N 1', 0, 0},
    {'Index function expects a surface identifier!', index, 'F 1', 1},
    {'Zoom position out of range!', index, 'S 2', 1, 0},
    {'Zoom position out of range!', index, 'S 2', 1, 2},
    {'Wavelength index out of range!', index, 'S 2', 0},
    {'Wavelength index out of range!', index, 'S 2', 4},
    {'Wavelength index out of range!', index, 'S 2', -1},
    {'Invalid parameter for SEQ index!', index, 'THI S 2', 1},
    {'Index function expects GLS1 or GLS2 for NSEQs!', index, 'N 1', 1},
    {'Index function expects GLS1 or GLS2 for NSEQs!', index, 'RFR N 1', 1},
    {' N 1 : Position out of range!', index, 'GLS2 N 1', 1},
    {' S 4 : Position out of range!', index, 'S 4', 1},
    {' S 0 : Position invalid!', index, 'S 0', 1},
    {'S 2 GLS1: Could not find item identifier!', index, 'S 2 GLS1', 1},
    -- A point needs three numbers: three rows, each with a number first.
    {'Index function expects a point {x, y, z}!', index, 'S 2', 1, {0, 0}},
    {'Index function expects a point {x, y, z}!', index, 'S 2', 1, {{0, 0, 5}}},
    {'Index function expects a point {x, y, z}!', index, 'S 2', 1, {{0}, {}, {5}}},
    {'Index function expects a point {x, y, z}!', index, 'S 2', 1, {}, 1},
    {'Index function expects a point {x, y, z}!', index, 'W 1', 1, {}},
    {'Zoom position out of range!', index, 'S 2', 1, {0, 0, 0}, 2},
    {'index: argument 2 (wl) must be an integer, got 1.5; ' .. forms, index, 'S 2', 1.5},
    {"index: argument 3 (zoom or point) must be an integer or a table, got 'x'; " .. forms, index, 'S 2', 1, 'x'},
    {'index: expected (id, wl), (id, wl, zoom), (id, wl, point) or (id, wl, point, zoom), got 1 argument', index,
     'S 2'},
    {'OMEGA function expects a surface identifier!', omega, 'W 1', 1},
    {'Zoom position out of range!', omega, 'S 2', 0},
    {'OMEGA function always associated with GLS2 for SEQs!', omega, 'GLS1 S 2', 1},
    {'OMEGA function always associated with GLS2 for SEQs!', omega, 'THI S 2', 1},
    {'OMEGA function requires GLS1 or GLS2 for NSEQs!', omega, 'N 1', 1},
    {' N 1 : Position out of range!', omega, 'GLS1 N 1', 1},
    {' S 4 : Position out of range!', omega, 'S 4', 1},
}) do
    fails(case[1], case[2], table.unpack(case, 3))
end
assert(state() == before)
-- omega has no default zoom position: the binding layer refuses the call.
fails('omega: expected (id, zoom), got 1 argument', omega, 'S 2')
io.write('surface queries: ok\n')
