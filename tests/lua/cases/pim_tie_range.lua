-- A tie to the paraxial image never writes what set would refuse: an image
-- distance that is not finite, or beyond the 1e11 to which set holds a
-- thickness, leaves the tied thickness as it is, with a line in ref_status
-- and, from pim_reaction, a message.
local check = runfile('case_helpers')
local lens = runfile('thick_singlet')
local kept = 'Error: paraxial image distance for zoom 1 out of range, the image distance is kept.\n'
lens.build()
pim_reaction(true)
local tied = get('THI S 3')
check.near(tied, lens.image_distance(100), 1e-8 * tied, 'tied')
assert(not qv___ref_status():find(kept, 1, true))
-- Scaled by 1e100 the image lies some 1e102 behind the lens: the thickness
-- stays, and the paraxial image is out of reach.
scale_lens(1e100, {system = false})
assert(get('THI S 3') == tied, 'the tied thickness moved to ' .. get('THI S 3'))
assert(qv___ref_status():find(kept, 1, true), qv___ref_status())
undo()
check.near(get('THI S 3'), tied, 1e-12 * tied, 'back at the image')
assert(not qv___ref_status():find(kept, 1, true))

-- A system of planes 1e100 long: its image distance, 1e13 for want of any
-- power, is no thickness either; the tie says so.
blank()
scale_lens(1e100, {system = false})
pim_reaction(true)
local thi = get('THI S 2')
assert(thi == thi and thi ~= 1e13, 'THI S 2 written: ' .. thi)
assert(qv___ref_status():find(kept, 1, true), qv___ref_status())
assert(get_cost() == get_cost(), 'no NaN in the analyses')
for _, s in ipairs({'S 2', 'S 3'}) do
    local a = get('AUT_APE ' .. s)
    assert(a == a and a < math.huge, 'AUT_APE ' .. s .. ' ' .. a)
end
-- Beyond 1e154 a length cannot be squared: the scaling is refused, naming it.
blank()
check.fails('Scale Lens: scaled THI S 1 would be too large!', scale_lens, 1e300, {system = false})
print('pim tie range ok')
