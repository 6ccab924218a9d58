-- The stop of the sequential list: set, read, zoom and dezoom it, every
-- refusal with its exact message (nothing changed, nothing recorded), every
-- change undone and redone with the stop at every zoom position compared; the
-- exact prior state kept, and nothing recorded, by a zoom of a zoomed stop, a
-- dezoom of a stop of one value and a set_stop of the stop; the zoom commands and a surface insertion keep and restore the
-- stop's per-position values.
local check = runfile('case_helpers')
local singlet = runfile('singlet')

-- The stop at every zoom position, its zoom state and the surfaces.
local function state()
    local t = {'zooms ' .. num_zooms(), 'zoomed ' .. tostring(is_stop_zoomed()), qv___list('S')}
    for z = 1, num_zooms() do t[#t + 1] = 'stop@' .. z .. ' ' .. get_stop(z) end
    return table.concat(t, '\n')
end
local undoable = check.undo_check(state)
local function refused(expected, f, ...) check.refused(state, expected, f, ...) end
local function stops()
    local t = {}
    for z = 1, num_zooms() do t[#t + 1] = get_stop(z) end
    return table.concat(t, ' ')
end

local out_of_range = 'Stop Surface : Zoom position out of range!'
local ignored = 'Stop cannot be set on a surface with ignore flag set or reacting!'

-- ==== The default system, one zoom position ====
assert(get_stop() == 2 and get_stop(1) == 2 and math.type(get_stop()) == 'integer')
assert(is_stop_zoomed() == false)
assert(undoable(set_stop, 3))
assert(get_stop() == 3)
undo()
assert(get_stop() == 2)
refused(' S 0 : Position invalid!', set_stop, 0)
refused(' S 4 : Position out of range!', set_stop, 4)
refused(out_of_range, set_stop, 2, 2)
refused(out_of_range, set_stop, 2, 0)
refused('System not zoomed!', zoom_stop)
refused('Invalid zoom position!', dezoom_stop, 2)
refused('Invalid zoom position!', dezoom_stop, 0)
refused('set_stop: argument 1 (surf) must be an integer, got 2.5; use set_stop(surf, zm_pos)', set_stop, 2.5)
check.fails(out_of_range, get_stop, 2)
check.fails(out_of_range, get_stop, 0)
-- A stop of one value dezoomed, and the stop set where it is, change nothing
-- and record nothing.
local function unrecorded(f, ...) check.unrecorded(state, f, ...) end
unrecorded(dezoom_stop)
unrecorded(dezoom_stop, 1)
unrecorded(set_stop, 2)
unrecorded(set_stop, 2, 1)

-- ==== A singlet over three zoom positions ====
singlet.build()
-- The stop cannot go on an ignored surface, nor can the stop be ignored.
set('IGNR S 3', true)
refused(ignored, set_stop, 3)
refused('Ignore flag cannot be set on a stop surface!', set, 'IGNR S 2', true)
set('IGNR S 3', false)
refused('Cannot delete object or image surface!', del, 'S 4')
refused('Stop surface cannot be deleted!', del, 'S 2')

set_zooms(3)
refused('Stop Surface : Parameter not zoomed!', set_stop, 3, 2)
refused('Stop Surface : Parameter not zoomed!', set_stop, 2, 2)  -- the stop there, yet one value
assert(undoable(zoom_stop))
assert(is_stop_zoomed() and stops() == '2 2 2')
assert(undoable(set_stop, 3, 2))
assert(stops() == '2 3 2')
refused(out_of_range, set_stop, 3, 4)
refused('Invalid zoom position!', dezoom_stop, 4)
-- The surface that is the stop at one zoom position only is not deleted.
refused('Stop surface cannot be deleted!', del, 'S 3')
-- A zoom of a zoomed stop, and the stop set where it is at a position, change
-- nothing and record nothing.
unrecorded(zoom_stop)
unrecorded(set_stop, 3, 2)
unrecorded(set_stop, 2, 3)
assert(is_stop_zoomed() and stops() == '2 3 2')
-- Dezoomed to position 2: every position has its stop; undo brings the three back.
assert(undoable(dezoom_stop, 2))
assert(not is_stop_zoomed() and stops() == '3 3 3')
undo()
assert(is_stop_zoomed() and stops() == '2 3 2')
-- Then the set_stop (the zoom that changed nothing left no record).
undo()
assert(is_stop_zoomed() and stops() == '2 2 2')
redo()
-- The wrappers' defaults are position 1.
assert(undoable(dezoom_stop))
assert(stops() == '2 2 2')
undo()

-- The stop surface of position 1 ignored at position 3 cannot be kept alone.
zoom('IGNR S 3')
set('IGNR S 3', true, 3)
refused('Cannot dezoom as S 3 is ignored in Z 3!', dezoom_stop, 2)
refused(ignored, set_stop, 3, 3)
set('IGNR S 3', false, 3)
dezoom('IGNR S 3')

-- ==== Insertions move the stop at every position; undo moves it back ====
assert(undoable(ins_surf, 'S 2'))
assert(stops() == '3 4 3')
undo()
assert(undoable(ins_surf, 'S 4', {rdy = -30}))
assert(stops() == '2 3 2')
undo()

-- ==== The zoom commands keep the stop's per-position values ====
set_stop(1, 3)
assert(stops() == '2 3 1')
for _, c in ipairs({{del_zoom, {2}, '2 1'}, {del_zoom, {3}, '2 3'}, {sys_dezoom, {2}, '3'}, {copy_zoom, {1, 3}, '2 3 2'},
                    {copy_zoom, {3, 2}, '2 1 1'}, {ins_zoom, {2}, '2 3 3 1'}}) do
    assert(undoable(c[1], table.unpack(c[2])))
    assert(stops() == c[3], stops())
    undo()
    assert(stops() == '2 3 1' and is_stop_zoomed())
end
-- Down to one position and back.
del_zoom(3)
del_zoom(2)
assert(num_zooms() == 1 and not is_stop_zoomed() and get_stop() == 2)
undo()
undo()
assert(num_zooms() == 3 and is_stop_zoomed() and stops() == '2 3 1')

-- ==== While recording is paused every command changes the stop, records nothing ====
set('WT W 1', 2)
undo()
pause_undo()
dezoom_stop(3)
assert(stops() == '1 1 1')
zoom_stop()
set_stop(3, 2)
assert(stops() == '1 3 1')
unpause_undo()
redo()
assert(get('WT W 1') == 2)
list('S')

-- ==== An insertion into a list of two puts the stop on the new surface; its
-- undo puts the stop back where it was, at every zoom position ====
blank()
set_stop(1)
del('S 2')
set_stop(2)
assert(undoable(ins_surf, 'S 2'))
undo()
assert(num_of('S') == 2 and get_stop() == 2)
set_zooms(2)
zoom_stop()
set_stop(1, 2)
assert(undoable(ins_surf, 'S 2'))
undo()
assert(stops() == '2 1')
