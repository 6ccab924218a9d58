-- The default system with its object an entry port and its image the exit
-- port: the rays leave the axial point inside the non-sequential region, meet
-- the stop plane 1 mm on and the image 1 mm further. A surface's bounding box
-- is no part of what an update sizes (an automatic aperture leaves it the
-- shape's own), so the search for the next surface of a ray in the region
-- meets the same surfaces whatever circle the last update left. After each
-- command the derived data and the spot are those of a rebuild of the system
-- from its parameters.
local whole = runfile('system_state')

local function port_lens()
    blank()
    change_surf('S 3', 'NSOUT')
    change_surf('S 1', 'NSIN')
end

local commands = {
    {"set('P_VAL', 12.35)", function() set('P_VAL', 12.35) end},
    {"set('THI S 1', 0.1)", function() set('THI S 1', 0.1) end},
    {"set('THI S 2', 5)", function() set('THI S 2', 5) end},
    {'ins_fld(2, {y = 20})', function() ins_fld(2, {y = 20}) end},
    {"ins_surf('S 3', {thi = 3})", function() ins_surf('S 3', {thi = 3}) end},
    {'scale_lens(2)', function() scale_lens(2) end},
}
for _, c in ipairs(commands) do
    port_lens()
    c[2]()
    local rms = spot_data().rms
    whole.rebuilt_same(c[1])
    local again = spot_data().rms
    assert(again == rms, string.format('%s: spot rms %.17g, %.17g after a rebuild', c[1], rms, again))
end

-- The beam of the axial point through the rim of a pupil 12.35 mm across at
-- the stop, 1 mm from the object, is twice as wide on the image 1 mm further.
port_lens()
set('P_VAL', 12.35)
for _, s in ipairs({{'S 2', 6.175}, {'S 3', 12.35}}) do
    local a = get('AUT_APE ' .. s[1])
    assert(math.abs(a - s[2]) < 1e-9, string.format('AUT_APE %s %.17g, %.17g by similar triangles', s[1], a, s[2]))
end
