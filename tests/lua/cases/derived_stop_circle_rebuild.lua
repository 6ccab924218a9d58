-- The automatic circle an earlier update left on the stop is no part of the
-- system: on a lens whose stop is an NSIN surface, with a thickness tied to
-- the paraxial image, moving field 1 off the axis leaves derived data that a
-- rebuild of the system from its parameters gives too, and a zoom position
-- without a paraxial image distance (zoom 2, whose fields are heights of an
-- object at infinity) keeps the tied thickness where it was.
local whole = runfile('system_state')

runfile('cooke_triplet')
set_zooms(3)
zoom('THI S 7')
pim_reaction(true, 2)
change_surf('S 3', 'NSIN')
set_stop(3, 1)
zoom('FTYP')
set('FTYP', 'HEIGHT', 2)

local kept = get('THI S 7', 2)
set('X F 1', 20, 1)
assert(qv___ref_status():find('no paraxial image distance for zoom 2, the image distance is kept', 1, true))
assert(get('THI S 7', 2) == kept, string.format('THI S 7 at zoom 2 moved from %.17g to %.17g', kept, get('THI S 7', 2)))
whole.rebuilt_same('field 1 off the axis')
-- The same after an undo and a redo.
undo()
whole.rebuilt_same('the undo')
redo()
whole.rebuilt_same('the redo')
assert(get('THI S 7', 2) == kept)
