-- A tie to the paraxial image moved: THI S 7 tied, a surface inserted before
-- the image, and the new last thickness tied, which takes the tie over. What
-- the reference rays keep (the image distance the update starts from) is part
-- of the state, and a design-mode run that fails puts it back with the rest of
-- the system: a run that raises in its evaluation run and one that keeps its
-- start point because its result gives no number.
local whole = runfile('system_state')
runfile('cooke_triplet')
qv___set_numeric_precision(17)
pim_reaction(true)
ins_surf('S 8', {rdy = 0, thi = 5})
local inside = qv___ref_status()
assert(inside:find('Error: no thickness before the image follows the paraxial image distance for zoom 1 (THI S 7 does, ' ..
                   'inside the lens), none is set.', 1, true))
pim_reaction(true)
assert(not is_reacting('THI S 7') and is_reacting('THI S 8'))
vary('CUY S 2')
local before = whole.state()

for _, failure in ipairs({{'raises', 4}, {'no number at the result', 25}}) do
    local calls = 0
    local s = Solver.new()
    s:set_verbose(false)
    s:set_cost(function()
        calls = calls + 1
        if calls > failure[2] then return 0 / 0 end
        return get_cost()
    end)
    pcall(s)
    whole.same(before, failure[1])
end
print('solver failed run ties: ok')
