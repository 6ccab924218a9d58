-- The global references and the surface queries on the singlet built at the
-- prompt (tests/lua/lib/singlet.lua): the sags of its two spheres, the media
-- on either side of them, and the image plane placed by a global reference,
-- each change undone and redone with the lens compared.
local check = runfile('case_helpers')
local singlet = runfile('singlet')

local near = check.near

local function state()
    local t = {qv___list('S'), qv___list_glb_refs()}
    for i = 1, num_of('S') do t[#t + 1] = qv___list_glb_position('S ' .. i, 1) end
    return table.concat(t, '\n')
end
local undoable = check.undo_check(state)
local function global_z(id)
    return tonumber(qv___list_glb_position(id, 1):match('Position:%s+%S+%s+%S+%s+(%S+)'))
end

singlet.build()
set('WL W 1', 0.5875618)
-- Object 100 before the lens, 5 thick, image plane 95 behind it.
assert(global_z('S 1') == -100 and global_z('S 2') == 0 and global_z('S 3') == 5 and global_z('S 4') == 100)

-- ==== The sags: R - sqrt(R^2 - h^2), R = 50 and -50 ====
local h = 10
local sag = 50 - math.sqrt(50 * 50 - h * h)
near(profile_data('S 2', 0, h)[1][1], sag, 1e-14, 'front sag')
near(profile_data('S 3', h, 0)[1][1], -sag, 1e-14, 'back sag')
assert(profile_data('S 2', 0, 0)[2][1] == 1 / 50 and profile_data('S 3', 0, 0)[2][2] == -1 / 50)

-- ==== The media: N-BK7 behind the front surface, air behind the back one ====
-- (nd 1.51680 relative to air)
local air = index('S 1', 1)
local glass = index('S 2', 1)
near(glass / air, 1.51680, 5e-6, 'nd of N-BK7')
for _, id in ipairs({'S 3', 'GLS1 S 3', 'GLS2 S 3', 'S 4'}) do assert(index(id, 1) == air, id) end
-- A reflecting back surface sends the light back into the glass.
assert(undoable(set, 'RFR S 3', 'REFLECT'))
for _, id in ipairs({'S 3', 'GLS1 S 3', 'GLS2 S 3'}) do assert(index(id, 1) == glass, id) end
undo()
assert(omega('S 2', 1) == omega('GLS2 S 2', 1))

-- ==== The image plane placed by a global reference ====
-- On the back surface: at its vertex, z = 5; on the front one, z = 0.
assert(undoable(set_glb_ref, 'S 4', 'S 3'))
assert(global_z('S 4') == 5)
assert(undoable(set_glb_ref, 'S 4', 'S 2'))
assert(global_z('S 4') == 0)
list_glb_refs()
list_glb_position('S 4')
-- A thicker lens moves the back surface but not the image plane on the front.
set('THI S 2', 8)
assert(global_z('S 3') == 8 and global_z('S 4') == 0)
undo()
assert(undoable(del_glb_ref, 'S 4'))
assert(global_z('S 4') == 100)
for _, case in ipairs({
    {'Global reference must be upstream!', set_glb_ref, 'S 3', 'S 4'},
    {'GLS1 glb ref not user settable for SEQ surfaces!', set_glb_ref, 'GLS1 S 3', 'S 1'},
    {'S 4: is not globally referenced!', del_glb_ref, 'S 4'},
}) do
    check.refused(state, case[1], case[2], table.unpack(case, 3))
end
io.write('singlet queries: ok\n')
