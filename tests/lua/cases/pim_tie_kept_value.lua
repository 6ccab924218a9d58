-- Where a thickness tied to the paraxial image has no image distance to
-- follow, it keeps its own value: what the tie keeps is part of the model, so
-- that undo, a run and a fresh replay of the same commands agree. A new tie
-- where there is no image distance starts from the thickness's own value
-- (never from one an earlier tie left behind), an untie updates the reference
-- rays (ref_status no longer speaks of the tie), and a run that ends at its
-- start leaves the tied thickness where it was, whatever its trials did.
local whole = runfile('system_state')
runfile('cooke_triplet')
qv___set_numeric_precision(17)
local kept = 'the image distance is kept'

-- Tie and untie where there is an image distance (THI S 7 moves to it), then
-- field heights with the object at infinity (none) and a new tie, with and without an unrelated
-- change and its undo between: the same state before the new tie, the same
-- after it.
local function new_tie(between)
    pim_reaction(true, 1)
    pim_reaction(false, 1)
    local status = qv___ref_status()
    assert(not status:find(kept, 1, true))
    if between then between() end
    set('FTYP F 1', 'HEIGHT')
    local before = whole.state()
    local own = get('THI S 7')
    pim_reaction(true, 1)
    assert(qv___ref_status():find(kept, 1, true))
    assert(get('THI S 7') == own, string.format('the new tie moved THI S 7 from %.17g to %.17g', own, get('THI S 7')))
    local after = whole.state()
    -- Untied again, the status no longer speaks of the tie, as after an
    -- unrelated change and its undo.
    pim_reaction(false, 1)
    local untied = qv___ref_status()
    assert(not untied:find(kept, 1, true), 'ref_status still speaks of the tie after the untie')
    set('THI S 2', 3)
    undo()
    assert(qv___ref_status() == untied)
    for _ = 1, 5 do undo() end
    return before, after
end
local start = whole.state()
local before, after = new_tie()
whole.same(start, 'the commands undone')
local before2, after2 = new_tie(function()
    set('THI S 2', 3)
    undo()
end)
assert(before == before2, 'the states before the new tie differ')
assert(after == after2, 'the states after the new tie differ')

-- A run whose trials find an image distance and whose start has none: field
-- heights, the object 24000 mm away, just beyond where the object counts as
-- at infinity (for an EPD of 10 at 23730 mm) and heights find no chief ray;
-- the trials nearer find one. It ends at its start, and the tied thickness
-- is where it was.
pim_reaction(true)
set('FTYP F 1', 'HEIGHT')
set('THI S 1', 24000)
assert(qv___ref_status():find(kept, 1, true))
vary('THI S 1')
local tied = whole.state()
local trials = {}
local s = Solver.new()
s:set_verbose(false)
s:set_cost(function()
    trials[#trials + 1] = get('THI S 7')
    return 0.05 * math.abs(get('THI S 1') / 750 - 32)
end)
s(4)
assert(get('THI S 1') == 24000)
local moved = false
for _, t in ipairs(trials) do moved = moved or t ~= trials[1] end
assert(moved, 'no trial moved the tied thickness')
whole.same(tied, 'the run that ended at its start')
print('pim tie kept value: ok')
