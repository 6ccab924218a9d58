-- Option and description tables take only their own keys: a misspelt key is
-- refused naming it, before anything is read, changed or recorded (it would
-- otherwise read as absent: a ray along the axis, the 0 degree row, a surface
-- of thickness 0, a field on the axis, the default cost grid). The descriptions of ins_surf and
-- ins_fld also refuse a value of another type under one of their keys (a
-- radius written as text would otherwise give a plane).
local check = runfile('case_helpers')
local singlet = runfile('singlet')
singlet.build()
add_film({film = 'AR', layers = {{'N-BK7|SCHOTT', 100}}})

local function state()
    return table.concat({qv___list('S'), qv___list('F'), qv___list_films(), num_of_user_rays(1),
                         get_cost_params().grid}, '\n')
end

local surf_forms = 'use ins_surf(id), ins_surf(id, type) or ins_surf(id, description)'
local fld_forms = 'use ins_fld(position) or ins_fld(position, description)'
for _, case in ipairs({
    {'While parsing user ray node: unrecognized key direction!', add_ray, {pos = {0, 0}, direction = {0.1, 0}}},
    {'While parsing user ray node: unrecognized key Z!', add_ray, {pos = {0, 0}, Z = 1}},
    {'While parsing user ray node: unrecognized key surface!', first_order, {pos = {0, 1}, surface = 'S 2'}, 0},
    {'stack_calc: unrecognized key angle!', stack_calc, {film = 'AR', substrate = 'N-BK7|SCHOTT', angle = 45}},
    {'stack_calc: unrecognized key Medium!', stack_calc, {film = 'AR', substrate = 'AIR', Medium = 'AIR'}},
    {'add_film: unrecognized key layer!', add_film, {film = 'B', layers = {{'AIR', 1}}, layer = {{'AIR', 2}}}},
    {'trace_ray: unrecognized key F in the ray table; use trace_ray(ray, position, surf_id) or '
         .. 'trace_ray(ray, position, object_space)', trace_ray, {r = 'CH', F = 2}, {0, 0}, true},
    {'spot_data: unrecognized key field!', spot_data, {field = 2}},
    {'set_cost_params: unrecognized key gird!', set_cost_params, {gird = 8}},
    {'set_cost_params: unrecognized key Grid!', set_cost_params, {Grid = 8, sym = 'ROT'}},
    {'ins_surf: unrecognized key thickness!', ins_surf, 'S 2', {rdy = 10, thickness = 5}},
    {'ins_surf: unrecognized key RDY!', ins_surf, 'S 2', {RDY = 10}},
    {"ins_surf: the key rdy must be a number, got '10'; " .. surf_forms, ins_surf, 'S 2', {rdy = '10'}},
    {'ins_surf: the key thi must be a number, got true; ' .. surf_forms, ins_surf, 'S 2', {rdy = 10, thi = true}},
    {'ins_surf: the key glass must be a string, got a table; ' .. surf_forms, ins_surf, 'S 2',
     {glass = {'N-BK7|SCHOTT'}}},
    {'ins_surf: the key type must be a string, got 1; ' .. surf_forms, ins_surf, 'S 2', {type = 1}},
    {'ins_fld: unrecognized key h!', ins_fld, 5, {h = 1}},
    {'ins_fld: unrecognized key Y!', ins_fld, 2, {Y = 1}},
    {"ins_fld: the key y must be a number, got '5'; " .. fld_forms, ins_fld, 2, {y = '5'}},
    {'ins_fld: the key vxp must be a number, got false; ' .. fld_forms, ins_fld, 2, {y = 5, vxp = false}},
}) do
    check.refused(state, case[1], table.unpack(case, 2))
end

-- The well-spelt tables work as before.
add_ray({pos = {0, 0}, dir = {0.1, 0}})
assert(num_of_user_rays(1) == 1)
assert(#stack_calc({film = 'AR', substrate = 'N-BK7|SCHOTT', angs = {45}}) == 1)

-- Well-spelt descriptions, every key given.
ins_fld(2, {x = 0, y = 5, vxp = 0.1, vyp = 0, vxm = 0, vym = 0})
assert(num_of('F') == 2 and get('Y F 2') == 5 and get('VXP F 2') == 0.1)
ins_surf('S 3', {type = 'SPHERE', rdy = 40, thi = 2, glass = 'N-BK7|SCHOTT'})
assert(num_of('S') == 5 and get('RDY S 3') == 40 and get('THI S 3') == 2 and get('GLS2 S 3') == 'N-BK7|SCHOTT')
print('option keys: ok')
