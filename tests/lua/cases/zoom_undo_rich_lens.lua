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
runfile('cooke_triplet')

local function rich_lens()
    blank()
    cooke_triplet.build()
    set_zooms(3)
    zoom('THI S 3')
    set('THI S 3', 6.5, 2)
    set('THI S 3', 7, 3)
    zoom('Y F 3')
    set('Y F 3', 18, 3)
    set_reaction('Y F 2', 'THI S 3', 2, 1)
    ins_myglass({glass = 'MYG'}, {dispersion_data = {{0.3, 2.0}, {1.58, 1.58}, {0, 0}}})
    add_film({film = 'AR', layers = {{'MYG', 95}, {'AIR', 10}}})
    set('FLM S 2', 'AR')
    set('FLM S 5', 'AR')
    ins_surf('N 1', {rdy = 10})
    set_cost_params({grid = 6})
    iterate_all_chiefs(false)
    zoom('THI S 7')
    pim_reaction(true, 2)
    add_ray{pos = {0, 1}}
    qv___set_numeric_precision(17)
end

local function triple_undone(what)
    local before = whole.state()
    set_glb_ref('S 7', 'S 1')
    sys_dezoom(1)
    undo()
    undo()
    whole.same(before, what .. ': set_glb_ref, sys_dezoom(1) and two undos')
end

rich_lens()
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

rich_lens()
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
