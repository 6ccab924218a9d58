-- What the black-box Lua cases share. run_case.sh puts this file beside each
-- case; a case loads it with
--     local check = runfile('case_helpers')
-- Failures are raised at the caller's line.
local M = {}

-- The call must fail with exactly the expected message.
function M.fails(expected, f, ...)
    local ok, err = pcall(f, ...)
    if ok then error('no error, expected: ' .. expected, 2) end
    if err ~= expected then error('\n got: ' .. tostring(err) .. '\nwant: ' .. expected, 2) end
end

-- An undo check over the case's view of the state: the returned function runs
-- the command, then undo must give the state before back and redo the state
-- after. It returns true when the command changed something.
function M.undo_check(state)
    return function(f, ...)
        local before = state()
        f(...)
        local after = state()
        undo()
        if state() ~= before then
            error('undo did not restore the state:\n' .. state() .. '\n---\n' .. before, 2)
        end
        redo()
        if state() ~= after then error('redo did not restore the state', 2) end
        return before ~= after
    end
end

-- Whether the command pushes an undo record, then the results of pcall(f, ...).
-- The command runs with a marker record (a change of the weight of W 1) undone:
-- a new record drops the marker's redo, whether the stack is full or not.
function M.recorded(f, ...)
    set('WT W 1', get('WT W 1') + 1)
    undo()
    local r = table.pack(pcall(f, ...))
    local dropped = not pcall(redo)
    if not dropped then undo() end
    return dropped, table.unpack(r, 1, r.n)
end

-- The command is refused with exactly the expected message, records nothing
-- and leaves state() as it was.
function M.refused(state, expected, f, ...)
    local before = state()
    local pushed, ok, err = M.recorded(f, ...)
    if ok then error('no error, expected: ' .. expected, 2) end
    if err ~= expected then error('\n got: ' .. tostring(err) .. '\nwant: ' .. expected, 2) end
    if pushed then error('a refused command pushed a record', 2) end
    if state() ~= before then error('a refused command changed the state', 2) end
end

-- The command succeeds, records nothing and leaves state() as it was: a
-- command that would leave the system as it is.
function M.unrecorded(state, f, ...)
    local before = state()
    local pushed, ok, err = M.recorded(f, ...)
    if not ok then error(err, 2) end
    if pushed then error('a command that changes nothing pushed a record', 2) end
    if state() ~= before then error('a command that changes nothing changed the state', 2) end
end

-- The number lies within tol of the expected value (NaN never does).
function M.near(got, want, tol, what)
    if not (math.abs(got - want) <= tol) then
        error(string.format('%s: got %.17g, want %.17g', what or 'value', got, want), 2)
    end
end

-- A quiet Solver of the algorithm (default LN_COBYLA), with the Lua cost
-- when one is given (else the built-in one).
function M.quiet_solver(algorithm, cost)
    local s = Solver.new(algorithm)
    s:set_verbose(false)
    if cost then s:set_cost(cost) end
    return s
end

return M
