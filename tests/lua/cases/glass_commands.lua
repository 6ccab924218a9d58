-- The glass commands through the real program: the description tables and
-- their refusals, user glasses (undo and redo with the whole state compared),
-- the queries, the index of air, and catalogue glasses with the refusals that
-- keep a removed catalogue glass from being needed again.
local check = runfile('case_helpers')
local fails = check.fails

-- Everything Lua can read of the glasses.
local function state()
    local t = {qv___list_myglasses(), qv___list_loaded_glasses()}
    for name in qv___list_myglasses():gmatch('[^\n]+') do t[#t + 1] = qv___list_glass_info(name) end
    return table.concat(t, '\n---\n')
end

-- Runs the command; undo gives the state before back, redo the state after.
-- True when the command changed something.
local undoable = check.undo_check(state)

-- A Sellmeier glass (the coefficients of a borosilicate crown).
local sellmeier = {dispersion = 'sellmeier',
                   dispersion_data = {1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144,
                                      103.560653, 0.3, 2.5}}
local function data(extra)
    local d = {}
    for k, v in pairs(sellmeier) do d[k] = v end
    for k, v in pairs(extra or {}) do d[k] = v end
    return d
end

-- ==== A fresh program ====
assert(get_medium() == 'AIR')
io.write('myglasses:') list_myglasses()
local air = get_glass_info('AIR')
assert(air.glass == 'AIR' and air.density == 0.001225 and air.cost == 0 and air.grin == 'NONE' and
       air.type == 'GAS')
list_glass_info('nope')
fails('Glass not found: nope!', get_glass_info, 'nope')

-- ==== The description tables ====
-- Each refusal is the reader's, in the reader's order; nothing changes.
local undo_listing = qv___get_undo_listing()
for _, case in ipairs({
    {{Density = 2}, {}, 'Unknown key in glass info: Density!'},
    {{density = 2}, {}, 'Glass must have a name!'},
    -- A value of the wrong type under a key is refused (read as absent, a
    -- density of 'x' would store 0).
    {{glass = 5}, {}, 'ins_myglass: the key glass must be a string, got 5; use ins_myglass(info, data)'},
    {{glass = 'A', density = 'x'}, {}, "ins_myglass: the key density must be a number, got 'x'; use ins_myglass(info, data)"},
    {{glass = 'A', type = 3}, {}, 'ins_myglass: the key type must be a string, got 3; use ins_myglass(info, data)'},
    {{glass = 'A', cost = true}, {}, 'ins_myglass: the key cost must be a number, got true; use ins_myglass(info, data)'},
    {{glass = 'A'}, {dispersion = 5}, 'ins_myglass: the key dispersion must be a string, got 5; use ins_myglass(info, data)'},
    {{glass = 'A'}, data({dispersion_data = 5}),
     'ins_myglass: the key dispersion_data must be a table, got 5; use ins_myglass(info, data)'},
    {{glass = ''}, {}, 'Glass must have a name!'},
    {{glass = 'A', cost = -1, type = 'plasma'}, {}, 'Glass relative cost cannot be < 0!'},
    {{glass = 'A', cost = 0 / 0}, {}, 'Glass relative cost must be a finite number!'},
    {{glass = 'A', cost = 1 / 0}, {}, 'Glass relative cost must be a finite number!'},
    {{glass = 'A', type = 'Plasma'}, {}, 'Material type not found: PLASMA!'},
    {{glass = 'A', grin = 'fish'}, {}, 'GRIN type not found: FISH!'},
    {{glass = 'A'}, {foo = 1}, 'Unknown key in glass data: foo!'},
    {{glass = 'A'}, {cte = 'linear', dispersion = 'abc'}, 'CTE type not found: LINEAR!'},
    {{glass = 'A'}, {alpha = 'linear'}, 'Internal transmitance model not found: LINEAR!'},
    {{glass = 'A'}, {dndt = 'x', dispersion = 'abc'}, 'DNDT model not found: X!'},
    {{glass = 'A'}, {dispersion = 'abc'}, 'Dispersor model not found: ABC!'},
    {{glass = 'A'}, {dispersion_data = {{1, {2}}}}, 'While parsing 2D LUA table: table > 2D!'},
    -- The factory's refusals: the defaults (SCHOTT, INTERPOLATE) without rows
    -- have no dispersion model; a temperature table of three rows none either.
    {{glass = 'A'}, {}, 'Could not construct glass: Empty dispersor!'},
    {{glass = 'A'}, data({dndt_data = {1, 2, 3}}), 'Could not construct dispersion model: empty index adjuster!'},
    {{glass = 'A', density = -1}, data(), 'Could not construct glass: Invalid density!'},
    {{glass = 'A_'}, data(), 'Could not construct glass: Invalid name!'},
    {{glass = 'A|B'}, data(), 'Cannot insert, not a user glass: A|B!'},
}) do
    fails(case[3], ins_myglass, case[1], case[2])
end
assert(qv___list_myglasses() == '' and qv___get_undo_listing() == undo_listing)
fails('ins_myglass: expected (info, data), got 1 argument', ins_myglass, {glass = 'X'})

-- ==== User glasses ====
assert(undoable(ins_myglass, {glass = 'X', density = 2.5, cost = 1.5, type = 'liquid'}, data()))
assert(undoable(ins_myglass, {glass = 'Y'}, data({alpha = 'Interpolate', alpha_data = {{0, 0.4, 0.6}, {10, 0.9, 0.95}}})))
-- Absent keys: density 0, SOLID.
assert(undoable(ins_myglass, {glass = 'Z'}, data()))
io.write('myglasses:\n') list_myglasses()
local x = get_glass_info('X')
assert(x.glass == 'X' and x.density == 2.5 and x.cost == 1.5 and x.type == 'LIQUID' and x.grin == 'NONE')
local z = get_glass_info('Z')
assert(z.density == 0 and z.type == 'SOLID')
assert(qv___list_glass_info('Y'):find('Ordinary Interpolating Absorber', 1, true))
fails('Cannot insert, glass name already in use: X!', ins_myglass, {glass = 'X'}, data())
-- Plain names are case-sensitive: x is another glass.
assert(undoable(ins_myglass, {glass = 'x'}, data()))
del_myglass('x')

-- Deleting Y and undoing puts it back at its place, with its info (and the
-- list position it is labelled with) as it was.
local y_info = qv___list_glass_info('Y')
del_myglass('Y')
assert(qv___list_myglasses() == 'X\nZ')
undo()
assert(qv___list_myglasses() == 'X\nY\nZ' and qv___list_glass_info('Y') == y_info)
redo()
assert(qv___list_myglasses() == 'X\nZ')
undo()
fails('Glass not found: nope!', del_myglass, 'nope')
local listing = qv___get_undo_listing()
pause_undo()
fails(' G nope : Label not found!', del_myglass, 'nope')
ins_myglass({glass = 'P'}, data())
del_myglass('Z')
unpause_undo()
assert(qv___list_myglasses() == 'X\nY\nP' and qv___get_undo_listing() == listing)

-- A glass a film layer holds is in use: it cannot be deleted, and the undo of
-- its insertion fails with the same refusal, leaving the stack where it was.
ins_myglass({glass = 'Q'}, data())
add_film({film = 'HOLDS_Q', layers = {{'Q', 50}}})
fails('Cannot delete glass, it is in use: Q!', del_myglass, 'Q')
undo()  -- the film goes
undo()  -- and now the glass can
assert(not qv___list_myglasses():find('Q'))

-- ==== The index of air and the default medium ====
-- Standard air (Edlen's form of the dispersion at 15 C), brought to the
-- system's temperature and pressure.
local function standard_air(wl, tem, pre)
    local s = 1 / (wl * wl)
    local n15 = 1 + 1e-8 * (6432.8 + 2949810 / (146 - s) + 25540 / (41 - s))
    return 1 + (n15 - 1) * pre / (1 + (tem - 15) * 0.0034785)
end
ins_wl(2, 0.5875618)
assert(math.abs(air_index(2) - standard_air(0.5875618, 20, 1)) < 1e-12)
assert(air_index(1) == air_index(1, 1) and math.abs(air_index(1) - standard_air(0.5, 20, 1)) < 1e-12)
fails('Wavelength index out of bounds!', air_index, 0)
fails('Wavelength index out of bounds!', air_index, 3)
fails('Wavelength index out of bounds!', air_index, -1)
fails('Zoom position out of bounds!', air_index, 1, 2)
fails('Zoom position out of bounds!', air_index, 1, 0)
fails('air_index: argument 1 (wl) must be an integer, got 1.5; use air_index(wl, zm_pos)', air_index, 1.5)
set('TEM', 30)
assert(math.abs(air_index(2) - standard_air(0.5875618, 30, 1)) < 1e-12)
undo()
del('W 2')

-- ==== Catalogue glasses ====
listing = qv___get_undo_listing()
assert(qv___list_loaded_glasses():find('N-SF6|SCHOTT', 1, true))
for _, name in ipairs({'AIR', 'A|B', 'VACUUM'}) do
    fails('Cannot add catalog glass, check the catalog part in the name: ' .. name .. '!',
          add_catalog_glass, {glass = name}, data(), 'cat')
end
-- Without a catalogue name the glass could never be found.
fails('Cannot add catalog glass, the catalog name is empty: G9!', add_catalog_glass, {glass = 'G9'}, data(), '')
fails('Unknown key in glass info: name!', add_catalog_glass, {name = 'G9'}, data(), 'cat')
assert(add_catalog_glass({glass = 'g9|', density = 3}, data(), 'Cat') == true)
assert(add_catalog_glass({glass = 'G9'}, data(), 'cat') == false)   -- already loaded (said on standard error)
assert(add_catalog_glass({glass = 'G8'}, {}, 'cat') == false)        -- its data refused
assert(add_catalog_glass({glass = 'G7'}, data(), 'cat') == true)
assert(get_glass_info('g9|cat').glass == 'G9|CAT' and get_glass_info('G9|CAT').density == 3)
assert(qv___list_undostack == nil or qv___get_undo_listing() == listing)   -- nothing recorded
fails('Cannot remove glass catalog, no name given!', remove_glass_catalog, '')
fails('Cannot remove glass catalog nothing, no glass of it is loaded!', remove_glass_catalog, 'nothing')
assert(qv___list_loaded_glasses():find('G9|CAT', 1, true))

-- A catalogue whose glass a film holds, or an undo record may bring back by
-- name, stays loaded, all of it.
add_film({film = 'F', layers = {{'g9|CAT', 100}}})
assert(get('GLS2 F L 1') == 'G9|CAT')
local held = 'Cannot remove glass catalog cAt, G9|CAT is held by a surface, a film or an undo record!'
fails(held, remove_glass_catalog, 'cAt')
del_film('F')                        -- its undo record still names the glass
fails(held, remove_glass_catalog, 'cAt')
undo()                               -- the film comes back with its glass, found by its name
assert(get('GLS2 F L 1') == 'G9|CAT')
redo()
assert(get_glass_info('G7|CAT').glass == 'G7|CAT' and get_glass_info('G9|CAT'))

-- Once no record names it, the catalogue goes (the other letter case names the
-- same catalogue), AIR stays, and a removed glass is not found again even by a
-- look-up that had marked it.
for i = 1, 13 do set('TEM', 20 + i) end  -- thirteen newer records push the old ones out
set('TEM', 20)
listing = qv___get_undo_listing()
remove_glass_catalog('cAt')
assert(qv___get_undo_listing() == listing)   -- nothing recorded
assert(not qv___list_loaded_glasses():find('|CAT', 1, true) and qv___list_loaded_glasses():find('AIR\n', 1, true))
fails('Glass not found: G7|CAT!', get_glass_info, 'G7|CAT')
fails('Cannot create film, glass G9|CAT, not found!', add_film, {film = 'F', layers = {{'G9|CAT', 1}}})

-- A layer write refused after its glass was looked up (the layer follows
-- another one) leaves no mark behind: the catalogue can go and its glass is gone.
add_film({film = 'L1', layers = {{'AIR', 10}}})
add_film({film = 'L2', layers = {{'AIR', 10}}})
set_reaction('GLS2 L1 L 1', 'GLS2 L2 L 1')
fails('GLS2 L1 L 1 : Cannot set value, parameter is reacting!', set, 'GLS2 L1 L 1', 'CAF2|MISC')
remove_glass_catalog('misc')
fails('Glass not found: CAF2|MISC!', get_glass_info, 'CAF2|MISC')
fails('Glass not found: FUSED_SILICA|MISC!', get_glass_info, 'FUSED_SILICA|MISC')

-- Data measured at 120 degrees, where the air they are relative to has no
-- index: the glass loads, has no index at any temperature, and its refusal
-- names the data's temperature, not the system's.
local hot = {dispersion = 'SELLMEIER', dispersion_data = {1, 1, 1, 0.01, 0.02, 100, 0.3, 2.5},
             dndt = 'SCHOTT', dndt_data = {0, 0, 0, 0, 0, 0, 20, 120}}
assert(add_catalog_glass({glass = 'HOT'}, hot, 'mine') == true)
set('GLS2 S 1', 'HOT|MINE')
fails("index: no index of S 1 at W 1: HOT|MINE's data temperature 120 °C is outside the air model's -40 to 100 °C: "
      .. 'it has no index at any temperature', index, 'S 1', 1)
undo()

print('glass commands: ok')
