-- What the system derives (a thickness tied to the paraxial image, the
-- surface frames and automatic apertures, the reference-ray diagnostics) is
-- a function of the system alone, and undo puts back the whole state the
-- command found, the stop among it:
--   - a tied thickness where the state undone to has no paraxial image
--     distance keeps the value that state kept;
--   - copy_zoom onto a position where a thickness reacts derives the frames
--     from the reacting value, not from the copied one;
--   - a film layer's change reaches what is traced through the film;
--   - ref_status lists each diagnostic once, whatever came before;
--   - the stop on the image or the object of three surfaces comes back there
--     after del and undo.
local whole = runfile('system_state')
qv___set_numeric_precision(17)

-- A change that rebuilds everything derived and changes nothing else.
local function rebuild() set('WT W 1', get('WT W 1')) end
-- The state now is the one a rebuild gives.
local function derived_from_system(what)
    local now = whole.state()
    rebuild()
    whole.same(now, what .. ': a rebuild')
end

-- ==== A tied thickness with no paraxial image distance ====
set('THI S 1', 1e10)
set('THI S 2', 10)
ins_surf('S 3', {rdy = 20, thi = 5, glass = 'N-BK7|SCHOTT'})
pim_reaction(true)
set('RDY S 1', 1)   -- the chief ray cannot leave the object: no image distance
set('CUY S 3', 0.06) -- the tied THI S 3 keeps its value
local kept = get('THI S 3')
local before = whole.state()
set('RDY S 1', 0)   -- an image distance again: THI S 3 follows it
assert(get('THI S 3') ~= kept)
undo()
assert(get('THI S 3') == kept, string.format('%.17g', get('THI S 3')))
whole.same(before, 'tied thickness after undo')
redo()
undo()
whole.same(before, 'tied thickness after redo and undo')

-- ==== Each diagnostic once ====
local function diagnostics()
    local s = qv___ref_status()
    return s:sub(s:find('Diagnostic errors:', 1, true), -1)
end
local once = diagnostics()
assert(select(2, once:gsub('no paraxial image distance', '')) == 1, once)
for _, step in ipairs({
    {'iterate_all_chiefs', function() iterate_all_chiefs(true) end},
    {'iterate_marginals', function() iterate_marginals(false) end},
    {'undo of blank', function() blank() undo() end},
    {'undo of scale_lens', function() scale_lens(2) undo() end},
}) do
    step[2]()
    assert(diagnostics() == once, step[1] .. ':\n' .. diagnostics())
end
whole.same(before, 'after the switches and undos')

-- ==== copy_zoom onto a reacting position ====
blank()
set_zooms(2)
set('THI S 1', 1)
zoom('THI S 1')
zoom('THI S 2')
set('THI S 2', 0.001, 2)
set_reaction('THI S 2', 'THI S 1', 0.5, 1, 1, 1)
copy_zoom(2, 1)   -- THI S 2 at 1 follows THI S 1: 1.5
assert(get('THI S 2', 1) == 1.5)
derived_from_system('copy_zoom')
local aperture = get('AUT_APE S 3', 1)
set_reaction('THI S 1', 'THI S 3', 1, 1, 2, 1)
undo()
assert(get('AUT_APE S 3', 1) == aperture, string.format('%.17g vs %.17g', get('AUT_APE S 3', 1), aperture))

-- ==== A film layer's thickness ====
blank()
local singlet = runfile('singlet')
singlet.build()
add_film({film = 'AR', layers = {{'N-BK7|SCHOTT', 1e5}}})
set('FLM S 3', 'AR')
pim_reaction(true)
local thin = whole.state()
set('THI AR L 1', 3e6)   -- 3 mm of glass behind the lens
assert(whole.state() ~= thin)
derived_from_system('film layer')
local thick = whole.state()
assert(whole.exact('film layer', set, 'THI AR L 1', 1e5) == thin)
whole.same(thick, 'film layer undone')

-- ==== The stop after del and undo ====
blank()
for _, case in ipairs({{3, 'the image'}, {1, 'the object'}}) do
    set_stop(case[1])
    whole.exact('del S 2 with the stop on ' .. case[2], del, 'S 2')
    assert(get_stop(1) == case[1], case[2] .. ': ' .. get_stop(1))
end
print('undo derived state: ok')
