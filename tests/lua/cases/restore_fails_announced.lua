-- An undo whose restore fails half-way has still changed the list, and what
-- derives from the list hears of it. The undo of a field's deletion puts a
-- field back, then its Y, which the field mode set since (with recording
-- paused) refuses: the list keeps a field at the defaults, and its reference
-- rays, trace and cost are those of the same list made by commands.
local singlet = runfile('singlet')
singlet.build()
set('FTYP F 1', 'HEIGHT')
ins_fld(2, {y = 120})
del('F 2')
pause_undo()
set('FTYP F 1', 'ANGLE')
unpause_undo()
print(pcall(undo))
print(num_of('F'), get('X F 2'), get('Y F 2'))

-- What derives from the field list, to the bit.
local function derived()
    local ok, r = pcall(trace_ray, {f = 2}, {0, 1}, true)
    local spot = spot_data({f = 2})
    return table.concat({qv___ref_status(), tostring(ok), ok and tostring(r.success) or r,
                         string.format('%a', get_cost()), tostring(spot.rays), tostring(spot.rms),
                         tostring(spot.error)}, '\n')
end
local after_failed_undo = derived()
del('F 2')
ins_fld(2, {})
print(after_failed_undo == derived())
