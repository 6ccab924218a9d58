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

return M
