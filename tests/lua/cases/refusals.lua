-- A wrong call of every kind of command is refused in one line that names the
-- command, what was wrong (the argument or key, what it must be, what came)
-- and the forms the command takes; nothing changes and nothing is recorded.
local check = runfile('case_helpers')
local whole = runfile('system_state')
local singlet = runfile('singlet')
singlet.build()
add_film({film = 'AR', layers = {{'N-BK7|SCHOTT', 100}}})
local s = Solver.new('LN_COBYLA')
local m = Matrix.new(2, 2)

local function case(expected, f, ...) return table.pack(expected, f, ...) end
for _, c in ipairs({
    -- items and parameters
    case('set: expected (id, value) or (id, value, zoom), got 1 argument', set, 'THI S 2'),
    case('set: argument 2 (value) must be a number, a string, a boolean or a table, got nil; '
         .. 'use set(id, value) or set(id, value, zoom)', set, 'THI S 2', nil),
    case('get: argument 2 (zoom) must be an integer, got 1.5; use get(id) or get(id, zoom)', get, 'THI S 2', 1.5),
    case('del: argument 1 (id) must be a string, got 7; use del(id)', del, 7),
    case('vary: argument 2 (pos) must be an integer, got 0.5; use vary(id, pos)', vary, 'THI S 2', 0.5),
    case('freeze: expected (), (id) or (id, pos), got 3 arguments', freeze, 'THI S 2', 1, 2),
    -- zoom positions
    case('set_zooms: argument 1 (count) must be an integer, got 1.5; use set_zooms(count)', set_zooms, 1.5),
    case('copy_zoom: expected (from, to), got 1 argument', copy_zoom, 1),
    -- surfaces
    case('ins_surf: a table key must be a string, got 1; use ins_surf(id), ins_surf(id, type) or '
         .. 'ins_surf(id, description)', ins_surf, 'S 2', {rdy = 10, [1] = 5}),
    case('get_scene: unrecognized key fna!', get_scene, {fna = 1}),
    case('set_stop: argument 1 (surf) must be an integer, got nan; use set_stop(surf, zm_pos)', set_stop, 0 / 0),
    -- wavelengths and fields
    case('ins_wl: expected (position, wavelength), got no arguments', ins_wl),
    case('pim_reaction: expected (on) or (on, zm_pos), got no arguments', pim_reaction),
    case('Pupil value must be above 0 for an EPD or ONA pupil!', set, 'P_VAL', 0),
    -- glasses
    case('ins_myglass: expected (info, data), got 1 argument', ins_myglass, {glass = 'X'}),
    case("Cannot add catalog glass, a catalog name holds no '|': X|Y!", add_catalog_glass, {glass = 'G'},
         {dispersion = 'SELLMEIER', dispersion_data = {1, 1, 1, 0.01, 0.02, 100, 0.3, 2.5}}, 'X|Y'),
    -- films
    case("add_film: a layer's glass must be a string, got 5; use add_film(description)", add_film,
         {film = 'A', layers = {{5, 10}}}),
    -- rays and first order
    case('ray_pos: expected (ray, surface) or (ray, surface, frame), got 1 argument', ray_pos, 'S 4'),
    case('trace_ray: the key f must be an integer, got 2.5; use trace_ray(ray, position, surf_id) or '
         .. 'trace_ray(ray, position, object_space)', trace_ray, {f = 2.5}, {0, 0}, true),
    case("trace_ray: the key w must be an integer, got '1'; use trace_ray(ray, position, surf_id) or "
         .. 'trace_ray(ray, position, object_space)', trace_ray, {w = '1'}, {0, 0}, true),
    case('first_order: argument 1 (zm_pos) must be an integer, got a table; use first_order(), first_order(zm_pos) '
         .. 'or first_order(node, end_surface)', first_order, {zz = 2}),
    case('add_ray: the key z must be an integer, got true; use add_ray(node)', add_ray, {pos = {0, 0}, z = true}),
    -- the cost and the analyses
    case('spot_data: the key grid must be an integer, got 2.5; use spot_data() or spot_data(options)', spot_data,
         {grid = 2.5}),
    case('set_cost_params: argument 1 (params) must be a table, got 5; use set_cost_params() or '
         .. 'set_cost_params(params)', set_cost_params, 5),
    case('scale_lens: argument 2 (options) must be a table, got nil; use scale_lens(factor) or '
         .. 'scale_lens(factor, options)', scale_lens, 2, nil),
    -- the Solver
    case('Solver.new: argument 1 (algorithm) must be a string, got 1.5; use Solver.new() or Solver.new(algorithm)',
         Solver.new, 1.5),
    case('Solver:set_max_eval: argument 1 (count) must be an integer, got 2.5; use Solver:set_max_eval(count)',
         s.set_max_eval, s, 2.5),
    case('Solver:set_max_eval: must be called on a Solver (with a colon), got 5; use Solver:set_max_eval(count)',
         s.set_max_eval, 5),
    case('Solver.__call: argument 1 (count or X) must be an integer or a Matrix, got 1.5; use Solver.__call(), '
         .. 'Solver.__call(count), Solver.__call(X) or Solver.__call(X, count)', s, 1.5),
    -- matrices
    case('Matrix.new: expected (table) or (rows, cols), got no arguments', Matrix.new),
    case('Matrix:get: expected (i, j), got 1 argument', m.get, m, 1),
    case('Matrix.__add: argument 2 must be a Matrix or a number, got true; use Matrix.__add(Matrix, Matrix), '
         .. 'Matrix.__add(Matrix, number) or Matrix.__add(number, Matrix)', debug.getmetatable(m).__add, m, true),
    -- the shell
    case('set_cores: argument 1 (count) must be an integer, got 1.5; use set_cores(count)', set_cores, 1.5),
    case('cd: argument 1 (folder) must be a string, got a table; use cd(folder)', cd, {}),
    case('list_all: expected (on), got no arguments', list_all),
    case('ls: argument 1 (pth) must be a string, got 5; use ls(pth)', ls, 5),
}) do
    check.refused(whole.state, c[1], table.unpack(c, 2, c.n))
end

-- Queries of a system that has no answer for them: an index outside the
-- glass's range, a surface whose sag overflows.
set('WL W 1', 3)
check.refused(whole.state, "index: no index of S 2 at W 1: 3 µm is outside N-BK7|SCHOTT's range 0.3–2.5 µm", index,
              'S 2', 1)
set('WL W 1', 0.5)
change_surf('S 3', 'QCON')
set('EP2 S 3', 1e308)
check.refused(whole.state, 'get_scene: cannot draw S 3, its sag is not a finite number', get_scene, {sym = 'rot'})

-- A refusal is placed at the line that made the call, also for a command whose
-- Lua wrapper calls its native.
local here = debug.getinfo(1, 'S').short_src
for _, case in ipairs({
    {function() set_cores(1.5) end, 'set_cores: argument 1'},
    {function() vary('THI S 2', 0.5) end, 'vary: argument 2'},
}) do
    local line = debug.getinfo(case[1], 'S').linedefined
    local ok, e = pcall(case[1])
    assert(not ok and e:find(here .. ':' .. line .. ': ' .. case[2], 1, true) == 1, e)
end
print('refusals: ok')
