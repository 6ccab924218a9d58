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
local rich_lens = runfile('rich_lens')

local function build()
    rich_lens.build{films = {2, 6}, port = 5, cost = {grid = 6, wtxy = {1, 2}}}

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
