-- Counts and positions written as floats: a float with an exact integer value
-- is that integer for every integer argument, as for Lua's own library;
-- one with a fractional part, NaN, an infinity or one beyond the integers is
-- refused. A negative evaluation limit or population is refused, not taken
-- as "unlimited".
assert(string.rep('a', 1e1) == 'aaaaaaaaaa')

-- The evaluation limit the run keeps to, counted by the cost (Rosenbrock's
-- valley from (-1.2, 1): far more evaluations than these limits).
local calls = 0
local s = Solver.new('LD_MMA')
s:set_verbose(false)
s:set_cost(function(x, g)
    calls = calls + 1
    local a, b = x[1][1], x[2][1]
    g:set(1, 1, -400 * a * (b - a * a) - 2 * (1 - a))
    g:set(2, 1, 200 * (b - a * a))
    return 100 * (b - a * a) ^ 2 + (1 - a) ^ 2
end)
local X = Matrix.new({{-1.2}, {1}})
local function runs(f)
    X:set(1, 1, -1.2)
    X:set(2, 1, 1)
    calls = 0
    f()
    return calls
end
-- A run evaluates its start and its result beyond the limit: the same
-- number of extra evaluations for every limit.
local extra
for _, case in ipairs({{1e1, 10}, {2^3, 8}, {3.0, 3}}) do
    s:set_max_eval(case[1])
    local n = runs(function() s:solve(X) end)
    extra = extra or n - case[2]
    assert(n - case[2] == extra and extra >= 0 and extra <= 2, case[1] .. ': ' .. n .. ' evaluations')
end
local n = runs(function() s(X, 2^2) end)
assert(n == 4 + extra, 's(X, 2^2): ' .. n)
s:set_pop(1e4)
s:set_pop(0.0)

local refusals = {}
local function refused(label, f, ...)
    local ok, e = pcall(f, ...)
    assert(not ok, label .. ' accepted')
    refusals[#refusals + 1] = label .. ': ' .. tostring(e):gsub('^[^:]*:%d+: ', '')
end
for _, v in ipairs({-1, -1.0, -2^63}) do refused('set_max_eval ' .. v, s.set_max_eval, s, v) end
refused('set_pop -1', s.set_pop, s, -1)
refused('call -1', s, X, -1)
for _, v in ipairs({{'2.5', 2.5}, {'nan', 0 / 0}, {'inf', math.huge}, {'-inf', -math.huge}, {'2^63', 2^63},
                    {'1e300', 1e300}}) do
    refused('set_max_eval ' .. v[1], s.set_max_eval, s, v[2])
end
refused('set_max_eval string', s.set_max_eval, s, '10')
-- The refused limits left the last one: 4 evaluations.
n = runs(function() s:solve(X) end)
assert(n == 4 + extra, 'after the refusals: ' .. n)
for _, r in ipairs(refusals) do print(r) end

-- Commands of the model: positions and counts as floats.
set_zooms(2.0)
assert(num_zooms() == 2)
ins_wl(2.0, 0.6)
assert(num_of('W') == 2 and get('WL W 2') == 0.6)
set_pwl(2.0)
set_cores(2.0)
assert(get_cores() == 2)
local ok, e = pcall(set_zooms, 1.5)
print('set_zooms 1.5', ok, (tostring(e):gsub('^[^:]*:%d+: ', '')))

-- Option and description tables: every count, index and size under a key
-- follows the same rule (2.0 is 2; 2.5, NaN, a string or a boolean refused).
local check = runfile('case_helpers')
local singlet = runfile('singlet')
blank()
singlet.build()
ins_wl(2, 0.6)
ins_wl(3, 0.7)
ins_fld(2, {y = 5})
ins_fld(3, {y = 10})
set_zooms(2)
assert(spot_data({grid = 20.0}).rays == spot_data({grid = 20}).rays)
assert(spot_data({grid = 20}).rays ~= spot_data().rays)
set_cost_params({grid = 8.0})
assert(get_cost_params().grid == 8 and math.type(get_cost_params().grid) == 'integer')
set_cost_params()
-- The ray a table names, traced and read at the image.
local function at_image(ray)
    trace_ray(ray, {0, 1}, true)
    return table.concat({ray_pos({}, 'S 4')}, ' ')
end
assert(at_image({f = 6 / 2, w = 1}) == at_image({f = 3, w = 1}))
assert(at_image({f = 3, w = 1}) ~= at_image({f = 1, w = 1}))
assert(at_image({f = 2, w = 3.0}) == at_image({f = 2, w = 3}))
assert(at_image({f = 2, w = 3}) ~= at_image({f = 2}))
assert(at_image({f = 2, z = 2.0}) == at_image({f = 2, z = 2}))
add_ray({pos = {0, 1}, z = 2.0, w = 2.0})
assert(num_of_user_rays(2, 2) == 1 and num_of_user_rays(1, 1) == 0)
for _, case in ipairs({
    {'the key f must be an integer, got 2.5', {f = 2.5}},
    {"the key f must be an integer, got '3'", {f = '3'}},
    {'the key w must be an integer, got nan', {w = 0 / 0}},
    {'the key z must be an integer, got inf', {z = math.huge}},
    {'the key r must be an integer, got 1.5', {r = 1.5}},
}) do
    check.fails('trace_ray: ' .. case[1] .. '; use trace_ray(ray, position, surf_id) or '
                .. 'trace_ray(ray, position, object_space)', trace_ray, case[2], {0, 1}, true)
end
check.fails('add_ray: the key w must be an integer, got false; use add_ray(node)', add_ray, {pos = {0, 1}, w = false})
check.fails('spot_data: the key grid must be an integer, got true; use spot_data() or spot_data(options)', spot_data,
            {grid = true})
check.fails('set_cost_params: the key grid must be an integer, got 8.5; use set_cost_params() or '
            .. 'set_cost_params(params)', set_cost_params, {grid = 8.5})
check.fails('get_scene: the key fan must be an integer, got 1.5; use get_scene(options)', get_scene, {fan = 1.5})
assert(num_of_user_rays(2, 2) == 1 and get_cost_params().grid == 6)
print('option tables: ok')
