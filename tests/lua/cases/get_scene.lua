-- get_scene on the default system (object, stop, image): the shape of the
-- scene table, the options and their exact refusals, fields, wavelengths and
-- zoom positions drawn.
local check = runfile('case_helpers')
local fails = check.fails

local keys = {'axis_marks', 'rays', 'curves', 'lathes', 'yz_lathes'}

-- The whole table as text, to compare two scenes.
local function dump(v)
    if type(v) ~= 'table' then return math.type(v) == 'float' and string.format('%.12g', v) or tostring(v) end
    local t = {}
    for i = 1, #v do t[#t + 1] = dump(v[i]) end
    for _, k in ipairs({'points', 'color', 'id', 'position', 'axis', 'ape_info'}) do
        if v[k] ~= nil then t[#t + 1] = k .. '=' .. dump(v[k]) end
    end
    for _, k in ipairs(keys) do
        if v[k] ~= nil then t[#t + 1] = k .. '=' .. dump(v[k]) end
    end
    return '{' .. table.concat(t, ',') .. '}'
end

local function near(a, b) return math.abs(a - b) < 1e-9 end

-- The default scene: two marks per surface, in the frame of the stop.
local s = get_scene({})
for _, k in ipairs(keys) do
    assert(type(s[k]) == 'table', k)
    local n = 0
    for _ in pairs(s[k]) do n = n + 1 end
    assert(n == #s[k], k .. ' is not a sequence')
end
assert(#s.axis_marks == 6 and #s.lathes == 0 and #s.yz_lathes == 0)
for i, m in ipairs(s.axis_marks) do
    assert(#m.points == 2 and #m.points[1] == 3)
    for c = 1, 3 do assert(math.type(m.color[c]) == 'integer') end
    local d = {m.points[2][1] - m.points[1][1], m.points[2][2] - m.points[1][2], m.points[2][3] - m.points[1][3]}
    if i % 2 == 1 then
        assert(m.id == '' and m.color[1] == 255 and m.color[2] == 0 and near(d[1], 0.25) and near(d[2], 0))
    else
        assert(m.id == 'S ' .. i // 2, m.id)
        assert(m.color[1] == 0 and m.color[2] == 255 and near(d[1], 0) and near(d[2], 0.25))
    end
end
assert(near(s.axis_marks[1].points[1][3], -1) and near(s.axis_marks[3].points[1][3], 0)
       and near(s.axis_marks[5].points[1][3], 1))
-- CH, YP and YM of the one field, coloured by field index 0.
assert(#s.rays == 3)
for _, r in ipairs(s.rays) do
    assert(r.id == '' and r.color[1] == 255 and r.color[2] == 60 and r.color[3] == 60 and #r.points[1] == 3)
end
for _, c in ipairs(s.curves) do assert(c.color[1] == 255 and c.color[2] == 255 and c.color[3] == 255) end
assert(dump(get_scene({})) == dump(s), 'two calls differ')

-- Sections: ROT is NONE; yz gives YZ.
local rot = get_scene({sym = 'rot'})
assert(dump(rot) == dump(get_scene({sym = 'NONE'})))
assert(dump(get_scene({sym = 'yz'})) == dump(s))
assert(#rot.lathes == 3 and #rot.yz_lathes == 0 and #rot.rays == 5)
local l = rot.lathes[2]
assert(#l.points == 21 and #l.points[1] == 2 and #l.position == 3 and #l.axis == 3 and #l.axis[3] == 3)
assert(near(l.axis[1][1], 1) and near(l.axis[2][2], 1) and near(l.axis[3][3], 1))
assert(#l.ape_info == 9 and l.ape_info[2] == 'AUTO' and l.ape_info[9] == true)
for i = 1, 8 do
    if i ~= 2 then assert(math.type(l.ape_info[i]) == 'float') end
end

-- An overlay on S 1 (or on surface 1) is none; a fan of 2.0 is 2. A value of
-- the wrong type is refused naming its key.
assert(dump(get_scene({overlay = 's 1'})) == dump(s) and dump(get_scene({overlay = 1.0})) == dump(s))
assert(dump(get_scene({fan = 2.0})) == dump(get_scene({fan = 2})) and dump(get_scene({fan = 2})) ~= dump(s))
for _, c in ipairs({
    {"the key fan must be an integer, got '2'", {fan = '2'}},
    {'the key sym must be a string, got 3', {sym = 3}},
    {"the key rays must be a table, got 'x'", {rays = 'x'}},
    {'the key overlay must be a surface id or number, got true', {overlay = true}},
    {'the key overlay must be a surface id or number, got 2.5', {overlay = 2.5}},
    {'the key f must be a string, got 2', {rays = {f = 2}}},
    {'the key w must be a string, got true', {rays = {w = true}}},
}) do
    fails('get_scene: ' .. c[1] .. '; use get_scene(options)', get_scene, c[2])
end
assert(#get_scene({fan = 4}).rays == 3 + 8)

fails('get_scene: unrecognized key size!', get_scene, {size = 1})
fails('get_scene: unrecognized key x in rays table!', get_scene, {rays = {x = 1}})
fails('Invalid section: XY!', get_scene, {sym = 'xy'})
fails('Invalid overlay surface: S 9!', get_scene, {overlay = 'S 9'})
fails('Invalid overlay surface: S!', get_scene, {overlay = 'S'})
fails('Invalid overlay surface: N 1!', get_scene, {overlay = 'n 1'})
fails('Invalid overlay string: W 1!', get_scene, {overlay = 'W 1'})
fails('Invalid field!', get_scene, {rays = {f = 'F 0'}})
fails('Invalid field!', get_scene, {rays = {f = 'F 2'}})
fails('Invalid field string: W 1!', get_scene, {rays = {f = 'w 1'}})
fails('Invalid wavelength!', get_scene, {rays = {w = 'W 2'}})
fails('Invalid wavelength string: F 1!', get_scene, {rays = {w = 'F 1'}})
fails('Ray fan density should be <= 4!', get_scene, {fan = 5})
fails('Ray fan density should be <= 4!', get_scene, {fan = -1})
fails('get_scene: expected (options), got no arguments', get_scene)
fails('get_scene: argument 1 (options) must be a table, got 3; use get_scene(options)', get_scene, 3)

-- A second field: F 2 alone, in colour index 1.
ins_fld(2, {x = 0, y = 1})
assert(#get_scene({}).rays == 6)
local f2 = get_scene({rays = {f = 'f 2'}})
assert(#f2.rays == 3)
for _, r in ipairs(f2.rays) do assert(r.color[1] == 255 and r.color[2] == 150 and r.color[3] == 30) end

-- Two wavelengths: the primary one by default, both with "all".
ins_wl(2, 0.6)
assert(#get_scene({}).rays == 6 and #get_scene({rays = {w = 'all'}}).rays == 12)
assert(#get_scene({rays = {w = 'W 2', f = 'F 1'}}).rays == 3)
fails('Invalid wavelength!', get_scene, {rays = {w = 'W 3'}})

-- Three zoom positions: the display position alone, or all three overlaid.
set_zooms(3)
assert(num_zooms() == 3)
assert(#get_scene({}).axis_marks == 6)
local o = get_scene({overlay = 'S 3'})
assert(#o.axis_marks == 18 and #o.rays == 18)
assert(dump(get_scene({overlay = 3})) == dump(o), 'a surface number is the surface')
-- The overlay frame is the image surface: its vertex is the origin.
assert(near(o.axis_marks[5].points[1][3], 0) and near(o.axis_marks[1].points[1][3], -2))

-- A frame that moves with the zoom position: the overlay draws every position
-- in the image's frame of the first one; without it the display position is
-- drawn in its own frame of the stop.
zoom('THI S 2')
set('THI S 2', 5, 2)
o = get_scene({overlay = 'S 3'})
assert(near(o.axis_marks[5].points[1][3], 0) and near(o.axis_marks[11].points[1][3], 4)
       and near(o.axis_marks[7].points[1][3], -2))
display_zoom(2)
local d = get_scene({})
assert(#d.axis_marks == 6 and near(d.axis_marks[5].points[1][3], 5) and near(d.axis_marks[1].points[1][3], -1))
