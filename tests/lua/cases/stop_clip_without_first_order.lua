-- A zoom position is the lens dezoomed to it, its stop clipping at the height
-- its own rays reach there, never at AUT_APE, the largest over the positions.
-- The Cooke triplet at three positions, S 4 ignored at the third and made an
-- entry port, the stop moved to S 2 at the first and field 1 at the rim of
-- what traces: each position has its first order, and its reference rays,
-- spots and cost are those of the lens dezoomed to it.
local whole = runfile('system_state')
runfile('cooke_triplet')
set_zooms(3)
zoom('IGNR S 4')
set('IGNR S 4', true, 3)
ins_myglass({glass = 'FZ'}, {dispersion_data = {{0.3, 2.0}, {1.6, 1.6}, {0, 0}}})
add_film({film = 'AR', layers = {{'FZ', 0.1}}})
set('FLM S 2', 'AR')
set('FLM S 6', 'AR')
set('X F 1', 21.363876441758006, 1)
change_surf('S 4', 'NSIN')
set_stop(2, 1)
for z = 1, 3 do assert(pcall(first_order, z), z) end
io.stderr:write('every position the lens dezoomed to it: ', whole.positions_differ() or 'yes', '\n')
