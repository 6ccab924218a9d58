-- The global-reference commands on the default system (object, stop, image):
-- links of a surface's own frame and of the medium behind it, what they do to
-- the global positions, undo and redo with the whole state compared, every
-- refusal, and the listings.
local check = runfile('case_helpers')
local fails = check.fails

-- Everything Lua can read of the references and the positions.
local function state()
    local t = {qv___list('S'), qv___list_glb_refs()}
    for s = 1, num_of('S') do
        for z = 1, num_zooms() do t[#t + 1] = qv___list_glb_position('S ' .. s, z) end
    end
    return table.concat(t, '\n')
end
local undoable = check.undo_check(state)

-- The z of a surface's global position, read from its listing.
local function global_z(id, z)
    local x, y, zz = qv___list_glb_position(id, z or 1):match('Position:%s+(%S+)%s+(%S+)%s+(%S+)')
    return tonumber(zz)
end

-- Object 10 before the stop, image 5 behind it: the THI point of the object
-- surface is the origin, so the object lies at z = -10, the stop at 0, the
-- image at 5.
set('THI S 1', 10)
set('THI S 2', 5)
assert(global_z('S 1') == -10 and global_z('S 2') == 0 and global_z('S 3') == 5)
io.write('---- no references\n')
list_glb_refs()
list_glb_position('S 3')

-- ==== Links of a surface's own frame ====
-- The image takes the object's frame: it moves to z = -10. Undo removes the
-- link (there was none), redo sets it again.
assert(undoable(set_glb_ref, 'S 3', 'S 1'))
assert(global_z('S 3') == -10)
io.write('---- S 3 on S 1\n')
list_glb_refs()
list('S')
-- Replacing the link: undo goes back to the link to the object surface (index
-- 0), not to no link.
assert(undoable(set_glb_ref, 'S 3', 'S 2'))
assert(global_z('S 3') == 0)
undo()
assert(global_z('S 3') == -10 and qv___list_glb_refs():find('S   3 <- S   1', 1, true))
redo()
-- The keyword of the reference is ignored; the same link again changes nothing
-- but is one more step.
local before = state()
set_glb_ref('S 3', 'THI S 2')
assert(state() == before)
undo()
assert(state() == before)

-- del_glb_ref removes the link and the image follows the stop again; undo puts
-- the link to S 2 back.
assert(undoable(del_glb_ref, 'S 3'))
assert(global_z('S 3') == 5)
fails('S 3: is not globally referenced!', del_glb_ref, 'S 3')
fails('THI S 3: is not globally referenced!', del_glb_ref, 'THI S 3')

-- ==== Links of the medium behind a surface ====
-- GLS2 of the stop tied to the object's frame; the surface itself stays.
assert(undoable(set_glb_ref, 'GLS2 S 2', 'S 1'))
assert(global_z('S 2') == 0 and global_z('S 3') == 5)
io.write('---- GLS2 S 2 on S 1\n')
list_glb_refs()
-- The own frame of S 2 has no link; the medium link is deleted by its keyword.
fails('S 2: is not globally referenced!', del_glb_ref, 'S 2')
assert(undoable(del_glb_ref, 'GLS2 S 2'))
fails('GLS2 S 2: is not globally referenced!', del_glb_ref, 'GLS2 S 2')
undo()
-- The medium in front of a sequential surface follows the sequence: the list
-- keeps its link, and neither sets nor deletes it for the user.
fails('GLS1 glb ref not user settable for SEQ surfaces!', del_glb_ref, 'GLS1 S 3')
fails('GLS1 glb ref not user settable for SEQ surfaces!', set_glb_ref, 'GLS1 S 3', 'S 1')

-- ==== Refusals: nothing changes, nothing is recorded ====
before = state()
local undos = qv___get_undo_listing()
for _, case in ipairs({
    {'Global reference must be upstream!', set_glb_ref, 'S 2', 'S 3'},
    {'Global reference must be upstream!', set_glb_ref, 'S 2', 'S 2'},
    {'Global reference must be upstream!', set_glb_ref, 'S 2', 'S 0'},
    {'S cannot globally refer to N!', set_glb_ref, 'S 3', 'N 1'},
    {'Global referencing is only allowed between surfaces!', set_glb_ref, 'W 1', 'S 1'},
    {'Global referencing is only allowed between surfaces!', set_glb_ref, 'S 3', 'F 1'},
    {'Global referencing is associated with surfaces!', del_glb_ref, 'W 1'},
    {'Global referencing is associated with surfaces!', qv___list_glb_position, 'F 1', 1},
    {' S 4 : Position out of range!', set_glb_ref, 'S 4', 'S 1'},
    {' S 0 : Position invalid!', set_glb_ref, 'S 0', 'S 1'},
    {' S 4 : Position out of range!', del_glb_ref, 'S 4'},
    {' S 4 : Position out of range!', qv___list_glb_position, 'S 4', 1},
    {' N 1 : Position out of range!', del_glb_ref, 'N 1'},
    {'Zoom position out of range!', qv___list_glb_position, 'S 2', 0},
    {'Zoom position out of range!', qv___list_glb_position, 'S 2', 2},
    {'Empty ID string!', set_glb_ref, '', 'S 1'},
    {'S 1 GLS1: Could not find item identifier!', set_glb_ref, 'S 3', 'S 1 GLS1'},
}) do
    fails(case[1], case[2], table.unpack(case, 3))
end
assert(state() == before and qv___get_undo_listing() == undos)

-- ==== Paused recording ====
-- The change alone: no record, and undo steps over it to the record before.
pause_undo()
set_glb_ref('S 3', 'S 1')
unpause_undo()
assert(qv___get_undo_listing() == undos and global_z('S 3') == -10)
del_glb_ref('S 3')

-- ==== Zoom positions ====
-- A link holds at every zoom position; the position listing follows THI per
-- zoom position.
set_zooms(2)
zoom('THI S 1')
set('THI S 1', 20, 2)
set_glb_ref('S 3', 'S 1')
assert(global_z('S 3', 1) == -10 and global_z('S 3', 2) == -20)
list_glb_position('S 3', 2)
undo()
assert(global_z('S 3', 1) == 5 and global_z('S 3', 2) == 5)

-- ==== The listing wrapper ====
-- The zoom position defaults to 1, in a local: it runs under strict globals and
-- leaves no global behind.
assert(rawget(_G, 'a') == nil)
check_globals(true)
list_glb_position('S 2')
list_glb_position('S 2', 2)
check_globals(false)
assert(rawget(_G, 'a') == nil)
io.write('global references: ok\n')
