-- An aim whose every correction is too large to make, halved each time from
-- a new start, makes at most its twenty corrections: the default lens with a
-- region of S 2 (an entry port ignored at the first of two positions) and an
-- ideal lens in it, its marginal rays iterated, takes a new thickness of the
-- port; what it derives is what a rebuild derives.
local whole = runfile('system_state')
ins_surf('S 2', 'NSIN')
set('Y F 1', 21.363876440758006)
set_zooms(2)
set_glb_ref('S 3', 'S 1')
ins_wl(1, 0.7)
set('IGNR S 2', true, 1)
ins_surf('S 3', 'IDEAL')
iterate_marginals(true)
set('THI S 2', get('THI S 2') + 0.001)
whole.rebuilt_same('derived data after the new thickness')
io.stderr:write('derived as a rebuild derives them\n')
io.stderr:write('positions as dezoomed: ', whole.positions_differ() or 'yes', '\n')
