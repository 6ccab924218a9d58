-- A running Solver refuses to be changed or restarted by its own functions;
-- Solvers are collected safely whatever holds them.
local function first_line(e) return (tostring(e):match('^[^\n]*')) end
local function bowl(x, g)
    local v = x:get(1, 1)
    g:set(1, 1, 2 * (v - 2))
    return (v - 2)^2
end

-- At the start point the refusal leaves solve as an error.
local s = Solver.new('LD_MMA')
s:set_verbose(false)
for _, call in ipairs({
    function() s:set_cost(bowl) end,
    function() s:add_ineq(bowl, 0) end,
    function() s:add_eq(bowl, 'e', 0) end,
    function() s:solve(Matrix.new({{1}})) end,
    function() s(Matrix.new({{1}}), 5) end,
    function() s:set_max_eval(5) end,
    function() s:set_verbose(true) end,
}) do
    s:set_cost(function(x, g) call(); return bowl(x, g) end)
    print(first_line(select(2, pcall(s.solve, s, Matrix.new({{0}})))))
end

-- While NLopt iterates the refusal ends the run, which reports it.
local t = Solver.new('LD_MMA')
t:set_verbose(false)
local n = 0
t:set_cost(function(x, g)
    n = n + 1
    if n == 3 then t:set_cost(bowl) end
    return bowl(x, g)
end)
local X = Matrix.new({{0}})
print('returns', t:solve(X), n)
-- The Solver works again afterwards, and cost() may be read during a run.
local costs = {}
t:set_cost(function(x, g) costs[#costs + 1] = t:cost(); return bowl(x, g) end)
local again = t:solve(X)
print('free again', string.format('%.5f', X:get(1, 1)), costs[1], #costs > 2, again == (X:get(1, 1) - 2) ^ 2)

-- Another Solver may run inside a cost.
local outer = Solver.new('LD_CCSAQ')
outer:set_verbose(false)
outer:set_cost(function(x, g)
    local inner = Solver.new('LD_MMA')
    inner:set_verbose(false)
    inner:set_cost(bowl)
    local Y = Matrix.new({{10}})
    inner:solve(Y)
    local v = x:get(1, 1) - Y:get(1, 1)
    g:set(1, 1, 2 * v)
    return v * v
end)
local Z = Matrix.new({{0}})
outer:solve(Z)
print('nested', string.format('%.4f', Z:get(1, 1)))

-- Inside a coroutine the functions run on the coroutine's thread.
local co = coroutine.wrap(function()
    local c = Solver.new('LD_MMA')
    c:set_verbose(false)
    local thread_seen
    c:set_cost(function(x, g)
        thread_seen = select(2, coroutine.running()) == false
        return bowl(x, g)
    end)
    local W = Matrix.new({{0}})
    c:solve(W)
    coroutine.yield(thread_seen, string.format('%.5f', W:get(1, 1)))
    -- A yield inside a cost cannot cross the run.
    c:set_cost(function(x, g) coroutine.yield(1) return 0 end)
    return first_line(select(2, pcall(c.solve, c, Matrix.new({{0}}))))
end)
print('coroutine', co())
print('yield inside a cost', co())

-- A Solver held only by its own cost's closure, one dropped during its own
-- run, and one held by a closure that is dropped: all collected.
do
    local own = Solver.new('LD_MMA')
    own:set_cost(function(x, g) return own:cost() end)
end
Dropped = Solver.new('LD_MMA')
Dropped:set_verbose(false)
Dropped:set_cost(function(x, g)
    Dropped = nil
    collectgarbage()
    return bowl(x, g)
end)
local D = Matrix.new({{0}})
print('dropped during its run', pcall(Dropped.solve, Dropped, D), string.format('%.5f', D:get(1, 1)))
local holder = (function()
    local h = Solver.new('LD_CCSAQ')
    h:set_cost(bowl)
    return function() return h end
end)()
holder = nil
collectgarbage()
collectgarbage()
print('collected')

-- Solvers whose own functions refer to them, in both modes, run or not, and
-- the functions a Solver no longer uses (a replaced cost, a refused
-- constraint): the collector sees them and collects each.
local weak = setmetatable({}, {__mode = 'v'})
local n = 0
for i = 1, 40 do
    local own = Solver.new(i % 2 == 0 and 'LD_MMA' or 'LN_COBYLA')
    own:set_verbose(false)
    local replaced = function() return own:cost() end
    own:set_cost(replaced)
    own:set_cost(function(x, g) return 0 * own:cost() + (x and bowl(x, g) or 0) end)
    local refused = function() return own:cost() end
    pcall(own.add_ineq, own, refused, -1)
    own:add_ineq(function() return own:cost() * 0 - 1 end, 0)
    if i % 4 == 0 then own:solve(Matrix.new({{0}})) end
    weak[n + 1], weak[n + 2], weak[n + 3] = own, replaced, refused
    n = n + 3
end
collectgarbage()
collectgarbage()
print('self-referring Solvers collected', next(weak) == nil)
