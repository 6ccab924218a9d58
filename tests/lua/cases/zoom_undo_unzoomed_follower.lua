-- THI of the last surface, not zoomed itself, tied to the paraxial image
-- distance at zoom position 1: deleting, dezooming or inserting zoom positions
-- drops the tie (its source position goes), and the undo gives it back with
-- the whole state.
local whole = runfile('system_state')

runfile('cooke_triplet')

local exact = whole.exact

-- On the unzoomed system the insertion leaves the tie at the first position,
-- which the deletion of its undo takes out.
pim_reaction(true, 1)
local tie = qv___get_reactors_listings()
assert(tie:find('THI S 7:  z 1 <---  z 1 ___pim_dist__', 1, true), tie)
exact('ins_zoom(1), unzoomed', ins_zoom, 1)

undo()
set_zooms(3)
pim_reaction(true, 1)
for _, c in ipairs({{'del_zoom(1)', del_zoom, 1}, {'del_zoom(2)', del_zoom, 2}, {'sys_dezoom(2)', sys_dezoom, 2},
                    {'sys_dezoom(3)', sys_dezoom, 3}, {'ins_zoom(1)', ins_zoom, 1}}) do
    exact(c[1], table.unpack(c, 2))
    assert(qv___get_reactors_listings() == tie, c[1])
end
print('unzoomed follower ok')
