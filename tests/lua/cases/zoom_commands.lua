-- The zoom commands and the zoomed item commands on a design of three zoom
-- positions: results, exact messages, and every change undone and redone with
-- the whole state compared (values at every position, reactions, variables,
-- tolerances, the primary wavelength); the listings at two precisions go to
-- standard output.
local function fails(expected, f, ...)
    local ok, err = pcall(f, ...)
    assert(not ok, 'no error, expected: ' .. expected)
    assert(err == expected, '\n got: ' .. tostring(err) .. '\nwant: ' .. expected)
end

-- A call's results, or its error text.
local function try(f, ...)
    local r = table.pack(pcall(f, ...))
    for i = 2, r.n do r[i] = math.type(r[i]) == 'float' and string.format('%.17g', r[i]) or tostring(r[i]) end
    return table.concat(r, ' ', 2, r.n)
end

local numbers = {'X F 1', 'Y F 1', 'X F 2', 'Y F 2', 'WL W 1', 'WL W 2', 'WT W 2', 'TEM', 'PRE', 'RH', 'P_VAL'}
local others = {'FTYP', 'PUPIL', 'USE_XZ'}
local flagged = {'X F 1', 'Y F 1', 'X F 2', 'Y F 2'}

-- Everything Lua can read of the design, at every zoom position.
local function state()
    local t = {'zooms ' .. num_zooms(), qv___get_zoomed_listing(), qv___get_reactors_listings(),
               qv___get_variables_listing(), qv___get_tols_listing(), qv___list('F'), qv___list('W')}
    for z = 1, num_zooms() do
        t[#t + 1] = 'pwl ' .. try(get_pwl, z)
        for _, id in ipairs(numbers) do
            t[#t + 1] = id .. '@' .. z .. ' ' .. try(get, id, z) .. ' ' .. try(is_zoomed, id)
        end
        for _, id in ipairs(others) do t[#t + 1] = id .. '@' .. z .. ' ' .. try(get, id, z) end
        for _, id in ipairs(flagged) do
            t[#t + 1] = table.concat({id, try(is_variable, id, z), try(is_tolerating, id, z), try(get_tol, id, z),
                                      try(is_reacting, id, z), try(reaction_source, id)}, ' ')
        end
    end
    return table.concat(t, '\n')
end

-- Runs the command: undo gives the state before back, redo the state after,
-- and a last undo leaves the design as it was. Returns the states before and
-- after.
local function undoable(f, ...)
    local before = state()
    f(...)
    local after = state()
    undo()
    assert(state() == before, 'undo did not restore the state:\n' .. state() .. '\n---\n' .. before)
    redo()
    assert(state() == after, 'redo did not restore the state:\n' .. state() .. '\n---\n' .. after)
    undo()
    return before, after
end

-- Runs a command that would leave the system as it is: it changes nothing and
-- records nothing.
local check = runfile('case_helpers')
local function unrecorded(f, ...) check.unrecorded(state, f, ...) end

-- Runs the command and leaves its change in place, after checking its undo and redo.
local function keep(f, ...)
    undoable(f, ...)
    redo()
end

-- ==== One zoom position ====
assert(num_zooms() == 1 and math.type(num_zooms()) == 'integer')
fails('System not zoomed!', del_zoom, 1)
fails('Max zooms limitted to 25!', set_zooms, 0)
fails('Max zooms limitted to 25!', set_zooms, 26)
fails('Max zooms limitted to 25!', set_zooms, -1)
fails('Zoom insert position out of range!', ins_zoom, 2)
fails('Zoom insert position out of range!', ins_zoom, 0)
fails('Dezoom to, position out of range!', sys_dezoom, 2)
fails('Zoom position out of range!', copy_zoom, 1, 2)
fails('Zoom position out of range!', display_zoom, 2)
list_zooms() list_reacts() list_vars() list_tols()
assert(next(get_variator_ids(true)) == nil and next(get_variator_ids(false)) == nil)
-- set_zooms(1) changes nothing and still records; ins_zoom(1) gives two positions.
local stack = qv___get_undo_listing()
local before, after = undoable(set_zooms, 1)
assert(before == after and num_zooms() == 1 and qv___get_undo_listing() ~= stack)
before, after = undoable(ins_zoom, 1)
assert(after:find('^zooms 2'))
undoable(set_zooms, 25)
keep(set_zooms, 3)
fails('System already zoomed!', set_zooms, 2)

-- ==== The zoomed item commands ====
keep(ins_wl, 2, 0.6)
keep(ins_fld, 2, {x = 4, y = 8})
-- Y F 2 is zoomed before Y F 1, whose follower it becomes.
keep(zoom, 'Y F 2')
keep(zoom, 'Y F 1')
unrecorded(zoom, 'Y F 1')
keep(set, 'Y F 1', 1.23456789, 1)
keep(set, 'Y F 1', 2, 2)
keep(set, 'Y F 1', 3, 3)
assert(get('Y F 1') == 1.23456789 and get('Y F 1', 2) == 2 and get('Y F 1', 3) == 3 and get('Y F 2', 3) == 8)
fails('Y F 1 : Zoom position out of range!', get, 'Y F 1', 4)
fails('Y F 1 : Zoom position out of range!', get, 'Y F 1', 0)
fails('X F 1 : Cannot set value, wrong zoom position!', set, 'X F 1', 1, 2)
keep(vary, 'Y F 1', 1)
keep(vary, 'Y F 1', 2)
keep(set_tol, 'Y F 1', 0.123456789, 2)
keep(vary, 'X F 2')
keep(set_tol, 'X F 2', 0.25)
-- Reactions at a position: Y F 1 at 3 follows X F 2, X F 1 (one value) follows
-- Y F 1 at 2, Y F 2 at 2 follows Y F 1 at 1.
keep(set_reaction, 'Y F 1', 'X F 2', 0.5, 1, 3, 1)
keep(set_reaction, 'X F 1', 'Y F 1', 2, 0, 1, 2)
keep(set_reaction, 'Y F 2', 'Y F 1', 1, 0.5, 2, 1)
assert(get('Y F 1', 3) == 3 and get('X F 1') == 4 and get('Y F 2', 2) == 1.73456789)
assert(is_reacting('Y F 1', 3) and not is_reacting('Y F 1', 2) and reaction_source('Y F 1'))
fails('Y F 1 : Cannot vary, parameter is reacting!', vary, 'Y F 1', 3)
fails('Y F 1 : Cannot set value, parameter is reacting!', set, 'Y F 1', 1, 3)
fails('X F 1 : Cannot setup reaction, destination already reacting!', set_reaction, 'X F 1', 'X F 2')
fails('Y F 2 : Cannot delete reaction, already not reacting!', del_reaction, 'Y F 2', 3)
undoable(del_reaction, 'Y F 1', 3)
undoable(set, 'X F 2', 6)
assert(get('Y F 1', 3) == 3)
keep(zoom, 'PRE')
keep(set, 'PRE', 0.8, 2)
keep(zoom, 'WL W 2')
keep(set, 'WL W 2', 0.65, 3)
keep(zoom, 'FTYP')
keep(set, 'FTYP', 'height', 3)
keep(zoom, 'USE_XZ')
keep(set, 'USE_XZ', true, 2)
-- The primary wavelength per position.
keep(zoom_pwl)
keep(set_pwl, 2, 2)
assert(get_pwl(1) == 1 and get_pwl(2) == 2 and get_pwl(3) == 1)
fails('PWL : Zoom position out of range!', set_pwl, 1, 4)
undoable(dezoom_pwl, 2)
-- Zooming a zoomed index changes nothing and records nothing.
local stack_before = qv___get_undo_listing()
zoom_pwl()
assert(qv___get_undo_listing() == stack_before)
-- Dezooming a parameter keeps one position's value and its links there.
undoable(dezoom, 'Y F 1', 2)
undoable(dezoom, 'Y F 1')
undoable(dezoom, 'Y F 2', 3)
unrecorded(dezoom, 'X F 2')
undoable(dezoom, 'FTYP', 3)
undoable(dezoom, 'PRE', 2)
undoable(set, 'Y F 1', 7, 2)
unrecorded(vary, 'Y F 1', 1)
undoable(freeze, 'Y F 1', 2)
undoable(del_tol, 'Y F 1', 2)
undoable(freeze)
undoable(del_tol)
undoable(del, 'F 2')
undoable(del, 'W 1')
undoable(ins_fld, 1, {y = 4})

-- ==== The listings, at two precisions ====
list_zooms() list_reacts() list_vars() list_tols()
qv___set_numeric_precision(8)
list_zooms() list_reacts() list_vars() list_tols()
qv___set_numeric_precision(4)

-- ==== The zoom commands on the design ====
for _, p in ipairs({1, 2, 3}) do
    before, after = undoable(del_zoom, p)
    assert(after:find('^zooms 2'))
end
del_zoom(2)
assert(get('Y F 1', 2) == 3 and get_pwl(2) == 1 and not is_reacting('Y F 2', 2))
undo()
assert(get('Y F 1', 2) == 2 and get_pwl(2) == 2 and is_reacting('Y F 2', 2))
for _, p in ipairs({1, 2, 3}) do
    before, after = undoable(sys_dezoom, p)
    assert(after:find('^zooms 1'))
end
sys_dezoom()
assert(num_zooms() == 1 and get('Y F 1') == 1.23456789 and not is_zoomed('Y F 1') and not is_pwl_zoomed())
assert(get('X F 1') == 4 and not is_reacting('X F 1'), 'X F 1 followed position 2: its reaction went')
undo()
for _, p in ipairs({1, 2, 3}) do undoable(ins_zoom, p) end
ins_zoom(2)
assert(num_zooms() == 4 and get('Y F 1', 2) == 2 and get('Y F 1', 3) == 2 and get('Y F 1', 4) == 3)
undo()
-- copy_zoom(from, to): position `to` becomes equal to position `from`.
undoable(copy_zoom, 1, 3)
undoable(copy_zoom, 3, 1)
undoable(copy_zoom, 2, 2)
copy_zoom(2, 1)
assert(get('Y F 1', 1) == 2 and get('Y F 1', 2) == 2 and get('Y F 1', 3) == 3 and get_pwl(1) == 2)
assert(get('PRE', 1) == 0.8 and get('WL W 2', 1) == 0.6)
undo()
assert(get('Y F 1', 1) == 1.23456789 and get_pwl(1) == 1 and get('PRE', 1) == 1)
-- Failures change nothing and record nothing.
stack = qv___get_undo_listing()
local design = state()
for _, c in ipairs({
    {'Zoom delete position out of range!', del_zoom, 4},
    {'Zoom delete position out of range!', del_zoom, 0},
    {'Zoom insert position out of range!', ins_zoom, 4},
    {'Zoom position out of range!', copy_zoom, 1, 4},
    {'Zoom position out of range!', copy_zoom, 0, 1},
    {'Zoom position out of range!', copy_zoom, 1, 0},
    {'Dezoom to, position out of range!', sys_dezoom, 4},
    {'Dezoom to, position out of range!', sys_dezoom, 0},
    {'System already zoomed!', set_zooms, 3},
    {'Zoom position out of range!', display_zoom, 4},
}) do
    fails(table.unpack(c))
    assert(state() == design and qv___get_undo_listing() == stack)
end
-- The display position: listings show it; it is not undoable.
display_zoom(3)
assert(qv___list('F 1'):find('^ Z3:') and qv___get_undo_listing() == stack)
display_zoom(1)
-- At most 25 positions.
for _ = 4, 25 do ins_zoom(1) end
fails('Max zooms limit of 25 reached!', ins_zoom, 1)
for _ = 4, 25 do del_zoom(1) end
-- Down to one position: every value single, and back.
before = state()
del_zoom(3) del_zoom(1)
assert(num_zooms() == 1 and not is_zoomed('Y F 1') and get('Y F 1') == 2)
undo() undo()
assert(state() == before)

-- ==== Paused: the commands change the model and record nothing ====
stack = qv___get_undo_listing()
pause_undo()
ins_zoom(1) copy_zoom(3, 1) del_zoom(2) sys_dezoom(2) set_zooms(2)
unpause_undo()
assert(qv___get_undo_listing() == stack and num_zooms() == 2)

-- ==== Argument kinds and wrappers ====
-- An argument error names the caller's position: the text after it.
local function refused(expected, f, ...)
    local ok, err = pcall(f, ...)
    assert(not ok and err:gsub('^.-:%d+: ', '') == expected, err)
end
refused('set_zooms: argument 1 (count) must be an integer, got 2.5; use set_zooms(count)', set_zooms, 2.5)
refused("set_zooms: argument 1 (count) must be an integer, got '2'; use set_zooms(count)", set_zooms, '2')
refused('copy_zoom: expected (from, to), got 1 argument', copy_zoom, 1)
refused('sys_dezoom: argument 1 (pos) must be an integer, got true; use sys_dezoom(pos)', sys_dezoom, true)
refused("scale_tols: argument 1 (factor) must be a number, got '2'; use scale_tols(factor)", scale_tols, '2')
refused('get_variator_ids: argument 1 (variables) must be a boolean, got 0; use get_variator_ids(variables)',
        get_variator_ids, 0)
check_globals(true)
sys_dezoom()
assert(num_zooms() == 1)
check_globals(false)
assert(rawget(_G, 'a') == nil and rawget(_G, 'pos') == nil)
list_zooms()

-- ==== Identifiers, sorted by bytes ====
for i = 3, 10 do ins_fld(i) end
vary('Y F 10') vary('Y F 2')
set_tol('Y F 10', 1) set_tol('X F 10', 1)
assert(table.concat(get_variator_ids(true), ',') == 'X F 2,Y F 1,Y F 10,Y F 2')
assert(table.concat(get_variator_ids(false), ',') == 'X F 10,X F 2,Y F 1,Y F 10')
list_vars() list_tols()
print('zoom commands: ok')
