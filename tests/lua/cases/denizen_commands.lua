-- The item and parameter commands on the lists that exist: the fields, the
-- wavelengths with the environment, and the system settings. Results, exact
-- messages, the set/get kinds (number, text, flag, 4-vector); every change is
-- undone and redone with the whole state compared.
local check = runfile('case_helpers')
local fails = check.fails

-- Everything Lua can read of the fields, the wavelengths and the settings.
local function state()
    local t = {qv___list('F'), qv___list('W'), qv___list('D'), 'pwl ' .. get_pwl() .. tostring(is_pwl_zoomed())}
    for i = 1, num_of('F') do
        t[#t + 1] = 'label ' .. get_label('F ' .. i)
        for _, p in ipairs({'X', 'Y', 'WT', 'VXP', 'VXM', 'VYP', 'VYM'}) do
            local id = p .. ' F ' .. i
            t[#t + 1] = id .. ' ' .. string.format('%.17g', get(id)) .. ' ' .. tostring(is_zoomed(id))
        end
        for _, p in ipairs({'X', 'Y'}) do
            local id = p .. ' F ' .. i
            t[#t + 1] = table.concat({id, tostring(is_variable(id)), tostring(is_tolerating(id)), get_tol(id),
                                      tostring(is_reacting(id)), tostring(reaction_source(id))}, ' ')
        end
    end
    for i = 1, num_of('W') do
        t[#t + 1] = string.format('%.17g %.17g', get('WL W ' .. i), get('WT W ' .. i))
    end
    for _, p in ipairs({'TEM', 'PRE', 'RH', 'P_VAL'}) do t[#t + 1] = string.format('%s %.17g', p, get(p)) end
    for _, p in ipairs({'PUPIL', 'POL_PLANE', 'FOCAL_MODE', 'FTYP'}) do t[#t + 1] = p .. ' ' .. get(p) end
    t[#t + 1] = 'USE_XZ ' .. tostring(get('USE_XZ'))
    t[#t + 1] = string.format('POL_STATE %.17g %.17g %.17g %.17g', table.unpack(get('POL_STATE')))
    return table.concat(t, '\n')
end

-- Runs the command; undo gives the state before back, redo the state after.
-- True when the command changed something.
local undoable = check.undo_check(state)
-- A command that would leave the system as it is changes nothing and records
-- nothing.
local function unrecorded(f, ...) check.unrecorded(state, f, ...) end

-- ==== Fields ====
-- A fresh list: one field at the origin.
assert(num_of('F') == 1 and num_of('F 7') == 1 and num_of('X F 3') == 1)
assert(get('X F 1') == 0 and math.type(get('X F 1')) == 'float' and get('WT F 1') == 1)
assert(get('FTYP') == 'ANGLE')

-- Insertion, with and without a description.
assert(undoable(ins_fld, 2))
assert(num_of('F') == 2 and get('Y F 2') == 0 and get('WT F 2') == 1)
assert(undoable(ins_fld, 1, {x = 0, y = 10, vyp = 0.2}))
assert(get('Y F 1') == 10 and get('VYP F 1') == 0.2 and get('VXP F 1') == 0 and get('VXM F 1') == 0)
-- A value of another type, or a key the description does not take, is refused.
local fld_forms = 'use ins_fld(position) or ins_fld(position, description)'
fails("ins_fld: the key y must be a number, got '10'; " .. fld_forms, ins_fld, 2, {y = '10', vxm = 0.1})
fails('ins_fld: the key vxm must be a number, got true; ' .. fld_forms, ins_fld, 2, {vxm = true})
fails('ins_fld: unrecognized key wt!', ins_fld, 2, {y = 10, wt = 5})
assert(num_of('F') == 3)
undoable(ins_fld, 2, {vxm = 0.1})
assert(get('Y F 2') == 0 and get('VXM F 2') == 0.1 and get('WT F 2') == 1)
undoable(ins_fld, 2, {})
assert(num_of('F') == 5)
fails(' F 7 : Insert position out of range!', ins_fld, 7)
fails(' F 0 : Insert position out of range!', ins_fld, 0)
fails('Field coordinate must be a finite number!', ins_fld, 1, {x = 1 / 0})
assert(num_of('F') == 5)
for _ = 6, 25 do ins_fld(1) end
fails(' F : Max limit reached!', ins_fld, 1)
for _ = 6, 25 do del('F 1') end
assert(num_of('F') == 5 and get('Y F 1') == 10)

-- Deletion: the last field stays; undo brings the deleted one back as it was.
set_label('F 1', 'top')
vary('Y F 1')
set_tol('X F 1', 0.05)
assert(undoable(del, 'Y F 1'))
assert(num_of('F') == 4 and get('Y F 1') == 0)
undo()
assert(get_label('F 1') == 'top' and is_variable('Y F 1') and get_tol('X F 1') == 0.05)
del('F 5') del('F 4') del('F 3') del('F 2')
fails('At least one field must be defined!', del, 'F 1')
fails(' F 0 : Position invalid!', del, 'F 0')
fails('F -1 : Position invalid!', del, 'F -1')
fails(' F 5 : Position out of range!', del, 'F 5')
ins_fld(2, {x = 1, y = 2})
ins_fld(3, {x = 3, y = 4})

-- Labels: unique unless empty; undo gives the old one back.
assert(undoable(set_label, 'F 2', 'mid'))
assert(get_label('F 2') == 'mid' and ordinal("F 'mid'") == 2 and ordinal("Y F 'top'") == 1)
fails(" F 2: mid, Label already in use!", set_label, 'F 3', 'mid')
fails(" F 2: mid, Label already in use!", set_label, 'F 2', 'mid')
assert(undoable(set_label, 'F 2', ''))
undoable(set_label, 'F 3', '')
assert(get_label('F 3') == '' and get_label('F 2') == '')
set_label('F 2', 'mid')
fails(' F none : Label not found!', get_label, "F 'none'")
fails('F : Label not found!', ordinal, 'F')
assert(ordinal('F 9') == 9)
fails(' F 9 : Position out of range!', get_label, 'F 9')

-- Variables: undo restores what the position was; a variable varied again
-- changes nothing and records nothing.
assert(is_variable('Y F 1') and not is_variable('Y F 2'))
unrecorded(vary, 'Y F 1')
assert(is_variable('Y F 1'))
assert(undoable(vary, 'X F 2', 1))
assert(undoable(freeze, 'Y F 1'))
assert(not undoable(freeze, 'Y F 2', 1))
assert(not is_variable('Y F 2'))
fails('F 1 WT cannot be varied!', vary, 'WT F 1')
fails('NIL: F 1: Parameter not valid!', vary, 'F 1')
fails('Y F 1 : Cannot vary, wrong zoom position!', vary, 'Y F 1', 2)
fails('Y F 1 : Cannot vary, wrong zoom position!', vary, 'Y F 1', 0)
fails('Y F 1 : Cannot check variable, wrong zoom position!', is_variable, 'Y F 1', 2)
fails('Y F 1 : Cannot freeze, wrong zoom position!', freeze, 'Y F 1', 3)

-- Tolerances: set replaces, undo brings the old value back; delete then undo.
assert(undoable(set_tol, 'Y F 2', 0.1))
assert(undoable(set_tol, 'Y F 2', 0.3))
assert(get_tol('Y F 2') == 0.3)
assert(undoable(del_tol, 'Y F 2'))
assert(get_tol('Y F 2') == 0 and not is_tolerating('Y F 2'))
undo()
assert(get_tol('Y F 2') == 0.3)
assert(get_tol('Y F 3') == 0 and not undoable(del_tol, 'Y F 3'))
fails('Y F 2 : Cannot set perturbor, value must be positive!', set_tol, 'Y F 2', 0)
fails('Y F 2 : Cannot set perturbor, value must be positive!', set_tol, 'Y F 2', -1)
fails('Y F 2 : Cannot set perturbor, value must be positive!', set_tol, 'Y F 2', 0 / 0)
fails('F 1 VYM cannot be perturbed!', set_tol, 'VYM F 1', 1)
fails('Y F 2 : Cannot delete perturbor, wrong zoom position!', del_tol, 'Y F 2', 2)
fails('Y F 2 : Cannot get perturbation, wrong zoom position!', get_tol, 'Y F 2', 2)

-- All variables and all tolerances at once.
vary('X F 1') vary('Y F 3') vary('Y F 2')
set_tol('X F 3', 0.7)
assert(undoable(freeze))
assert(not is_variable('X F 1') and not is_variable('Y F 3') and not is_variable('X F 2'))
undo()
assert(is_variable('X F 1') and is_variable('Y F 3') and is_variable('X F 2') and is_variable('Y F 2'))
assert(undoable(del_tol))
assert(get_tol('X F 1') == 0 and get_tol('Y F 2') == 0 and get_tol('X F 3') == 0)
undo()
assert(get_tol('X F 1') == 0.05 and get_tol('Y F 2') == 0.3 and get_tol('X F 3') == 0.7)
freeze() del_tol()
assert(not undoable(freeze) and not undoable(del_tol))

-- Reactions: set (defaults 1, 0, positions 1), follow, delete; undo restores
-- the destination's value, variable and tolerance.
vary('Y F 3') set_tol('Y F 3', 0.2)
assert(undoable(set_reaction, 'Y F 3', 'Y F 2'))
assert(get('Y F 3') == 2 and is_reacting('Y F 3') and reaction_source('Y F 2') and not reaction_source('Y F 3'))
assert(not is_variable('Y F 3') and not is_tolerating('Y F 3'))
undo()
assert(get('Y F 3') == 4 and is_variable('Y F 3') and get_tol('Y F 3') == 0.2 and not reaction_source('Y F 2'))
redo()
set('Y F 2', 6)
assert(get('Y F 3') == 6)
assert(undoable(set_reaction, 'X F 3', 'X F 2', 2, 0.5))
assert(get('X F 3') == 2.5)
fails('Y F 3 : Cannot vary, parameter is reacting!', vary, 'Y F 3')
fails('Y F 3 : Cannot set perturbor, parameter is reacting!', set_tol, 'Y F 3', 1)
fails('Y F 3 : Cannot setup reaction, destination already reacting!', set_reaction, 'Y F 3', 'X F 1')
fails('Y F 2 : Cannot setup reaction, cyclic referencing!', set_reaction, 'Y F 2', 'Y F 3')
fails('X F 1 : Cannot setup reaction, source not found!', set_reaction, 'X F 1', 'X F 9')
fails('X F 1 : Cannot setup reaction, factor and offset must be finite numbers!', set_reaction, 'X F 1', 'X F 2', 0 / 0)
fails('X F 1 : Cannot setup reaction, factor and offset must be finite numbers!', set_reaction, 'X F 1', 'X F 2', 1, 1 / 0)
fails('X F 1 : Cannot setup reaction, higher zoom needed but not zoomed!', set_reaction, 'X F 1', 'X F 2', 1, 0, 2)
fails('Y F 3 : Cannot check reaction, wrong zoom position!', is_reacting, 'Y F 3', 2)
assert(undoable(del_reaction, 'X F 3'))
assert(get('X F 3') == 2.5 and not is_reacting('X F 3'))
set('X F 2', 4)
assert(get('X F 3') == 2.5)
undo() undo()
set('X F 2', 4)
assert(get('X F 3') == 8.5, 'the same factor and offset again')
fails('Y F 1 : Cannot delete reaction, already not reacting!', del_reaction, 'Y F 1')
fails('Y F 3 : Cannot delete reaction, wrong zoom position!', del_reaction, 'Y F 3', 2)
-- Deleting a source takes its followers' reactions; undo brings them back.
assert(undoable(del, 'F 2'))
assert(not is_reacting('Y F 2') and get('Y F 2') == 6)
undo()
assert(is_reacting('Y F 3') and reaction_source('Y F 2'))

-- Zoom commands on a system with one zoom position.
fails('System not zoomed!', zoom, 'Y F 1')
fails('Dezoom to, position out of range!', dezoom, 'Y F 1', 2)
unrecorded(dezoom, 'Y F 1')  -- not zoomed
assert(not is_zoomed('Y F 1'))
fails('System not zoomed!', zoom, 'FTYP')

-- The field mode and the list's own parameter.
assert(undoable(set, 'FTYP', 'height'))
assert(get('FTYP') == 'HEIGHT')
fails('Field mode not found!', set, 'FTYP', 'WIDTH')
fails('Field weight must be positive!', set, 'WT F 1', 0)
fails('Y F 1 : Value must be a finite number!', set, 'Y F 1', 1e308 * 10, 1)
fails('X F 1 : Value must be a finite number!', set, 'X F 1', 0 / 0)

-- Listings.
local function listed(id)
    local out = {}
    local saved = io.output()
    local name = os.tmpname()
    io.output(name) list(id) io.close() io.output(saved)
    local f = io.open(name) local text = f:read('a') f:close() os.remove(name)
    return text
end
assert(listed('F') == qv___list('F') .. '\n' and listed('Y F 2') == qv___list('F 2') .. '\n')
assert(qv___list('F 2'):find('^ Z1:'), qv___list('F 2'))
fails(' F 4 : Position out of range!', qv___list, 'F 4')

-- Paused: the commands change the model and record nothing.
local stack = qv___get_undo_listing()
pause_undo()
ins_fld(1) set('Y F 1', 3) vary('Y F 1') set_tol('Y F 1', 1) set_label('F 1', 'p') del('F 2')
assert(qv___get_undo_listing() == stack:gsub('Undo Stack Listing:', 'Undo Stack Listing:\n[Inactive]'))
unpause_undo()
assert(qv___get_undo_listing() == stack)
assert(get('Y F 1') == 3 and is_variable('Y F 1') and get_label('F 1') == 'p' and num_of('F') == 3)

-- ==== Wavelengths, environment, settings ====
-- The default system: one wavelength of 0.5 µm, weight 1, primary.
assert(num_of('W') == 1 and get('WL W 1') == 0.5 and get('WT W 1') == 1 and get_pwl() == 1)
assert(math.type(get_pwl()) == 'integer' and get_pwl() == get_pwl(1))

-- Insertion in front keeps the primary wavelength on the same wavelength.
assert(undoable(ins_wl, 1, 0.55))
assert(num_of('W') == 2 and get('WL W 1') == 0.55 and get('WT W 1') == 1 and get_pwl() == 2)
assert(undoable(ins_wl, 3, 0.65))
assert(get('WL W 3') == 0.65 and get_pwl() == 2)
fails(' W 5 : Insert position out of range!', ins_wl, 5, 0.7)
fails(' W 0 : Insert position out of range!', ins_wl, 0, 0.7)
fails('Wavelength too small!', ins_wl, 2, 0.001)
fails('Wavelength too small!', ins_wl, 2, 0 / 0)
assert(num_of('W') == 3)
undoable(ins_wl, 2, 0.0011)
del('W 2')
for _ = 4, 25 do ins_wl(1, 0.6) end
fails(' W : Max limit reached!', ins_wl, 1, 0.6)
for _ = 4, 25 do del('W 1') end
assert(num_of('W') == 3 and get_pwl() == 2 and get('WL W 2') == 0.5)

-- The primary wavelength.
assert(undoable(set_pwl, 3))
assert(get_pwl() == 3)
fails('Primary wavelength index out of range!', set_pwl, 4)
fails('Primary wavelength index out of range!', set_pwl, 0)
fails('PWL : Zoom position out of range!', set_pwl, 1, 2)
fails('PWL : Zoom position out of range!', get_pwl, 2)
fails('PWL : Zoom position out of range!', get_pwl, 0)
fails('System not zoomed!', zoom_pwl)
fails('Dezoom to, position out of range!', dezoom_pwl, 2)
-- Dezooming an index that is not zoomed changes nothing and records nothing.
assert(not check.recorded(dezoom_pwl, 1))
assert(not is_pwl_zoomed() and get_pwl() == 3)

-- Deleting wavelengths: the primary one follows; the last one stays.
assert(undoable(del, 'W 3'))
assert(get_pwl() == 2)
undo()
assert(get_pwl() == 3, 'the primary index comes back with the wavelength')
redo()
del('W 1')
assert(num_of('W') == 1 and get_pwl() == 1 and get('WL W 1') == 0.5)
fails('At least one wavelength must be defined!', del, 'W 1')
ins_wl(2, 0.6)

-- Wavelength values and their refusals.
assert(undoable(set, 'WL W 2', 0.7))
assert(undoable(set, 'WT W 2', 0))
fails('Wavelength too small!', set, 'WL W 2', 0.001)
fails('Wavelength weight must be >= 0!', set, 'WT W 1', -1)
fails('WL W 1 : Value must be a finite number!', set, 'WL W 1', -1 / 0)
fails('Unsupported parameter type for system wavelengths!', set, 'X W 1', 1)
fails('Unsupported parameter type for system wavelengths!', get, 'X W 1')
fails('W 1 : Parameter is missing!', get, 'W 1')
fails('W 1 : Parameter is missing!', set, 'W 1', 'x')
fails(' W 3 : Position out of range!', get, 'WL W 3')
fails(' W 0 : Position invalid!', get, 'WL W 0')
fails('Wavelength system data do not vary!', vary, 'WL W 1')
fails('Wavelength system data do not perturb!', set_tol, 'WL W 1', 0.1)
fails('Wavelength system data do not react!', set_reaction, 'WL W 2', 'WL W 1')
fails('System not zoomed!', zoom, 'WL W 1')

-- The environment: the list's own numbers.
assert(undoable(set, 'TEM', 25))
assert(undoable(set, 'PRE', 0.9))
assert(undoable(set, 'RH', 50))
assert(get('TEM') == 25 and get('PRE') == 0.9 and get('RH') == 50)
fails('Temperature must be > Absolute Zero!', set, 'TEM', -273.15)
fails('Pressure must be > 0!', set, 'PRE', 0)
fails('Relative humidity must be within [0, 100]!', set, 'RH', 101)
fails('TEM : Parameter is not a string type!', set, 'TEM', '25')
fails('TEM : Parameter is not a flag!', set, 'TEM', true)
fails('TEM : Parameter is not a multi-value type!', set, 'TEM', {25})
fails('System not zoomed!', zoom, 'TEM')
unrecorded(dezoom, 'TEM')
assert(not is_zoomed('TEM'))
-- A parameter of a list itself has no item to hold a variable, a tolerance or
-- a reaction: refused as such, with nothing changed or recorded.
for _, case in ipairs({
    {'TEM : A system parameter cannot be a variable!', vary, 'TEM'},
    {'PUPIL : A system parameter cannot be a variable!', is_variable, 'PUPIL'},
    {'FTYP : A system parameter cannot be a variable!', freeze, 'FTYP'},
    {'PRE : A system parameter cannot have a tolerance!', set_tol, 'PRE', 0.1},
    {'RH : A system parameter cannot have a tolerance!', get_tol, 'RH'},
    {'P_VAL : A system parameter cannot have a tolerance!', del_tol, 'P_VAL'},
    {'TEM : A system parameter cannot take part in a reaction!', set_reaction, 'TEM', 'X F 1'},
    {'TEM : A system parameter cannot take part in a reaction!', is_reacting, 'TEM'},
    {'FOCAL_MODE : A system parameter cannot take part in a reaction!', reaction_source, 'FOCAL_MODE'},
}) do
    check.refused(state, case[1], table.unpack(case, 2))
end

-- The settings, by kind: numbers are floats, texts keywords, flags booleans,
-- the polarisation state a flat table of four numbers.
assert(get('P_VAL') == 1 and math.type(get('P_VAL')) == 'float')
assert(undoable(set, 'P_VAL', 2))
assert(get('P_VAL') == 2 and math.type(get('P_VAL')) == 'float')
fails('Pupil value cannot be negative!', set, 'P_VAL', -1)
fails('P_VAL : Parameter is not a string type!', set, 'P_VAL', 'x')
assert(undoable(set, 'PUPIL', 'ona'))
assert(get('PUPIL') == 'ONA')
fails('Unsupported pupil type: xyz', set, 'PUPIL', 'xyz')
fails('For parameter PUPIL, expected a string!', set, 'PUPIL', 1)
fails('PUPIL : Parameter is not a flag!', set, 'PUPIL', true)
assert(undoable(set, 'POL_PLANE', 'RAYLOCAL'))
assert(get('POL_PLANE') == 'RAYLOCAL')
fails('Unsupported polarization coordinate system: x', set, 'POL_PLANE', 'x')
fails('Polarization coordinate system cannot be zoomed!', zoom, 'POL_PLANE')
assert(undoable(set, 'FOCAL_MODE', 'afocal'))
assert(get('FOCAL_MODE') == 'AFOCAL')
fails('Unsupported focal mode: x', set, 'FOCAL_MODE', 'x')
assert(undoable(set, 'USE_XZ', true))
assert(get('USE_XZ') == true)
fails('For parameter USE_XZ, expected a boolean!', set, 'USE_XZ', 1)
fails('USE_XZ : Parameter is not a multi-value type!', set, 'USE_XZ', {true})
for _, t in ipairs({{0, 1, 0, 0.5}, {{0, 1, 0, 0.5}}, {{0}, {1}, {0}, {0.5}}}) do
    set('POL_STATE', {1, 0, 0, 0})
    assert(undoable(set, 'POL_STATE', t))
    local v = get('POL_STATE')
    assert(#v == 4 and v[1] == 0 and v[2] == 1 and v[3] == 0 and v[4] == 0.5 and math.type(v[2]) == 'float')
end
fails('POL_STATE : Empty table(s)!', set, 'POL_STATE', {})
fails('POL_STATE : Empty table(s)!', set, 'POL_STATE', {{}})
fails('POL_STATE : Empty table(s)!', set, 'POL_STATE', {{1, 2, 3, 4}, {}})
fails('POL_STATE : Not a 4 element vector!', set, 'POL_STATE', {1, 2, 3})
fails('POL_STATE : Not a 4 element vector!', set, 'POL_STATE', {{1, 2}, {3, 4}})
fails('POL_STATE : Value must be a finite number!', set, 'POL_STATE', {1, 0 / 0, 0, 0})
fails('While converting to matrix: unequal row sizes!', set, 'POL_STATE', {1, {2, 3}})
fails('While parsing 2D LUA table: table > 2D!', set, 'POL_STATE', {{1, {2}}})
fails("set: a table element must be a number, got 'a'; use set(id, value) or set(id, value, zoom)", set, 'POL_STATE',
      {'a'})
fails('For parameter POL_STATE, expected a 4d vector!', set, 'POL_STATE', 5)
-- A userdata is read through __index and __len; one that cannot be read is refused.
local m = Matrix.new({{1, 0, 0, 0}})
fails('A Matrix value without __len or __pairs cannot be read as a table!', set, 'POL_STATE', m)
fails('D : Parameter is missing!', get, 'D')
fails('D : Parameter is missing!', set, 'D', true)
fails('D : Parameter is missing!', set, 'D', {1})
fails('Unsupported parameter type for system settings!', set, 'D', 1)
assert(get('POL_STATE')[2] == 1, 'no failed set changed anything')

-- The settings list holds no items.
assert(num_of('D') == 0 and num_of('PUPIL') == 0)
assert(qv___list('PUPIL') == qv___list('D') and qv___list('D'):find('^System settings:\nPupil type: ONA\n'))
fails('PUPIL : Label not found!', ordinal, 'PUPIL')
fails('P_VAL : A system parameter cannot be a variable!', vary, 'P_VAL')
print('denizen commands: ok')
