-- A design-mode run as one undo step: undo and redo restore every variable
-- exactly, the evaluation-only call, recording paused, recording commands
-- inside the cost, the refusals and a run that fails, on the thick singlet
-- with three variables and a Lua cost whose optimum is known: front
-- curvature 0.01, rear curvature -0.02, back distance 70.
local check = runfile('case_helpers')
local near = check.near
local lens = runfile('thick_singlet')
lens.build()

local function values() return {get('CUY S 2'), get('CUY S 3'), get('THI S 3')} end
local function same(a, b) return a[1] == b[1] and a[2] == b[2] and a[3] == b[3] end
local evaluations = 0
local function bowl()
    evaluations = evaluations + 1
    return 1e6 * (get('CUY S 2') - 0.01) ^ 2 + 1e6 * (get('CUY S 3') + 0.02) ^ 2 + (get('THI S 3') - 70) ^ 2
end
local function solver(cost)
    local s = Solver.new()
    s:set_verbose(false)
    if cost then s:set_cost(cost) end
    return s
end

-- No variables: refused, nothing recorded.
local pushed, ok, e = check.recorded(function() return solver():solve() end)
print('no variables', ok, e, pushed)

vary('CUY S 2')
vary('CUY S 3')
vary('THI S 3')
local x0 = values()

-- A fresh Solver's cost is 0; after a run it is the run's last cost.
local s = solver(bowl)
print('fresh cost', s:cost())
local r = s:solve()
local x1 = values()
print('the cost of the design', r == bowl())
near(x1[1], 0.01, 1e-5, 'front curvature')
near(x1[2], -0.02, 1e-5, 'rear curvature')
near(x1[3], 70, 1e-2, 'back distance')
print('cost after the run', r == s:cost(), r < 1e-3)

-- Undo and redo restore each value exactly.
undo()
print('undo', same(values(), x0))
redo()
print('redo', same(values(), x1))
-- The record puts the system back whole, whatever happened between: with
-- recording paused, the front curvature frozen and varied again.
pause_undo()
freeze('CUY S 2')
vary('CUY S 2')
unpause_undo()
undo()
print('undo after reordering', same(values(), x0))
redo()
print('redo after reordering', same(values(), x1))
undo()

-- The evaluation-only call: the start point once, nothing written or
-- recorded, and the limit 0 stays for later runs.
evaluations = 0
pushed, ok = check.recorded(s, 0)
print('s(0)', ok, pushed, same(values(), x0), evaluations)
pushed, ok = check.recorded(s.solve, s)
print('solve after s(0)', ok, pushed, same(values(), x0), evaluations)
-- A count stays the limit of later runs. The initial-step search adds the
-- same evaluations to every run from the same start, so the counts of runs
-- of 5 and of 50 differ by 45.
local function counted(f)
    evaluations = 0
    f()
    local n = evaluations
    undo()
    return n
end
local n5 = counted(function() s(5) end)
local n50 = counted(function() s(50) end)
local later = counted(function() s:solve() end)
print('counts', n50 - n5, later == n50, same(values(), x0))

-- Recording paused: the run changes the design and records nothing.
pause_undo()
solver(bowl):solve()
print('paused run', not same(values(), x0))
set('CUY S 2', x0[1])
set('CUY S 3', x0[2])
set('THI S 3', x0[3])
unpause_undo()

-- Recording commands inside the cost leave the one record of the run: one
-- undo puts the variables back, the next one takes back the command before
-- the run.
set('THI S 1', 120)
solver(function()
    set('WT W 1', get('WT W 1'))
    vary('CUY S 2')
    return bowl()
end):solve()
undo()
print('one record', same(values(), x0), get('THI S 1'))
undo()
print('the command before', get('THI S 1'))

-- A cost that fails at the start point: its error reaches the caller, the
-- design keeps its start and nothing is recorded.
local failing = solver(function() error('no cost here', 0) end)
pushed, ok, e = check.recorded(failing.solve, failing)
print('fails at the start', ok, pushed, same(values(), x0), e:match('^[^\n]*'))
-- One that fails once during the search: the run reports it and ends
-- normally; the design holds the run's point, whose cost solve returns, and
-- the run is one undo step.
evaluations = 0
local late = solver(function()
    if evaluations == 40 then
        evaluations = 41
        error('late trouble', 0)
    end
    return bowl()
end)
pushed, ok, r = check.recorded(late.solve, late)
print('fails late', ok, pushed, not same(values(), x0), r == bowl() and r == late:cost())
undo()
print('undo after a late failure', same(values(), x0))
-- One that fails from then on cannot be evaluated at the run's point: the
-- start is kept, with its cost, a run that changed nothing (no record).
evaluations = 0
local broken = solver(function()
    if evaluations >= 40 then error('lasting trouble', 0) end
    return bowl()
end)
pushed, ok, r = check.recorded(broken.solve, broken)
evaluations = 0
print('fails from then on', ok, pushed, same(values(), x0), r == bowl())

-- A trial point that is not finite is refused: the run reports it and the
-- design stays at its last finite point (here the start), a run that changed
-- nothing, which pushes no record. One variable: its initial step grows past
-- the largest number.
freeze('CUY S 3')
freeze('THI S 3')
set('CUY S 2', 1e300)
local huge = values()
local flat = solver(function() return 1 end)
pushed, ok = check.recorded(flat.solve, flat)
print('non-finite trial', ok, pushed, same(values(), huge))
set('CUY S 2', x0[1])
vary('CUY S 3')
vary('THI S 3')

-- AUGLAG's local algorithm decides the mode: a gradient-based one takes the
-- default cost out, a derivative-free one puts it back.
local a = Solver.new('AUGLAG')
a:set_verbose(false)
a:set_local_solver('LD_MMA')
check.fails('Start point needed for gradient based Solver!', a.solve, a)
print(select(2, pcall(a.solve, a, Matrix.new({{1}}))))
a:set_local_solver('LN_COBYLA')
r = a:solve()
print('default cost again', r == get_cost())
undo()
print('end', same(values(), x0))
