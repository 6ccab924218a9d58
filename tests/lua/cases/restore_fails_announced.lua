-- An undo whose restore fails half-way leaves the system as it was before the
-- undo was tried. The undo of a field's deletion puts a field back, then its
-- Y, which the field mode set since (with recording paused) refuses: the list
-- keeps its one field, and its reference rays, trace and cost are those it had
-- before the undo, as a rebuild of the system gives them.
local singlet = runfile('singlet')
local whole = runfile('system_state')
singlet.build()
set('FTYP F 1', 'HEIGHT')
ins_fld(2, {y = 120})
del('F 2')
pause_undo()
set('FTYP F 1', 'ANGLE')
unpause_undo()

-- What derives from the field list, to the bit.
local function derived()
    local ok, r = pcall(trace_ray, {f = 1}, {0, 1}, true)
    local spot = spot_data({f = 1})
    return table.concat({qv___ref_status(), tostring(ok), ok and tostring(r.success) or r,
                         string.format('%a', get_cost()), tostring(spot.rays), tostring(spot.rms),
                         tostring(spot.error)}, '\n')
end
local before, figures = whole.state(), derived()
print(pcall(undo))
print(num_of('F'))
whole.same(before, 'after the failed undo')
print(derived() == figures)
whole.rebuilt_same('after the failed undo')
-- The record is still the one to undo, and fails the same way.
print(pcall(undo))
whole.same(before, 'after the second failed undo')

-- An undo whose restore ends in a state the rules between values refuse fails
-- at its end, and the same safeguard puts the system back. The undo of
-- sys_dezoom writes Y F 2 back zoomed, 120 at position 1, beside the field
-- mode ANGLE set since with recording paused (HEIGHT, held once, when the
-- command ran): it used to be taken, leaving 120 degrees as a field angle.
blank()
singlet.build()
set('FTYP', 'HEIGHT')
ins_fld(2, {y = 120})
set_zooms(2)
zoom('Y F 2')
set('Y F 2', 10, 2)
sys_dezoom(2)
pause_undo()
set('FTYP', 'ANGLE')
unpause_undo()
before, figures = whole.state(), derived()
print(pcall(undo))
print(num_zooms(), get('FTYP'), get('Y F 2'))
whole.same(before, 'after the undo failed at its end')
print(derived() == figures)
whole.rebuilt_same('after the undo failed at its end')
