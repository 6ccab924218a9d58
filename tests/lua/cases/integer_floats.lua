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
