-- A design-mode run and the cost parameters across blank and its undo: the
-- memento rebuilds the variable registry in list order, and the run's record
-- must still put each value back into its own parameter; the cost parameters
-- come back with the rest of the system.
local lens = runfile('thick_singlet')
lens.build()

local function values() return {get('CUY S 2'), get('CUY S 3'), get('THI S 3')} end
local function same(a, b) return a[1] == b[1] and a[2] == b[2] and a[3] == b[3] end
local function bowl()
    return 1e6 * (get('CUY S 2') - 0.01) ^ 2 + 1e6 * (get('CUY S 3') + 0.02) ^ 2 + (get('THI S 3') - 70) ^ 2
end

-- Varied out of list order: the registry holds THI S 3, CUY S 3, CUY S 2.
vary('THI S 3')
vary('CUY S 3')
vary('CUY S 2')
local x0 = values()
set_cost_params({grid = 8, sym = 'ROT', wtxy = {2, 0.5}, lat_clr = false})
local function params()
    local p = get_cost_params()
    return string.format('%s %d %s %g %g %s', p.type, p.grid, p.sym, p.wtxy[1], p.wtxy[2], tostring(p.lat_clr))
end
local p0 = params()

local s = Solver.new()
s:set_verbose(false)
s:set_cost(bowl)
local cost = s:solve()
local x1 = values()
assert(not same(x0, x1), 'the run moved the design')
assert(cost == bowl() and cost == s:cost(), 'the cost returned is the design\'s')

blank()
print('after blank', get_cost_params().grid, get_cost_params().sym, num_of('S'))
undo()  -- blank
print('cost parameters back', params() == p0, params())
print('design back', same(values(), x1))
undo()  -- the run: each value into its own parameter
print('run undone', same(values(), x0))
redo()
print('run redone', same(values(), x1))
