-- Inside a design-mode run, which is one undo step, the undo stack's own
-- commands are refused with a message that says so; the run then records its
-- one step (or fails whole) and the records before it stay as they were. In
-- a matrix-mode run, which is no undo step, they work as at the prompt.
local check = runfile('case_helpers')
local whole = runfile('system_state')
runfile('cooke_triplet')
qv___set_numeric_precision(17)
vary('CUY S 2')
vary('CUY S 4')
set('THI S 1', 1e9)   -- record A
set('THI S 7', 42)    -- record C

local refusals = {
    undo = 'Cannot undo inside a design-mode Solver run: the run is one undo step!',
    redo = 'Cannot redo inside a design-mode Solver run: the run is one undo step!',
    pause_undo = 'Cannot pause undo inside a design-mode Solver run: the run is one undo step!',
    unpause_undo = 'Cannot unpause undo inside a design-mode Solver run: the run is one undo step!',
}
for _, name in ipairs({'undo', 'redo', 'pause_undo', 'unpause_undo'}) do
    local before = whole.state()
    local messages = {}
    local s = Solver.new()
    s:set_verbose(false)
    s:set_cost(function()
        local ok, err = pcall(_G[name])
        assert(not ok)
        messages[err] = true
        set('THI S 4', get('THI S 4') + 0.001)  -- and later commands record nothing of their own
        return get_cost()
    end)
    local pushed, ok, err = check.recorded(s, 6)
    assert(ok and pushed, name .. ': ' .. tostring(err))
    local refused = next(messages)
    assert(refused == refusals[name] and next(messages, refused) == nil, name .. ': ' .. tostring(refused))
    undo()
    whole.same(before, name .. ': the undo of the run')
    assert(get('THI S 7') == 42 and get('THI S 1') == 1e9, name .. ': the records before the run')
end
undo()
assert(get('THI S 7') ~= 42 and get('THI S 1') == 1e9, 'record C, then A, as they were')

-- Matrix mode: undo inside the cost takes back A, as typed at the prompt.
local m = Solver.new('LD_MMA')
m:set_verbose(false)
local undone = 0
m:set_cost(function(x, g)
    if undone == 0 then
        undo()
        undone = 1
    end
    g:set(1, 1, 2 * x:get(1, 1))
    return x:get(1, 1) ^ 2
end)
m(Matrix.new({{1}}), 3)
assert(get('THI S 1') == 1e10, 'matrix mode: undo works')
print('solver run undo refused: ok')
