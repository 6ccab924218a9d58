-- remove_glass_catalog is refused while anything may still need a glass of the
-- catalogue (a surface, at any zoom position, a film layer, an undo or a redo
-- record that brings it back by name, a design-mode run, recorded or not) and
-- accepted as soon as nothing does.
local check = runfile('case_helpers')
local fails = check.fails

local sellmeier = {dispersion = 'sellmeier',
                   dispersion_data = {1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144,
                                      103.560653, 0.3, 2.5}}
local function load_hold()
    assert(add_catalog_glass({glass = 'H1'}, sellmeier, 'hold'))
    assert(add_catalog_glass({glass = 'H2'}, sellmeier, 'hold'))
end
local refused = 'Cannot remove glass catalog hold, H1|HOLD is held by a surface, a film or an undo record!'
local function held() fails(refused, remove_glass_catalog, 'hold') end
-- Fourteen newer records: no record older than them is left, nor any redo.
local function push_out()
    for i = 1, 13 do set('TEM', 20 + i) end
    set('TEM', 20)
end
-- Nothing holds the catalogue: it goes, and comes back for the next holder.
local function removable(what)
    local ok, err = pcall(remove_glass_catalog, 'hold')
    assert(ok, what .. ': ' .. tostring(err))
    assert(not qv___list_loaded_glasses():find('|HOLD', 1, true), what)
    load_hold()
end
load_hold()

-- A surface; the undo record of the change that let it go; the redo record
-- once that change and the one before are undone.
set('GLS2 S 2', 'h1|hold')
held()
set('GLS2 S 2', 'AIR')
held()
undo()
assert(get('GLS2 S 2') == 'H1|HOLD')
undo()
assert(get('GLS2 S 2') == 'AIR')
held()
push_out()
removable('surface, undo and redo records')

-- A deleted surface and a blanked system: their records still hold it.
ins_surf('S 2', {rdy = 50, thi = 2, glass = 'H1|HOLD'})
del('S 2')
held()
push_out()
removable('deleted surface')
set('GLS2 S 2', 'h1|hold')
blank()
held()
push_out()
removable('blank')

-- A film layer, and its deletion's record.
add_film({film = 'F', layers = {{'h1|hold', 100}}})
held()
del_film('F')
held()
push_out()
removable('film')

-- One zoom position of a surface, and the record of that position's deletion.
set_zooms(2)
zoom('GLS2 S 2')
set('GLS2 S 2', 'h1|hold', 2)
assert(get('GLS2 S 2', 1) == 'AIR')
held()
del_zoom(2)
held()
push_out()
removable('zoom position')

-- A design-mode run whose cost lets go of the glass: the run holds it while it
-- runs, recorded or not, and its record after it.
local function run()
    set('GLS2 S 2', 'h1|hold')
    vary('THI S 2')
    local inside
    local s = Solver.new()
    s:set_verbose(false)
    s:set_max_eval(10)
    s:set_cost(function()
        if get('GLS2 S 2') ~= 'AIR' then
            set('GLS2 S 2', 'AIR')
            inside = select(2, pcall(remove_glass_catalog, 'hold'))
        end
        return (get('THI S 2') - 3) ^ 2
    end)
    s:solve()
    freeze('THI S 2')
    assert(inside == refused, 'inside the run: ' .. tostring(inside))
    assert(get('GLS2 S 2') == 'AIR')
end
run()
held()
push_out()
removable('recorded run')
pause_undo()
run()
unpause_undo()
removable('run with recording paused')

print('glass catalogue holders: ok')
