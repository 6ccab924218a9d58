-- blank: the default system of a fresh start, and its undo giving back the
-- whole system exactly. The design is the Cooke triplet at three zoom
-- positions with zoomed values in every list, reactions across lists,
-- variables, tolerances, a user glass on a surface and in a film, the film on
-- a surface, a non-sequential surface, a zoomed stop and primary wavelength,
-- chief-ray iteration off and THI of the last surface tied to the paraxial
-- image distance at zoom position 2. The whole state (every listing, every
-- parameter at every zoom position) is compared.
local check = runfile('case_helpers')
local whole = runfile('system_state')

local default = whole.state()
assert(qv___get_undo_listing() == 'Undo Stack is empty!')

runfile('cooke_triplet')
set_zooms(3)
zoom('THI S 3')
set('THI S 3', 6.5, 2)
set('THI S 3', 7, 3)
zoom('Y F 3')
set('Y F 3', 18, 3)
zoom('TEM')
set('TEM', 25, 2)
zoom_pwl()
set_pwl(2, 2)
zoom_stop()
set_stop(4, 3)
set_label('S 3', 'flint')
-- Reactions across lists: a field follows a surface, a surface a field.
set_reaction('Y F 2', 'THI S 3', 2, 1)
set_reaction('THI S 5', 'X F 1', 1, 4.75)
vary('CUY S 2')
vary('THI S 3', 2)
set_tol('CUY S 6', 0.001)
set_tol('THI S 4', 0.1)
ins_myglass({glass = 'MYG'}, {dispersion_data = {{0.3, 2.0}, {1.58, 1.58}, {0, 0}}})
set('GLS2 S 6', 'MYG')
add_film({film = 'AR', layers = {{'MYG', 95}, {'AIR', 10}}})
set('FLM S 2', 'AR')
zoom('THI AR L 1')
set('THI AR L 1', 105, 3)
ins_surf('N 1', {rdy = 10})
iterate_all_chiefs(false)
zoom('THI S 7')
pim_reaction(true, 2)
-- The automatic apertures are computed before the tie writes THI: one more
-- recompute brings them up to date with it.
set('TEM', get('TEM', 1), 1)
-- A record that keeps values: the tolerances scaled, in registry order CUY S 6,
-- THI S 4; the memento rebuilds the registry in list order.
scale_tols(2)
add_ray{pos = {0, 1}}
assert(num_of_user_rays(1) == 1)

local before = whole.state()
assert(check.recorded(blank), 'blank records')
whole.same(default, 'blank')
assert(num_zooms() == 1 and num_of('F') == 1 and num_of('W') == 1 and num_of('S') == 3 and get_stop() == 2)
assert(num_of_user_rays(1) == 0, 'blank empties the user rays')
undo()
whole.same(before, 'undo of blank')
assert(num_of_user_rays(1) == 0, 'the undo of blank does not bring the user rays back')
redo()
whole.same(default, 'redo of blank')
undo()
whole.same(before, 'second undo of blank')
-- The scaled tolerances come back by identity after the registries were rebuilt.
assert(get_tol('CUY S 6') == 0.002 and get_tol('THI S 4') == 0.2)
undo()
assert(get_tol('CUY S 6') == 0.001 and get_tol('THI S 4') == 0.1)
redo()
whole.same(before, 'redo of scale_tols')

-- While recording is paused blank resets and the stack stays as it was; the
-- record of the first blank then still redoes and undoes from there.
local stack = qv___get_undo_listing()
pause_undo()
blank()
unpause_undo()
whole.same(default, 'paused blank')
assert(qv___get_undo_listing() == stack)
redo()
whole.same(default, 'redo after a paused blank')
undo()
whole.same(before, 'undo after a paused blank')

-- A blank of the default system records too, and undoes to the default system.
redo()
assert(check.recorded(blank))
undo()
whole.same(default, 'undo of a blank of the default system')
undo()
whole.same(before, 'undo of the first blank')

print('blank ok')
