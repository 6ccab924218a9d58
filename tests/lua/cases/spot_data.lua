-- spot_data on the singlet (object 100 before it, radii 50 and -50, 5 of
-- N-BK7, stop at its front face, EPD 1, image 95 behind it): the result table,
-- the Airy disc of the thick lens, the options and their exact refusals.
local check = runfile('case_helpers')
local fails = check.fails
local singlet = runfile('singlet')
singlet.build()

local hand = runfile('hand_trace')
local near = check.near
local function same(a, b)
    if a.rays ~= b.rays or a.rms ~= b.rms or a.airy ~= b.airy or #(a.spots or {}) ~= #(b.spots or {}) then
        return false
    end
    for i, s in ipairs(a.spots or {}) do
        if s[1] ~= b.spots[i][1] or s[2] ~= b.spots[i][2] then return false end
    end
    return true
end

local s = spot_data()
print('keys', math.type(s.rays), type(s.rms), type(s.airy), #s.chf2cen, type(s.uncliped), s.rays == #s.spots,
      #s.spots[1])
assert(same(s, spot_data({})), 'spot_data() is spot_data({})')

-- The Airy disc 2.44 lambda0 F2 / (D n): F2 of the thick lens in the
-- published N-BK7 index, D the entrance pupil 1, n the air at the image and
-- lambda0 = n lambda the vacuum wavelength: 2.44 lambda F2 / D.
local lambda = get('WL W 1')
local power = hand.thick_lens_power(1 / 50, -1 / 50, 5, hand.nbk7(lambda))
near(s.airy, 2.44 * lambda / (power * 1000), 1e-9, 'airy')

-- An axial spot is centred on the chief ray, and every spot lies inside
-- the marginal rays' reach (rms no larger than the largest radius).
near(s.chf2cen[1], 0, 1e-12, 'chf2cen x')
near(s.chf2cen[2], 0, 1e-12, 'chf2cen y')
local largest = 0
for _, p in ipairs(s.spots) do largest = math.max(largest, math.sqrt(p[1] ^ 2 + p[2] ^ 2)) end
assert(s.rms > 0 and s.rms <= largest, 'rms within the spot')

-- Options: a float of integral value is that integer for grid, f, z and w; a
-- whole number for sur names the sequential surface at that position.
assert(same(spot_data({grid = 10.0, sur = 4, f = 1.0, z = 1.0, w = 1.0}), s), 'numbers as integers')
assert(same(spot_data({grid = 6.0}), spot_data({grid = 6})) and spot_data({grid = 6}).rays < s.rays)
assert(same(spot_data({grid = 10, sym = 'none', sur = 'S 4', f = 1, z = 1, w = 1}), s), 'the defaults spelt out')
local g4, g30 = spot_data({grid = 4}), spot_data({grid = 30})
print('grids', g4.rays < s.rays, s.rays < g30.rays, g4.airy == s.airy)
local rot = spot_data({sym = 'rot'})
print('rot', rot.rays < s.rays, rot.airy == s.airy)
local rear = spot_data({sur = 'S 3'})
print('rear surface', rear.rays == s.rays, rear.rms > s.rms, rear.airy == s.airy)
assert(same(spot_data({sur = 3}), rear) and same(spot_data({sur = 3.0}), rear), 'surface 3 is S 3')
-- A field, wavelength or zoom position the system does not have, and one
-- that is no integer, are refused as the zoom position is without a
-- wavelength (they would give an empty spot, or field 1).
set('Y F 1', 0)
ins_fld(2, {y = 2})
ins_fld(3, {y = 3})
for _, c in ipairs({
    {'PWL : Zoom position out of range!', {z = 99, w = 1}},
    {' F 5 : Position out of range!', {f = 5}},
    {' F 4 : Position out of range!', {f = 4, z = 1, w = 1}},
    {' F 0 : Position invalid!', {f = 0}},
    {' F 0 : Position invalid!', {f = -1}},
    {' W 2 : Position out of range!', {w = 2}},
    {' W 0 : Position invalid!', {w = -1}},
    {'f must be an integer, got 2.5', {f = 2.5}},
    {"f must be an integer, got '3'", {f = '3'}},
    {'w must be an integer, got 1.5', {w = 1.5}},
    {'z must be an integer, got true', {z = true}},
    {'f must be an integer, got inf', {f = math.huge}},
    {'f must be an integer, got a table', {f = {1}}},
    {'grid must be an integer, got 9.5', {grid = 9.5}},
    {"grid must be an integer, got '10'", {grid = '10'}},
    -- Read as absent, these would give the default symmetry, or the image's
    -- spot in place of the surface meant.
    {'sym must be a string, got 1', {sym = 1}},
    {'sur must be a surface id or number, got true', {sur = true}},
    {'sur must be a surface id or number, got 2.5', {sur = 2.5}},
    {'sur must be a surface id or number, got a table', {sur = {}}},
    {'sur must be a surface id or number, got nan', {sur = 0 / 0}},
    {'While parsing surface id: surface position was zero!', {sur = 0}},
    {'S -3 : Position invalid!', {sur = -3}},
    {'While parsing surface id: surface position exceeds number of sequential surfaces!', {sur = 5}},
}) do
    local text = c[1]
    if text:find(' must be ') then
        text = 'spot_data: the key ' .. text .. '; use spot_data() or spot_data(options)'
    end
    fails(text, spot_data, c[2])
end
assert(same(spot_data({f = 3.0}), spot_data({f = 3})) and spot_data({f = 3}).rays > 0, 'field 3')

fails('Grid size must be even number within [4, 30]!', spot_data, {grid = 7})
fails('Grid size must be even number within [4, 30]!', spot_data, {grid = 32})
fails('Grid size must be even number within [4, 30]!', spot_data, {grid = 2})
fails('Grid size must be even number within [4, 30]!', spot_data, {grid = -10})
fails('While parsing symmetry: unrecognized symmetry type!', spot_data, {sym = 'XY'})
fails('While parsing surface id: surface position was zero!', spot_data, {sur = 'S 0'})
fails('While parsing surface id: surface position exceeds number of sequential surfaces!', spot_data,
      {sur = 'S 5'})
fails('PWL : Zoom position out of range!', spot_data, {z = 99})
fails('PWL : Zoom position out of range!', spot_data, {z = 0})
fails('spot_data: unrecognized key grdi!', spot_data, {grdi = 30})
-- Errors come in the order f/z/w, sur, sym, grid.
fails('PWL : Zoom position out of range!', spot_data, {z = 99, sur = 'S 0', sym = 'XY', grid = 7})
fails('While parsing surface id: surface position was zero!', spot_data, {sur = 'S 0', sym = 'XY', grid = 7})
fails('While parsing symmetry: unrecognized symmetry type!', spot_data, {sym = 'XY', grid = 7})
fails('spot_data: argument 1 (options) must be a table, got 5; use spot_data() or spot_data(options)', spot_data, 5)
print('done')
