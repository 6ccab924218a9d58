-- Option and description tables take only their own keys: a misspelt key is
-- refused naming it, before anything is read, changed or recorded (it would
-- otherwise read as absent: a ray along the axis, the 0 degree row). The
-- descriptions of ins_surf and ins_fld still pass keys they do not know by.
local check = runfile('case_helpers')
local singlet = runfile('singlet')
singlet.build()
add_film({film = 'AR', layers = {{'N-BK7|SCHOTT', 100}}})

local function state()
    return table.concat({qv___list('S'), qv___list('F'), qv___list_films(), num_of_user_rays(1)}, '\n')
end

for _, case in ipairs({
    {'While parsing user ray node: unrecognized key direction!', add_ray, {pos = {0, 0}, direction = {0.1, 0}}},
    {'While parsing user ray node: unrecognized key Z!', add_ray, {pos = {0, 0}, Z = 1}},
    {'While parsing user ray node: unrecognized key surface!', first_order, {pos = {0, 1}, surface = 'S 2'}, 0},
    {'stack_calc: unrecognized key angle!', stack_calc, {film = 'AR', substrate = 'N-BK7|SCHOTT', angle = 45}},
    {'stack_calc: unrecognized key Medium!', stack_calc, {film = 'AR', substrate = 'AIR', Medium = 'AIR'}},
    {'add_film: unrecognized key layer!', add_film, {film = 'B', layers = {{'AIR', 1}}, layer = {{'AIR', 2}}}},
    {'Ray table: unrecognized key F!', trace_ray, {r = 'CH', F = 2}, {0, 0}, true},
    {'spot_data: unrecognized key field!', spot_data, {field = 2}},
}) do
    check.refused(state, case[1], table.unpack(case, 2))
end

-- The well-spelt tables work as before.
add_ray({pos = {0, 0}, dir = {0.1, 0}})
assert(num_of_user_rays(1) == 1)
assert(#stack_calc({film = 'AR', substrate = 'N-BK7|SCHOTT', angs = {45}}) == 1)

-- Descriptions whose unknown keys are passed by.
ins_fld(2, {y = 5, colour = 'red'})
assert(num_of('F') == 2 and get('Y F 2') == 5)
ins_surf('S 3', {rdy = 40, remark = 'ignored'})
assert(num_of('S') == 5 and get('RDY S 3') == 40)
print('option keys: ok')
