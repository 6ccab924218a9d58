-- Where the first-order properties cannot be estimated (a face placed by a
-- global reference behind the one before it), the stop's automatic aperture is
-- not a figure left from an earlier estimate: undo gives every automatic
-- aperture back as it was.
local check = runfile('case_helpers')
runfile('cooke_triplet')
set_zooms(3)
zoom('THI S 3')
set('THI S 3', 5.5, 2)
set('THI S 3', 6.5, 3)
zoom('CUY S 6')
set('CUY S 6', 0.013, 3)
set_reaction('THI S 5', 'THI S 3', 0.5, 2)
local function state()
    local t = {}
    for z = 1, num_zooms() do
        for s = 1, num_of('S') do t[#t + 1] = string.format('%.17g', get('AUT_APE S ' .. s, z)) end
    end
    return table.concat(t, ' ')
end
local undoable = check.undo_check(state)
set_glb_ref('S 6', 'S 1')
del('S 4')
assert(qv___ref_status():find('failed to estimate first order properties for zoom 1', 1, true))
-- No reference ray passes: no automatic aperture, the stop's (S 4 now) neither.
assert(state() == string.rep('0', 3 * 7, ' '), state())
undoable(del, 'S 5')
return 0
