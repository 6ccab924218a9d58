-- The Solver in matrix mode: gradient-based runs on a one-column Matrix, with
-- optima derived by hand.
local function show(label, X, cost)
    local parts = {}
    for i = 1, X:size() do parts[#parts + 1] = string.format('%.5f', X:get(i, 1)) end
    print(label, table.concat(parts, ' '), string.format('cost %.6f', cost))
end
local function try(label, f, ...)
    local ok, e = pcall(f, ...)
    print(label, ok and 'ok' or (tostring(e):match('^[^\n]*')))
end

-- f = (x1 - 1)^2 + 2 (x2 + 3)^2 + 3 (x3 - 0.5)^2: the gradient vanishes at (1, -3, 0.5), f = 0.
local function bowl(x, g)
    local a, b, c = x:get(1, 1), x:get(2, 1), x:get(3, 1)
    g:set(1, 1, 2 * (a - 1)); g:set(2, 1, 4 * (b + 3)); g:set(3, 1, 6 * (c - 0.5))
    return (a - 1)^2 + 2 * (b + 3)^2 + 3 * (c - 0.5)^2
end
-- x1^2 + x2^2 under x1 + x2 >= 1: by symmetry and the Lagrange condition
-- 2 x = lambda (1, 1), the optimum is (0.5, 0.5) with f = 0.5.
local function round(x, g)
    g:set(1, 1, 2 * x:get(1, 1)); g:set(2, 1, 2 * x:get(2, 1))
    return x:get(1, 1)^2 + x:get(2, 1)^2
end
local function above_line(x, g)
    g:set(1, 1, -1); g:set(2, 1, -1)
    return 1 - x:get(1, 1) - x:get(2, 1)
end
for _, algo in ipairs({'LD_MMA', 'ld_ccsaq'}) do
    local s = Solver.new(algo)
    s:set_verbose(false)
    s:set_cost(bowl)
    -- The dual algorithm is NLopt's MMA whatever number is given.
    s:set_param('DUAL_ALGORITHM', 23)
    s:set_param('dual_ftol_rel', 1e-10)
    local X = Matrix.new({{0}, {0}, {0}})
    local c = s:solve(X)
    show(algo .. ' free', X, c)
    print('cost() is the last cost', s:cost() == c, c == bowl(X, Matrix.new(3, 1)))
    local t = Solver.new(algo)
    t:set_verbose(false)
    t:set_cost(round, 'round')
    t:add_ineq(above_line, 'line', 1e-9)
    local Y = Matrix.new({{3}, {-1}})
    local cost = t(Y)
    show(algo .. ' on the line', Y, cost)
    assert(cost == round(Y, Matrix.new(2, 1)) and cost == t:cost(), 'the cost of the result')
    assert(above_line(Y, Matrix.new(2, 1)) <= 1e-9, 'the constraint holds')
end
-- min x1 + x2 on the circle x1^2 + x2^2 = 2: gradient (1, 1) = mu (2 x1, 2 x2)
-- gives x1 = x2 = -1 at the minimum, f = -2 (AUGLAG over MMA takes equalities).
local a = Solver.new('AUGLAG')
a:set_local_solver('LD_MMA')
a:set_verbose(false)
a:set_cost(function(x, g) g:set(1, 1, 1); g:set(2, 1, 1); return x:get(1, 1) + x:get(2, 1) end)
a:add_eq(function(x, g)
    g:set(1, 1, 2 * x:get(1, 1)); g:set(2, 1, 2 * x:get(2, 1))
    return x:get(1, 1)^2 + x:get(2, 1)^2 - 2
end, 1e-8)
a:set_rel_tol(1e-12)
local Z = Matrix.new({{0.5}, {-1.2}})
local on_circle = a:solve(Z)
show('AUGLAG on the circle', Z, on_circle)
assert(on_circle == Z:get(1, 1) + Z:get(2, 1), 'the cost of the result')
assert(math.abs(Z:get(1, 1) ^ 2 + Z:get(2, 1) ^ 2 - 2) <= 1e-8, 'the constraint holds')

-- The call forms: a count stays the evaluation limit of later runs.
local s = Solver.new('LD_MMA')
s:set_verbose(false)
local calls = 0
s:set_cost(function(x, g) calls = calls + 1; return bowl(x, g) end)
local X = Matrix.new({{0}, {0}, {0}})
s(X, 4)
print('four evaluations and the start', calls)
calls = 0
s:solve(Matrix.new({{0}, {0}, {0}}))
print('the limit stays', calls)
calls = 0
local start = Matrix.new({{0}, {0}, {0}})
print('count 0 evaluates the start only', s(start, 0), calls, start:get(1, 1))
-- A 1 x 3 matrix gives its first number and becomes 1 x 1.
local q = Solver.new('LD_MMA')
q:set_verbose(false)
q:set_cost(function(x, g) local v = x:get(1, 1); g:set(1, 1, 2 * (v - 2)); return (v - 2)^2 end)
local W = Matrix.new({{7, 8, 9}})
q(W)
print('1 x 3', W:size(), string.format('%.5f', W:get(1, 1)))

-- What the Lua functions see: a 3 x 1 point and a 3 x 1 gradient of zeros;
-- a gradient left alone is zero, so MMA stays at the start.
local seen
local still = Solver.new('LD_MMA')
still:set_verbose(false)
still:set_cost(function(x, g)
    if not seen then
        seen = {x:size()}
        seen[3], seen[4] = g:size()
        seen[5] = g:get(1, 1) == 0 and g:get(2, 1) == 0 and g:get(3, 1) == 0
        kept_point, kept_gradient = x, g
    end
    return 1
end)
local S = Matrix.new({{4}, {5}, {6}})
still(S)
print('point and gradient', seen[1], seen[2], seen[3], seen[4], seen[5])
print('stays at the start', S:get(1, 1), S:get(2, 1), S:get(3, 1))
-- The matrices a function kept have no effect later.
kept_point:set(1, 1, 100); kept_gradient:set(1, 1, 100)
local again = Matrix.new({{4}, {5}, {6}})
still(again)
print('kept matrices change nothing', again:get(1, 1))

-- An error while NLopt iterates ends the run, which reports the error's own
-- text; solve returns with the point reached and its cost.
local late = Solver.new('LD_MMA')
late:set_verbose(false)
local n = 0
late:set_cost(function(x, g)
    n = n + 1
    if n == 3 then error('late trouble', 0) end
    return bowl(x, g)
end)
local L = Matrix.new({{0}, {0}, {0}})
local late_cost = late:solve(L)
print('returns', late_cost, n, late_cost == bowl(L, Matrix.new(3, 1)))
-- And a NaN from the fourth evaluation on: the point NLopt returns cannot be
-- evaluated, the start is kept with its cost.
local nan = Solver.new('LD_CCSAQ')
nan:set_verbose(false)
n = 0
nan:set_cost(function(x, g) n = n + 1; if n >= 4 then return 0 / 0 end return bowl(x, g) end)
print('evaluations until the NaN', nan:solve(Matrix.new({{0}, {0}, {0}})), n)

-- The verbose report of a short run.
local v = Solver.new('LD_MMA')
v:set_cost(bowl, 'bowl')
v:add_ineq(function(x, g) g:set(1, 1, 1); return x:get(1, 1) - 0.5 end, 'x1', 0)
v(Matrix.new({{0}, {0}, {0}}), 3)
