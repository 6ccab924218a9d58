-- Undo of zoom commands on a rich lens: films on two faces, a non-sequential
-- surface, a reaction across the lists, cost parameters, the chief-ray
-- iteration off, a tie to the paraxial image at zoom 2 and a user ray. After
-- seventeen zoom, stop, reaction and primary-wavelength commands (the tie at
-- zoom 2 taken off where that position has no image distance),
-- set_glb_ref('S 7', 'S 1'), sys_dezoom(1) and two undos give back the state
-- before them, reference-ray status and first order included, as do the
-- other zoom commands and their undo. So do they after nine zoom, wavelength
-- and reaction commands that end with a copy onto the source of a follower
-- (CUY S 5 at position 3 follows its own at position 2).
local whole = runfile('system_state')
local rich_lens = runfile('rich_lens')

local function triple_undone(what)
    local before = whole.state()
    set_glb_ref('S 7', 'S 1')
    sys_dezoom(1)
    undo()
    undo()
    whole.same(before, what .. ': set_glb_ref, sys_dezoom(1) and two undos')
end

rich_lens.build()
zoom('Y F 1')
set('Y F 1', 90, 2)  -- no image distance at zoom 2
zoom_stop()
set_stop(4, 3)
zoom_pwl()
set_pwl(2, 2)
set_reaction('THI S 5', 'X F 1', 1, 4.75)
zoom('CUY S 4')
set('CUY S 4', -0.046, 3)
copy_zoom(3, 1)
dezoom_stop(1)
zoom_stop()
set_stop(5, 2)
zoom('CUY S 6')
set_reaction('CUY S 6', 'CUY S 4', -1, 0, 3, 3)
set_pwl(3, 3)
pim_reaction(false, 2)

triple_undone('seventeen commands')
for _, c in ipairs({{sys_dezoom, 2}, {del_zoom, 2}, {ins_zoom, 2}, {copy_zoom, 1, 2}, {del_zoom, 3}}) do
    whole.exact('a zoom command', table.unpack(c))
end

rich_lens.build()
zoom('CUY S 5')
set('THI S 2', -2, 1)
zoom_pwl()
set('THI S 2', 1, 1)
dezoom_pwl(3)
zoom_pwl()
zoom('Y F 1')
set_reaction('CUY S 5', 'CUY S 5', -1, 4.75, 3, 2)
copy_zoom(3, 2)
triple_undone('a copy onto the source of a follower')
print('zoom undo rich lens: ok')
