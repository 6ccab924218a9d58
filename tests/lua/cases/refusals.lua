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
-- An operation as written, its refusal without the position of the line.
local function written(f)
    return function()
        local ok, e = pcall(f)
        if not ok then error((e:gsub('^[^:]*:%d+: ', '')), 0) end
    end
end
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
    case('Solver: argument 1 (count or X) must be an integer or a Matrix, got 1.5; use Solver(), '
         .. 'Solver(count), Solver(X) or Solver(X, count)', s, 1.5),
    case('Solver: expected (), (count), (X) or (X, count), got 3 arguments', s, 1, 2, 3),
    case('Solver:set_max_eval: expected (count), got 2 arguments', s.set_max_eval, s, 5, 6),
    -- matrices
    case('Matrix.new: expected (table) or (rows, cols), got no arguments', Matrix.new),
    case('Matrix:get: expected (i, j), got 1 argument', m.get, m, 1),
    case('Matrix +: operand 2 must be a Matrix or a number, got true; use Matrix + Matrix, '
         .. 'Matrix + number or number + Matrix', written(function() return m + true end)),
    case('Matrix *: operand 1 must be a Matrix or a number, got a table; use Matrix * Matrix, '
         .. 'Matrix * number or number * Matrix', written(function() return {} * m end)),
    case('Matrix:get: expected (i, j), got 3 arguments', m.get, m, 1, 1, 1),
    case('Matrix of -1 x 2 elements cannot be built, a size is below 0!', Matrix.new, -1, 2),
    case('Matrix of 0 x 0 elements has no centre for FFT!', math.dft, Matrix.new(0, 0)),
    case('Matrix of 1 x 0 elements has no centre for IFFT!', math.idft, Matrix.new(1, 0)),
    case('Matrix is empty, cannot decompose it!', m.svd, Matrix.new(0, 2)),
    -- the shell
    case('set_cores: argument 1 (count) must be an integer, got 1.5; use set_cores(count)', set_cores, 1.5),
    case('cd: argument 1 (folder) must be a string, got a table; use cd(folder)', cd, {}),
    case('list_all: expected (on), got no arguments', list_all),
    case('ls: argument 1 (pth) must be a string, got 5; use ls(pth)', ls, 5),
    case('cd: expected (folder), got 2 arguments', cd, '.', '..'),
    case('/no/such/folder : Folder not found!', cd, '/no/such/folder'),
    case('/no/such/folder : Folder not found!', ls, '/no/such/folder'),
    case('/no/such/folder : Folder not found!', add_path, '/no/such/folder'),
    case('./no_such_folder : Folder not found!', del_path, './no_such_folder'),
    case('no_such_folder : Folder not found!', cd, 'no_such_folder'),
    case('no_such_folder : Folder not found!', ls, 'no_such_folder'),
    -- a position inside an id is a whole decimal integer, named as typed
    case('THI S 2.5: Unqualified item position!', set, 'THI S 2.5', 9),
    case('THI S 2x: Unqualified item position!', set, 'THI S 2x', 9),
    case('THI S 2e0: Unqualified item position!', set, 'THI S 2e0', 9),
    case('Y F 2.9: Unqualified item position!', set, 'Y F 2.9', 1),
    case('THI S -1 : Position invalid!', set, 'THI S -1', 9),
    case('S 3.7: Unqualified item position!', del, 'S 3.7'),
    case(' F -9223372036854775808 : Insert position out of range!', ins_fld, math.mininteger),
    -- extra arguments, for commands of one form and for wrappers alike
    case('change_surf: expected (id, type), got 3 arguments', change_surf, 'S 2', 'CONIC', {cony = -1}),
    case('ins_myglass: expected (info, data), got 3 arguments', ins_myglass, {glass = 'X'}, {}, 'MYCAT'),
    case('vary: expected (id, pos), got 3 arguments', vary, 'THI S 3', 1, 2),
    case('blank: expected (), got 1 argument', blank, 'keep my lens'),
    case('list_zooms: expected (), got 1 argument', list_zooms, 1),
    case('get_stop: expected (zm_pos), got 2 arguments', get_stop, 1, nil),
    case('check_globals: expected (value), got 2 arguments', check_globals, true, 1),
    case('list_globals: expected (), got 1 argument', list_globals, 1),
    -- unknown keys and positions in the program's words
    case('Zoom position out of range!', copy_zoom, 1, 30),
    case('trace_ray: unrecognized key zz in the ray table; use trace_ray(ray, position, surf_id) or '
         .. 'trace_ray(ray, position, object_space)', trace_ray, {f = 1, zz = 1}, {0, 0}, true),
    case('Local position must provide X and Y position!', trace_ray, {f = 1}, {{0, 0}}, true),
    case('Local position must provide X and Y position!', trace_ray, {f = 1}, {{0}, {0.5}}, true),
    case('Scale Lens: unrecognized key zz!', scale_lens, 2, {zz = 1}),
    -- user rays, wavelengths, zoom positions and catalogues that do not exist
    case(' W 99 : Position out of range!', num_of_user_rays, 99, 99),
    case('Zoom position out of range!', num_of_user_rays, 1, 99),
    case(' W 99 : Position out of range!', del_ray, 50, 99, 99),
    case('User ray 50 : Position out of range, W 1 has 0 user rays at zoom position 1!', del_ray, 50, 1),
    case('Cannot remove glass catalog NOSUCH, no glass of it is loaded!', remove_glass_catalog, 'NOSUCH'),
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

-- undo and redo take no count: a refused one moves nowhere on the stack.
set('THI S 2', get('THI S 2') + 1)
set('THI S 2', get('THI S 2') + 1)
undo()
local before, listing = whole.state(), qv___get_undo_listing()
for _, f in ipairs({undo, redo}) do
    local ok, e = pcall(f, 3)
    assert(not ok and e:match(': expected %(%), got 1 argument$'), e)
    assert(whole.state() == before and qv___get_undo_listing() == listing)
end

-- A refusal is placed at the line that made the call, also for a command whose
-- Lua wrapper calls its native.
local here = debug.getinfo(1, 'S').short_src
for _, case in ipairs({
    {function() set_cores(1.5) end, 'set_cores: argument 1'},
    {function() vary('THI S 2', 0.5) end, 'vary: argument 2'},
    {function() vary('THI S 2', 1, 2) end, 'vary: expected (id, pos), got 3'},
}) do
    local line = debug.getinfo(case[1], 'S').linedefined
    local ok, e = pcall(case[1])
    assert(not ok and e:find(here .. ':' .. line .. ': ' .. case[2], 1, true) == 1, e)
end
print('refusals: ok')
