-- The rich lens of zoom_undo_rich_lens.lua (films on two faces, a reaction
-- across the lists, cost parameters, the chief-ray iteration off, a tie to
-- the paraxial image at zoom 2, a user ray) with an entry port of the
-- non-sequential region at S 5, between the stop and the last lens: after
-- eight zoom, stop and wavelength commands, set_glb_ref('S 7', 'S 1'),
-- sys_dezoom(1) and two undos give back the state before them, reference-ray
-- status and first order included, and so does the lens built again with the
-- same commands. (A ray goes through the port into the region only inside its
-- automatic circle, which no update may take from the one before it.)
local whole = runfile('system_state')
runfile('cooke_triplet')

local function build()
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
    set('FLM S 6', 'AR')
    ins_surf('N 1', {rdy = 10})
    change_surf('S 5', 'NSIN')
    set_cost_params({grid = 6, wtxy = {1, 2}})
    iterate_all_chiefs(false)
    zoom('THI S 7')
    pim_reaction(true, 2)
    add_ray{pos = {0, 1}}
    qv___set_numeric_precision(17)

    set('THI S 7', 3, 1)
    set('Y F 1', 30, 1)
    zoom('CUY S 5')
    set('THI S 5', 3, 1)
    dezoom('Y F 1', 1)
    dezoom_pwl(1)
    ins_zoom(1)
    zoom_stop()
end

build()
local before = whole.state()
set_glb_ref('S 7', 'S 1')
sys_dezoom(1)
undo()
undo()
whole.same(before, 'set_glb_ref, sys_dezoom(1) and two undos')
build()
whole.same(before, 'the lens built again')
print('zoom undo port lens: ok')
