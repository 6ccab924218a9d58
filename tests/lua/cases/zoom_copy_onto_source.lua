-- A zoom copy onto the source of a value that follows it at the position
-- copied from: the curvature of S 5 at position 3 follows its own at position
-- 2 (4.75 - c there, a radius of some 0.2 mm), and copy_zoom(3, 2) writes
-- position 3's curvature to position 2, which moves position 3's again before
-- the copy reaches the values derived from them. The derived data (first
-- order, ref_status, the automatic apertures) are then those of the same
-- system built afresh, and set_glb_ref('S 7', 'S 1'), sys_dezoom(1) and two
-- undos give them back. The copy used to leave position 2 with the vertex
-- radius of position 3's new curvature.
local whole = runfile('system_state')
runfile('cooke_triplet')

local function base()
    blank()
    cooke_triplet.build()
    set_zooms(3)
    zoom('CUY S 5')
end

base()
set_reaction('CUY S 5', 'CUY S 5', -1, 4.75, 3, 2)
local copied = whole.exact('copy_zoom(3, 2)', copy_zoom, 3, 2)
copy_zoom(3, 2)
local c2 = get('CUY S 5', 2)
base()
set('CUY S 5', c2, 2)
set_reaction('CUY S 5', 'CUY S 5', -1, 4.75, 3, 2)
whole.same(copied, 'copy_zoom(3, 2) against the system built afresh')
set_glb_ref('S 7', 'S 1')
sys_dezoom(1)
undo()
undo()
whole.same(copied, 'set_glb_ref, sys_dezoom(1) and two undos')
print('zoom copy onto source: ok')
