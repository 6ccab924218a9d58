-- A second tie that the thickness before the image refuses (its value is
-- not zoomed, the tie is at zoom 2) leaves the first tie where it was: the
-- refusal changes nothing and records nothing.
local whole = runfile('system_state')

runfile('cooke_triplet')
set_zooms(3)
zoom('THI S 7')
pim_reaction(true, 2)
ins_surf('S 8', 'CONIC')
local before = whole.state()
local undo_listing = qv___get_undo_listing()
local ok, err = pcall(pim_reaction, true, 2)
assert(not ok and err:find('THI S 8 : Cannot setup reaction, higher zoom needed but not zoomed!', 1, true), err)
assert(is_reacting('THI S 7', 2), 'the tie stays on THI S 7')
whole.same(before, 'the refused tie')
assert(qv___get_undo_listing() == undo_listing, 'a refused tie records nothing')
whole.rebuilt_same('the refused tie')
