-- copy_zoom places every surface after a copied thickness where the thickness
-- left there puts it. Here position 1 of THI S 2 follows position 2 with the
-- factor -1, so the copy of position 1 onto 2 moves position 1 as well; the
-- copy of the surface frames, which comes after the thickness's in the order a
-- restored lens holds its zoomed values (blank and its undo), used to leave
-- S 3 at position 2 where the old thickness put it.
local whole = runfile('system_state')
local singlet = runfile('singlet')
singlet.build()
ins_surf('S 3', {rdy = -200, thi = 2})
set_zooms(2)
zoom('THI S 2')
set('THI S 2', 6, 2)
zoom('IGNR S 3')
set_reaction('THI S 2', 'THI S 2', -1, 0, 1, 2)

-- The axial distance from S 2 to S 3 at each position is THI S 2 there.
local function axial(s, z) return tonumber(qv___list_glb_position(s, z):match('Position:%s+%S+%s+%S+%s+(%S+)')) end
for _, restored in ipairs({false, true}) do
    if restored then
        blank()
        undo()
    end
    copy_zoom(1, 2)
    for z = 1, 2 do
        print(restored, z, get('THI S 2', z), axial('S 3', z) - axial('S 2', z))
    end
    whole.rebuilt_same('after the copy')
    undo()
end
