-- A tie to the paraxial image that moves the image surface leaves the
-- reference rays, and the automatic apertures they give, as an update of the
-- lens with that thickness in place leaves them: the rays placed while the
-- image was where the old thickness put it (a chief ray that missed the small
-- image sphere there, and the marginal rays left out for it) do not stay
-- behind. The tie starts from the image distance it last held: tied while the
-- air space S 3 was 5 shorter, untied, and S 3 set back.
local whole = runfile('system_state')
runfile('cooke_triplet')
local image = num_of('S')
local last = 'THI S ' .. (image - 1)
set('RDY S ' .. image, -12)
pim_reaction(true)
local thi3 = get('THI S 3')
set('THI S 3', thi3 - 5)
local old = get(last)
pim_reaction(false)
set('THI S 3', thi3)
assert(get(last) == old)

local function failed(ray) return qv___ref_status():find(' ' .. ray .. ' Z01: ', 1, true) ~= nil end
-- The field at 14 degrees misses the image sphere this far out.
assert(failed('CH F02 W01') and failed('YP F02 W01'))

whole.exact('the tie', pim_reaction, true)
pim_reaction(true)
assert(get(last) ~= old)
assert(not failed('CH F02 W01') and not failed('YP F02 W01'))
local tied = whole.state()
-- Two updates of the same lens: the pressure changed and set back.
local p = get('PRE')
set('PRE', p + 1)
set('PRE', p)
whole.same(tied, 'the tied lens after two updates')
print('pim_reaction_moved_image ok')
