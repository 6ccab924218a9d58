-- pim_reaction: THI of the surface before the image follows the paraxial
-- image distance of the thick singlet (n 1.5, R1 +80, R2 -80, thickness 4);
-- its undo gives THI back whole (value, tolerance); the refusals record
-- nothing.
local check = runfile('case_helpers')
local lens = runfile('thick_singlet')
lens.build()

local function at_image(s)
    local want = lens.image_distance(s)
    check.near(get('THI S 3'), want, 1e-8 * want, 'THI S 3')
end

local function state()
    return table.concat({qv___get_tols_listing(), qv___get_variables_listing(), qv___get_reactors_listings(),
                         string.format('%.17g %s', get('THI S 3'), tostring(is_tolerating('THI S 3')))}, '\n')
end
local undoable = check.undo_check(state)

set_tol('THI S 3', 0.25)
assert(undoable(pim_reaction, true))
at_image(100)
set('THI S 1', 150)
at_image(150)
assert(not is_tolerating('THI S 3'))
undo()  -- the object distance
undo()  -- the tie: THI and its tolerance as they were
assert(get('THI S 3') == 66 and is_tolerating('THI S 3') and get_tol('THI S 3') == 0.25)
redo()
at_image(100)

check.refused(state, 'THI S 3 : Cannot setup reaction, destination already reacting!', pim_reaction, true)
check.refused(state, 'Zoom position out of range!', pim_reaction, true, 0)
check.refused(state, 'Zoom position out of range!', pim_reaction, true, 2)

-- The untie keeps the last value and stops the following; undo ties again.
assert(undoable(pim_reaction, false))
local kept = get('THI S 3')
set('THI S 1', 120)
assert(get('THI S 3') == kept)
undo()
undo()
at_image(100)
undo()
check.refused(state, 'THI S 3 : Cannot delete reaction, already not reacting!', pim_reaction, false)
set_reaction('THI S 3', 'THI S 1', 0.5)
check.refused(state, 'THI is not reacting for ideal image distance!', pim_reaction, false)

-- The automatic apertures of a tied lens are those of the same lens with THI
-- set by hand, right after the tie and after a later change: the image
-- surface's follows the rays to where the tie puts the image. Untied, the
-- image distance is not followed, so the tie starts from an old one.
del_reaction('THI S 3')
set('THI S 3', 66)
set('THI S 1', 120)
local function apertures()
    local a = {}
    for s = 1, num_of('S') do a[s] = get('AUT_APE S ' .. s) end
    return a
end
local function same_as_by_hand(what)
    local tied, thi = apertures(), get('THI S 3')
    pim_reaction(false)
    set('THI S 3', thi)
    for s, a in ipairs(apertures()) do check.near(tied[s], a, 1e-12 * a, what .. ': AUT_APE S ' .. s) end
    undo()
    undo()
end
pim_reaction(true)
at_image(120)
same_as_by_hand('after the tie')
set('RDY S 2', 60)
same_as_by_hand('after a change of radius')
print('pim_reaction ok')
