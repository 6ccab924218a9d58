-- Surface insertion in its three forms and the change of a surface's type:
-- the surfaces they make, every refusal with its exact message (nothing
-- changed, nothing recorded), and each change undone and redone with both
-- surface lists compared.
local check = runfile('case_helpers')

-- Both lists as the user can read them, with the stop and the curvatures.
local function state()
    local t = {qv___list('S'), qv___list('N'), 'stop ' .. get_stop()}
    for i = 1, num_of('S') do
        local ok, c = pcall(get, 'CUY S ' .. i)
        t[#t + 1] = 'CUY S ' .. i .. ' ' .. (ok and string.format('%.17g', c) or c)
    end
    return table.concat(t, '\n')
end
local undoable = check.undo_check(state)

local function refused(expected, f, ...) check.refused(state, expected, f, ...) end

local between = 'Sequential surface insert position must be between image and object!'
local forms = 'use ins_surf(id), ins_surf(id, type) or ins_surf(id, description)'

-- ==== The default system: object, stop, image ====
assert(num_of('S') == 3 and num_of('N') == 0 and get_stop() == 2)
refused(between, ins_surf, 'S 1')
refused(between, ins_surf, 'S 4', 'CONIC')
refused(between, ins_surf, 'S 1', {})
refused(' S 0 : Insert position out of range!', ins_surf, 'S 0')
refused(' S 5 : Insert position out of range!', ins_surf, 'S 5')
refused(' S 101 : Insert position out of range!', ins_surf, 'S')
refused(' N 2 : Insert position out of range!', ins_surf, 'N 2')
refused('NSIN and NSOUT surfaces cannot be inserted in the non-sequential list!', ins_surf, 'N 1', 'NSIN')
refused('NSIN and NSOUT surfaces cannot be inserted in the non-sequential list!', ins_surf, 'N 1', {type = 'nsout'})
refused('Surface type not found!', ins_surf, 'S 2', 'XYZ')
refused('Surface type not found!', ins_surf, 'S 2', {type = 'XYZ'})
refused('Surface type not supported!', ins_surf, 'S 2', 'QV___ITR')
refused('Surface type not supported!', ins_surf, 'S 2', 'qv___terse')
refused('Empty ID string!', ins_surf, '')
refused('k_DenWaves::ins_denizen: Denizen is not a denlambda!', ins_surf, 'W 1')
refused('ins_surf: argument 2 (type or description) must be a string or a table, got 5; ' .. forms, ins_surf, 'S 2', 5)
refused('ins_surf: expected (id), (id, type) or (id, description), got 3 arguments', ins_surf, 'S 2', 'CONIC', 1)
refused('ins_surf: argument 1 (id) must be a string, got 2; ' .. forms, ins_surf, 2)
-- The table form's refusals name the surface at the place it would take.
refused('GLS2: NOPE for S 2 : glass not found!', ins_surf, 'S 2', {glass = 'NOPE'})
refused('GLS2: NOPE for S 3 : glass not found!', ins_surf, 'S 3', {glass = 'NOPE', thi = 2})
refused('S 2 : Value must be a finite number!', ins_surf, 'S 2', {rdy = 0 / 0})
refused('S 2 : Value must be a finite number!', ins_surf, 'S 2', {thi = -math.huge})
refused('Surface type change is only allowed for surfaces!', change_surf, 'W 1', 'CONIC')
refused('Surface type change is only allowed for surfaces!', change_surf, 'F 1', 'SPHERE')
refused('Surface type not found!', change_surf, 'S 2', 'XYZ')
refused('Surface type not supported!', change_surf, 'S 2', 'QV___ITR')
refused('Surface position out of range!', change_surf, 'S 4', 'CONIC')
refused('Surface position out of range!', change_surf, 'S 0', 'CONIC')
refused('Surface position out of range!', change_surf, 'N 1', 'CONIC')
refused('change_surf: expected (id, type), got 1 argument', change_surf, 'S 2')
-- The deletion guards of the sequential list.
refused('Cannot delete object or image surface!', del, 'S 1')
refused('Cannot delete object or image surface!', del, 'S 3')
refused('Stop surface cannot be deleted!', del, 'S 2')

-- ==== The three forms ====
-- A sphere at 2: the stop and the image move on; undo takes it out again.
assert(undoable(ins_surf, 'S 2'))
assert(num_of('S') == 4 and get_stop() == 3 and get('THI S 2') == 0 and get('GLS2 S 2') == 'AIR')
-- The keyword in any letter case, and a surface inserted between two others.
assert(undoable(ins_surf, 'S 3', 'conic'))
assert(state():find(' S 3 +CONIC'))
-- Described: curvature from the radius, thickness, glass.
assert(undoable(ins_surf, 'S 2', {rdy = 50, thi = 5, glass = 'N-BK7|SCHOTT'}))
assert(get('CUY S 2') == 0.02 and get('RDY S 2') == 50 and get('THI S 2') == 5)
assert(get('GLS2 S 2') == 'N-BK7|SCHOTT' and get('GLS1 S 3') == 'N-BK7|SCHOTT')
assert(get_stop() == 5 and num_of('S') == 6)
set_label('S 2', 'front')
-- A key the description does not take, and a value of another type, are
-- refused (they would read as absent: a flat sphere in air).
refused('ins_surf: unrecognized key colour!', ins_surf, 'S 2', {rdy = 50, colour = 'red'})
refused('ins_surf: the key type must be a string, got 5; ' .. forms, ins_surf, 'S 2',
        {type = 5, glass = 1, rdy = '50', thi = '3'})
refused("ins_surf: the key rdy must be a number, got '50'; " .. forms, ins_surf, 'S 2', {rdy = '50', thi = 3})
refused("ins_surf: the key thi must be a number, got '3'; " .. forms, ins_surf, 'S 2', {thi = '3'})
refused('ins_surf: the key glass must be a string, got 1; ' .. forms, ins_surf, 'S 2', {glass = 1})
ins_surf('S 2', {type = 'sphere'})
assert(state():find(' S 2 +SPHERE') and get('CUY S 2') == 0 and get('THI S 2') == 0 and get('GLS2 S 2') == 'AIR')
ins_surf('S 2', {})
assert(get('CUY S 2') == 0 and get('THI S 2') == 0 and get('GLS2 S 2') == 'AIR')
-- Radii: inside (-1e-13, 1e-13) flat, the bounds themselves inverted; the
-- thickness clamped as set() clamps it.
for _, c in ipairs({{0, 0}, {1e-14, 0}, {-1e-14, 0}, {1e-13, 1e13}, {-1e-13, -1e13}, {-20, -0.05}}) do
    ins_surf('S 2', {rdy = c[1]})
    assert(get('CUY S 2') == c[2], 'rdy ' .. c[1] .. ' gives ' .. get('CUY S 2'))
    undo()
end
for _, c in ipairs({{1e12, 1e11}, {-1e12, -1e11}, {7.5, 7.5}}) do
    ins_surf('S 2', {thi = c[1]})
    assert(get('THI S 2') == c[2])
    undo()
end
-- An ideal surface has no curvature: the radius is left out.
ins_surf('S 2', {type = 'IDEAL', rdy = 10, thi = 2})
assert(state():find(' S 2 +IDEAL') and get('THI S 2') == 2)
check.fails('CUY: S 2: Parameter not valid!', get, 'CUY S 2')
-- A label addresses the surface; a parameter keyword in the ID is ignored.
set_label('S 2', 'lens')
assert(undoable(ins_surf, "S 'lens'", 'TORIC'))
assert(undoable(ins_surf, 'THI S 2', 'QCON'))
-- The non-sequential list takes every type but the ports.
assert(undoable(ins_surf, 'N 1', 'CONIC'))
assert(undoable(ins_surf, 'N 1', {type = 'ideal', thi = 4}))

-- ==== Change of type ====
local n = num_of('S')
local front = ordinal("S 'front'")
assert(undoable(change_surf, "S 'front'", 'TORIC'))
assert(state():find(' S ' .. front .. ' +front +TORIC') and get('CUY S ' .. front) == 0.02)
assert(get('THI S ' .. front) == 5 and get('GLS2 S ' .. front) == 'N-BK7|SCHOTT')
-- Back to a sphere keeps the values the sphere has.
assert(undoable(change_surf, "S 'front'", 'sphere'))
assert(state():find(' S ' .. front .. ' +front +SPHERE +50 +5 +N%-BK7|SCHOTT'))
-- The same type again still replaces the surface, and records.
assert(check.recorded(change_surf, "S 'front'", 'SPHERE'))
-- The stop surface changes type and stays the stop.
local stop = get_stop()
assert(undoable(change_surf, 'S ' .. stop, 'IDEAL'))
assert(get_stop() == stop)
assert(undoable(change_surf, 'N 1', 'QCON'))
refused('NSIN and NSOUT surfaces cannot be inserted in the non-sequential list!', change_surf, 'N 1', 'NSIN')
assert(num_of('S') == n)

-- ==== While recording is paused both change the lists and record nothing ====
set('WT W 1', 0.5)
undo()
pause_undo()
local before = state()
ins_surf('S 2', 'CONIC')
change_surf('S 2', 'TORIC')
ins_surf('N 1', {rdy = 10})
unpause_undo()
assert(state() ~= before and state():find(' S 2 +TORIC'))
-- The marker's redo is still there.
redo()
assert(get('WT W 1') == 0.5)

list('S')
list('N')
