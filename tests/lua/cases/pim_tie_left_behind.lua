-- A tie left inside the lens is never silent: a surface inserted before the
-- image leaves each position's tie on a thickness that is no longer in front
-- of it, and ref_status names every such position, with the thickness, until
-- its tie is moved (pim_reaction(true, z)), even once the other positions'
-- ties have been.
local singlet = runfile('singlet')
singlet.build()
set_zooms(3)
zoom('THI S 3')
for z = 1, 3 do pim_reaction(true, z) end
local focus = get('THI S 3', 3)
ins_surf('S 4', {thi = 0})
zoom('THI S 4')

local function left(z)
    return qv___ref_status():find('Error: no thickness before the image follows the paraxial image distance for zoom ' ..
                                  z .. ' (THI S 3 does, inside the lens), none is set.', 1, true) ~= nil
end
local function named(...)
    local want = {}
    for _, z in ipairs({...}) do want[z] = true end
    for z = 1, 3 do
        assert(left(z) == (want[z] or false), 'zoom ' .. z .. ': ' .. qv___ref_status())
    end
end

named(1, 2, 3)
pim_reaction(true, 1)
pim_reaction(true, 2)
named(3)
-- Position 3's tie still holds THI S 3 and follows nothing: a change of the
-- lens leaves it where it was.
set('CUY S 2', 0.021)
assert(get('THI S 3', 3) == focus and is_reacting('THI S 3', 3))
named(3)
undo()
undo()
named(2, 3)
redo()
redo()
pim_reaction(true, 3)
named()
assert(not is_reacting('THI S 3', 3) and is_reacting('THI S 4', 3))
undo()
named(3)
