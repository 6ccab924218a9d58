-- What a design-mode run says of itself: the report opens with what
-- happened (complete, stopped at the evaluation or the time limit, a
-- constraint not met, the start point kept), standard error says in either
-- mode when a run evaluated nothing because of a lasting limit of 0 or ended
-- at its time limit, and the progress bar follows the best cost for a
-- negative cost too. On the thick singlet with its two curvatures varied and
-- a cost of known optimum (0.01, -0.02).
runfile('thick_singlet').build()
vary('CUY S 2')
vary('CUY S 3')
local function bowl() return 1e6 * (get('CUY S 2') - 0.01) ^ 2 + 1e6 * (get('CUY S 3') + 0.02) ^ 2 end
local function solver(cost, verbose)
    local s = Solver.new()
    s:set_verbose(verbose)
    s:set_cost(cost)
    return s
end
local function section(name) print('== ' .. name) io.stderr:write('== ', name, '\n') end

section('evaluation limit')
solver(bowl, true)(5)
undo()
section('negative cost: the bar moves')
solver(function() return bowl() - 100 end, true)(5)
undo()
-- Constant functions, whose runs do not hang on the last bits of a cost.
section('a constraint never met')
local s = solver(function() return 1 end, true)
s:add_ineq(function() return 1 end, 'never', 0)
s:solve()
section('the start point kept')
solver(function() return 1 end, true):solve()
section('a lasting limit of 0, quiet')
s = solver(bowl, false)
s(0)
s:solve()
section('the time limit, quiet')
s = solver(bowl, false)
s:set_time_limit(1e-9)
s:solve()
print('done')
