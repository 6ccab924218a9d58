-- A zoom position has one tie to the paraxial image at most. Tied, then a
-- surface inserted before the image, then tied again: the tie moves to the new
-- last thickness in one undo record, the image distance settles and stays put
-- over round trips of the wavelength, and the program after undos agrees with
-- a fresh replay of the commands left.
local whole = runfile('system_state')
qv___set_numeric_precision(17)

local function tie_insert_tie()
    pim_reaction(true)
    ins_surf('S 8', {rdy = 0, thi = 5})
    pim_reaction(true)
end

runfile('cooke_triplet')
pim_reaction(true)
ins_surf('S 8', {rdy = 0, thi = 5})
local before = whole.state()
local thi7 = get('THI S 7')
pim_reaction(true)
assert(not is_reacting('THI S 7') and is_reacting('THI S 8'), 'the tie moved to THI S 8')
assert(get('THI S 7') == thi7, 'the thickness the tie left keeps its value')
assert(not qv___ref_status():find('settle', 1, true), qv___ref_status())
local after = whole.state()
local image = get('THI S 8')
local wl = get('WL W 1')
for _ = 1, 3 do
    set('WL W 1', 0.55)
    set('WL W 1', wl)
end
assert(get('THI S 8') == image, string.format('the tie moved over round trips: %.17g -> %.17g', image, get('THI S 8')))
whole.same(after, 'after three round trips of the wavelength')
-- One record: its undo gives both thicknesses back, its redo the moved tie.
for _ = 1, 6 do undo() end
whole.same(after, 'the round trips undone')
undo()
whole.same(before, 'the tie moved, undone')
redo()
whole.same(after, 'the tie moved, redone')

-- Undos, then the same system built fresh from the commands left.
set('THI S 3', 2.5)
set('WL W 1', 0.55)
undo()
undo()
local by_undo = whole.state()
blank()
cooke_triplet.build()
tie_insert_tie()
whole.same(by_undo, 'a fresh replay')
-- The untie at the image takes the one tie away.
pim_reaction(false)
assert(not is_reacting('THI S 7') and not is_reacting('THI S 8'))
print('pim one tie: ok')
