-- Every refusal of the Solver and of the wrapping of its Lua functions.
local function try(label, f, ...)
    local ok, e = pcall(f, ...)
    print(label, ok and 'ok' or (tostring(e):match('^[^\n]*')))
end
local function zero(x, g) return 0 end
local g = Solver.new('LD_MMA')
local X = Matrix.new({{1}, {2}})

-- Construction and the local algorithm.
try('new NEWTON', Solver.new, 'NEWTON')
try('new ln_bobyqa', function() return Solver.new('ln_bobyqa'):solve(X) end)
try('call the type', function() return Solver() end)
try('local lower case', g.set_local_solver, g, 'ln_cobyla')
try('local upper case', g.set_local_solver, g, 'LN_COBYLA')
local late = Solver.new('AUGLAG')
late:add_ineq(zero, 0)
try('local after a constraint', late.set_local_solver, late, 'LD_MMA')
-- Only NLopt's local algorithms run under AUGLAG and G_MLSL_LDS; a refusal
-- leaves the Solver as it was.
local host = Solver.new('AUGLAG')
for _, name in ipairs({'GN_DIRECT_L', 'AUGLAG', 'G_MLSL_LDS', 'GN_CRS2_LM'}) do
    try('local ' .. name, host.set_local_solver, host, name)
end
try('still derivative-free', host.solve, host)
try('then a local one', host.set_local_solver, host, 'LD_MMA')
try('gradient-based now', host.solve, host)
local mlsl = Solver.new('G_MLSL_LDS')
try('MLSL local GN_ESCH', mlsl.set_local_solver, mlsl, 'GN_ESCH')

-- Modes and start points.
try('solve() gradient-based', g.solve, g)
try('solve(X) derivative-free', function() local s = Solver.new() return s:solve(X) end)
try('call(X) derivative-free', function() local s = Solver.new('LN_BOBYQA') return s(X) end)
try('global algorithm', function() local s = Solver.new('gn_direct_l') return s:solve() end)
try('design mode', function() local s = Solver.new() return s:solve() end)
try('no cost, verbose', g.solve, g, X)
g:set_verbose(false)
try('no cost, quiet', g.solve, g, X)
print('X unchanged', X:get(1, 1), X:get(2, 1))
g:set_cost(zero)
print('fresh cost', g:cost())
try('0 x 1', g.solve, g, Matrix.new(0, 1))
try('0 x 0', g.solve, g, Matrix.new({}))
try('3 x 0', g.solve, g, Matrix.new(3, 0))

-- Functions and names.
try('set_cost nil', g.set_cost, g, nil)
try('add_eq nil', g.add_eq, g, nil, 'circle', 0.0)
try('add_ineq nil', g.add_ineq, g, nil, 0.0)
try('add_ineq no tolerance', g.add_ineq, g, zero)
try('set_cost number', g.set_cost, g, 3)
try('set_cost table', g.set_cost, g, {})
try('set_cost name number', g.set_cost, g, zero, 5)
try('set_cost nothing', g.set_cost, g)
try('tolerance', g.add_ineq, g, zero, -1)
try('eq tolerance', g.add_eq, g, zero, 'e', -1e-300)

-- A kind of constraint the algorithm takes none of is refused where it is added.
local mma = Solver.new('LD_MMA')
mma:set_verbose(false)
mma:set_cost(zero)
try('MMA with an equality', mma.add_eq, mma, zero, 0)
local bobyqa = Solver.new('LN_BOBYQA')
try('BOBYQA with an equality', bobyqa.add_eq, bobyqa, function() return 0 end, 'e', 1e-6)
try('BOBYQA with an inequality', bobyqa.add_ineq, bobyqa, function() return 0 end, 1e-6)
try('MMA still without', mma.solve, mma, X)

-- The setters.
try('set_rel_tol', g.set_rel_tol, g, -1)
try('set_abs_tol', g.set_abs_tol, g, -1)
try('set_rel_tol inf', g.set_rel_tol, g, math.huge)
try('set_time_limit', g.set_time_limit, g, 0)
try('set_time_limit nan', g.set_time_limit, g, 0 / 0)
try('set_param', g.set_param, g, 'rho_init', 1)
try('set_param ok', g.set_param, g, 'Dual_Ftol_Rel', 1e-8)
try('set_max_eval 2.5', g.set_max_eval, g, 2.5)
try('set_pop string', g.set_pop, g, '4')
try('set_verbose number', g.set_verbose, g, 1)
try('call with a string', function() return g('x') end)
try('solve with a table', g.solve, g, {1, 2})
try('unknown method', function() return g:minimise() end)

-- What the Lua functions return.
local function run(f, name)
    local s = Solver.new('LD_MMA')
    s:set_verbose(false)
    if name then s:set_cost(f, name) else s:set_cost(f) end
    local ok, e = pcall(s.solve, s, Matrix.new({{1}, {2}, {3}}))
    return ok and ('ok ' .. tostring(e)) or tostring(e):match('^[^\n]*')
end
print('raises', run(function() error('bad', 0) end))
print('raises, named', run(function() error('bad', 0) end, 'spot'))
print('raises, empty name', run(function() error('bad', 0) end, ''))
print('raises a table', run(function() error({}) end))
print('returns nothing', run(function() end))
print('returns a string', run(function() return '1' end))
print('returns a boolean', run(function() return true end))
print('returns 3', run(function() return 3 end))
print('resizes the gradient', run(function(x, g) g:clone(Matrix.new({{1, 2, 3}})) return 1 end))
local shown = false
local callable = setmetatable({}, {__call = function(self, x, g)
    if not shown then print('callable', type(self), x:size(), g:size()) end
    shown = true
    return 0
end})
print('a callable table', run(callable))
local raising = Solver.new('LD_MMA')
raising:set_cost(function() error('bad', 0) end)
local traceback = select(2, pcall(raising.solve, raising, Matrix.new({{1}})))
print('with its traceback', traceback:match('^Error in user_cost: bad\nstack traceback:\n') ~= nil)
