-- set_cost_params, get_cost_params and get_cost: every key, its refusals and
-- undo, and the cost against a hand trace of its grid (the thick singlet of
-- N150 with its object at infinity; runfile('hand_trace') serves the trace).
local check = runfile('case_helpers')
local lens = runfile('thick_singlet')
local fails, near = check.fails, check.near

local function text(p)
    return string.format('%s %d %s {%s, %s} %s', p.type, p.grid, p.sym, tostring(p.wtxy[1]), tostring(p.wtxy[2]),
                         tostring(p.lat_clr))
end
local function state() return text(get_cost_params()) end
local function set_to(p)
    set_cost_params(p)
    return state()
end
local undoable = check.undo_check(state)

print('at start-up', state(), math.type(get_cost_params().grid), #get_cost_params().wtxy)
print('bindings', type(set_cost_params), type(get_cost_params), type(get_cost))

-- A whole new record every time: what the table lacks is the default.
assert(undoable(set_cost_params, {grid = 8, sym = 'ROT', lat_clr = false}))
print('set', state())
assert(undoable(set_cost_params, {grid = 10}))
print('partial', state())
set_cost_params({grid = 8, sym = 'ROT', lat_clr = false})
assert(undoable(set_cost_params))
print('no argument', state())
set_cost_params({grid = 8})
assert(undoable(set_cost_params, {}))
print('empty table', state())
-- The record read back and set again: nothing changes and nothing is recorded.
set_cost_params({grid = 12, sym = 'yz', wtxy = {2, 0.5}, lat_clr = false})
local before = state()
local pushed = check.recorded(set_cost_params, get_cost_params())
print('round trip', state() == before, pushed)

-- Each key: accepted values, then the refusals (a value of another type among
-- them: read as absent, 'false' would leave lateral colour on).
for _, case in ipairs({
    {'type lower case', {type = 'spot_size'}},
    {'grid 4', {grid = 4}}, {'grid 6', {grid = 6}}, {'grid 12', {grid = 12}},
    {'grid 8.0', {grid = 8.0}},
    {'sym xz', {sym = 'xz'}},
    {'wtxy column', {wtxy = {2, 1}}}, {'wtxy rows', {wtxy = {{2}, {1}}}},
    {'wtxy one zero', {wtxy = {0, 2}}},
    {'lat_clr false', {lat_clr = false}},
}) do
    print(case[1], set_to(case[2]))
end

set_cost_params({grid = 8, sym = 'ROT'})
for _, case in ipairs({
    {'Unknown cost function: rms', {type = 'rms'}},
    {'Grid size must be even number within [4, 12]!', {grid = 2}},
    {'Grid size must be even number within [4, 12]!', {grid = 14}},
    {'Grid size must be even number within [4, 12]!', {grid = 5}},
    {'Grid size must be even number within [4, 12]!', {grid = -4}},
    {'While parsing symmetry: unrecognized symmetry type!', {sym = 'XY'}},
    {'Weight balance must be 2 element vector!', {wtxy = {{2, 1}}}},
    {'Weight balance must be 2 element vector!', {wtxy = {1, 2, 3}}},
    {'Empty table(s)!', {wtxy = {}}},
    {'Empty table(s)!', {wtxy = {{}, {1}}}},
    {'While converting to matrix: unequal row sizes!', {wtxy = {{1}, {2, 3}}}},
    {'Weight balance weights must be finite numbers >= 0!', {wtxy = {0, -2}}},
    {'Weight balance weights must be finite numbers >= 0!', {wtxy = {-1, 1}}},
    {'Weight balance weights must be finite numbers >= 0!', {wtxy = {0 / 0, 1}}},
    {'Weight balance weights must be finite numbers >= 0!', {wtxy = {1, math.huge}}},
    {'Weight balance weights must not both be 0!', {wtxy = {0, 0}}},
    -- The first bad key decides, whatever comes after it.
    {'Unknown cost function: rms', {type = 'rms', grid = 3}},
    {'Grid size must be even number within [4, 12]!', {type = 'SPOT_SIZE', grid = 3, wtxy = {}}},
    -- Good keys before a bad one change nothing.
    {'Empty table(s)!', {type = 'SPOT_SIZE', grid = 10, wtxy = {}}},
    {"set_cost_params: the key grid must be an integer, got '8'; use set_cost_params() or set_cost_params(params)",
     {grid = '8'}},
    {'set_cost_params: the key grid must be an integer, got 8.5; use set_cost_params() or set_cost_params(params)',
     {grid = 8.5}},
    {'set_cost_params: the key type must be a string, got 1; use set_cost_params() or set_cost_params(params)',
     {type = 1}},
    {'set_cost_params: the key sym must be a string, got 2; use set_cost_params() or set_cost_params(params)',
     {sym = 2}},
    {'set_cost_params: the key wtxy must be a table, got 3; use set_cost_params() or set_cost_params(params)',
     {wtxy = 3}},
    {'set_cost_params: the key lat_clr must be a boolean, got 0; use set_cost_params() or set_cost_params(params)',
     {lat_clr = 0}},
    {"set_cost_params: the key lat_clr must be a boolean, got 'false'; use set_cost_params() or "
         .. 'set_cost_params(params)', {lat_clr = 'false'}},
    -- Keys it does not take, before any value is read.
    {'set_cost_params: unrecognized key colour!', {colour = 'blue', grid = 3}},
    {'set_cost_params: a table key must be a string, got 1; use set_cost_params() or set_cost_params(params)',
     {colour = 'blue', [1] = 5}},
}) do
    check.refused(state, case[1], set_cost_params, case[2])
end
local ok, e = pcall(set_cost_params, {wtxy = {1, '2'}})
print('wtxy element', ok, e)
print('after the refusals', state())

-- Argument lists.
print(pcall(set_cost_params, 5))
print(pcall(set_cost_params, {}, {}))
print('get_cost(1)', pcall(get_cost, 1))

-- Paused: the settings change, nothing is recorded.
pause_undo()
set_cost_params({grid = 4})
print('paused', state())
unpause_undo()
pushed = check.recorded(set_cost_params, {grid = 6})
print('unpaused', pushed)

-- The cost. The singlet focused near its paraxial focus (image plane 79
-- behind it), entrance pupil 10: get_cost against the hand trace, and the
-- weights: the cost is linear in them, and on the axis the spot is round
-- (its x and y parts differ only by the polarisation of Fresnel's
-- transmission).
lens.build()
local back, epd = 79, 10
lens.at_infinity(epd)
set('THI S 3', back)
for _, grid in ipairs({4, 6, 8, 12}) do
    set_cost_params({grid = grid})
    local want = lens.grid_cost(1 / 80, -1 / 80, back, epd, grid)
    near(get_cost(), want, 2e-4 * want, 'cost of grid ' .. grid)
end
set_cost_params({grid = 8})
local both = get_cost()
set_cost_params({grid = 8, wtxy = {1, 0}})
local x = get_cost()
set_cost_params({grid = 8, wtxy = {0, 1}})
local y = get_cost()
near(x + y, both, 1e-12 * both, 'the x and the y part')
near(x, y, 1e-3 * both, 'a round spot')
set_cost_params({grid = 8, wtxy = {2, 0}})
near(get_cost(), 2 * x, 1e-12 * both, 'the x part twice')
set_cost_params({grid = 8, wtxy = {3, 3}})
near(get_cost(), 3 * both, 1e-12 * both, 'both parts three times')
-- One wavelength: lateral colour adds nothing.
set_cost_params({grid = 8, lat_clr = false})
near(get_cost(), both, 1e-12 * both, 'without lateral colour')
-- The default cost of a Solver is the same cost.
vary('CUY S 2')
local s = Solver.new()
s:set_verbose(false)
print('default cost of a Solver', s(0) == get_cost())
