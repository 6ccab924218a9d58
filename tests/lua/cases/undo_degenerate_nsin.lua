-- On a degenerate lens (the default system with a non-sequential insertion at
-- S 2 and field 1 near the rim of what traces), the undo of a tie to the
-- paraxial image and the undo of zoom_stop on five zoom positions give back
-- the whole state: the automatic apertures and ref_status with the rest.
local whole = runfile('system_state')

local function degenerate()
    blank()
    ins_surf('S 2', 'NSIN')
    set('Y F 1', 21.363876440758006)
end

degenerate()
whole.exact('pim_reaction(true)', pim_reaction, true)
degenerate()
set_zooms(5)
whole.exact('zoom_stop()', zoom_stop)
