-- What a run comes to, as a script sees it: solve() returns the cost of the
-- design it leaves, to the bit, then true when the run ended normally and
-- that design meets every constraint, or false and why not (no third value
-- on success). A run whose constraint is not met at NLopt's result leaves the
-- best trial that met them all, else its start; a best point comes back
-- whole, what a command of the run's functions changed after it undone.
local check = runfile('case_helpers')
local fails, recorded = check.fails, check.recorded

-- What solve returned, as one line: the cost against the design's, then the
-- outcome as Lua sees it (the number of values included).
local function said(...)
    local r = table.pack(...)
    return string.format('cost is the design\'s %s, %d values: %s %s', tostring(r[1] == get_cost()), r.n,
                         tostring(r[2]), tostring(r[3]))
end

-- 1. The best point evaluated before the first command of the cost comes
-- back whole. The triplet with its front curvature free; the cost's 8th
-- call sets THI S 3 to 9, which no later trial recovers from.
runfile('cooke_triplet')
vary('CUY S 2')
local c2, t3 = get('CUY S 2'), get('THI S 3')
local start_cost = get_cost()
local s = Solver.new()
s:set_verbose(false)
s:set_max_eval(30)
local n = 0
s:set_cost(function()
    n = n + 1
    if n == 8 then set('THI S 3', 9.0) end
    return get_cost()
end)
local pushed, ok, r, done, why = recorded(s.solve, s)
print('start kept', ok, r == start_cost, r == get_cost(), get('THI S 3') == t3, get('CUY S 2') == c2, done, why)
print('nothing recorded', not pushed)

-- The same from a front curvature 0.002 off: the best trial comes before the
-- 25th call, which sets THI S 3 to 9; the design left is that trial on the
-- triplet as it was, and the run is one undo step.
set('CUY S 2', c2 + 0.002)
local off = get_cost()
local best, at = math.huge, nil
s = Solver.new()
s:set_verbose(false)
s:set_max_eval(60)
n = 0
s:set_cost(function()
    n = n + 1
    if n == 25 then set('THI S 3', 9.0) end
    local c = get_cost()
    if n < 25 and c < best then best, at = c, get('CUY S 2') end
    return c
end)
r = s:solve()
print('best trial kept', r == best, r == get_cost(), get('CUY S 2') == at, get('THI S 3') == t3)
undo()
print('undo', get('CUY S 2') == c2 + 0.002, get('THI S 3') == t3, get_cost() == off)
redo()
print('redo', get('CUY S 2') == at, get('THI S 3') == t3, get_cost() == r)
freeze('CUY S 2')

-- 2. The achromat, its rear curvature free, held to EFL 100.
local lens = runfile('achromat')
local function achromat()
    lens.build()
    vary('CUY S 4')
end
local function efl_held(tol)
    local held = Solver.new()
    held:set_verbose(false)
    held:add_eq(function() return first_order().F2 - 100 end, 'EFL 100', tol)
    return held
end

-- At 1e-9 the run ends on a design that meets it (solver_outcome.err is
-- silent, the run succeeds), and that design is left.
achromat()
print('1e-9', said(efl_held(1e-9):solve()))
print('EFL met', math.abs(first_order().F2 - 100) <= 1e-9, get('CUY S 4') ~= -0.0012915)

-- At 0 no trial meets it: the run leaves its start, fails, and records nothing.
achromat()
start_cost = get_cost()
local exact = efl_held(0)
pushed, ok, r, done, why = recorded(exact.solve, exact)
print('0', ok, r == start_cost, r == get_cost(), get('CUY S 4') == -0.0012915, done, why)
print('nothing recorded', not pushed)

-- The call with a count says the same, and a limit that stops the run.
print('30 evaluations', said(efl_held(1e-9)(30)))
print('3 evaluations', said(efl_held(1e-9)(3)))
print('only the start', said(efl_held(1e-9)(0)))

-- A cost that is not a number once after the start: the run's failure,
-- with its text.
s = Solver.new()
s:set_verbose(false)
n = 0
s:set_cost(function()
    n = n + 1
    return n == 6 and 0 / 0 or get_cost()
end)
print('failed', said(s:solve()))

-- 3. Matrix mode adds the same values after the cost: the bowl (x - 2)^2
-- from 0, free, stopped at 2 evaluations, and under a constraint never met
-- (X gets the start back).
local function bowl(x, g)
    g:set(1, 1, 2 * (x:get(1, 1) - 2))
    return (x:get(1, 1) - 2) ^ 2
end
local function run(limit, constraint, name)
    local m = Solver.new('LD_MMA')
    m:set_verbose(false)
    m:set_cost(bowl)
    if constraint then m:add_ineq(constraint, name, 1e-9) end
    local X = Matrix.new({{0}})
    local out = table.pack(m(X, limit))
    return string.format('x %.6f, %d values: %s %s', X:get(1, 1), out.n, tostring(out[2]), tostring(out[3]))
end
print('matrix', run(200))
print('matrix, limit', run(2))
print('matrix, never', run(200, function() return 1 end, 'never'))

-- 4. More equality constraints than variables: refused with the cause, in
-- design mode and in matrix mode, nothing changed.
achromat()
vary('CUY S 2')
local three = efl_held(1e-9)
three:add_eq(function() return get('CUY S 2') - 0.02 end, 'front', 1e-9)
three:add_eq(function() return get('CUY S 4') + 0.001 end, 'rear', 1e-9)
local message = '3 equality constraints on 2 variables: at most as many as the variables!'
fails(message, three.solve, three)
print('refused, design mode', get('CUY S 4') == -0.0012915, not recorded(pcall, three.solve, three))
local auglag = Solver.new('AUGLAG')
auglag:set_local_solver('LD_MMA')
auglag:set_verbose(false)
auglag:set_cost(function(x, g) return 0 end)
for k = 1, 3 do auglag:add_eq(function(x, g) return x:get(1, 1) - k end, 1e-9) end
local X = Matrix.new({{1}, {2}})
fails(message, auglag.solve, auglag, X)
print('refused, matrix mode', X:get(1, 1), X:get(2, 1))
