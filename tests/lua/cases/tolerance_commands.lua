-- touch and scale_tols: the perturbations against the program's generator
-- (the portable generator of the C standard, first draw 16838), the draw order,
-- undo and redo by identity also after the tolerances changed their order, the
-- messages, and the paused stack. Nothing may draw before the first touch here.
local function fails(expected, f, ...)
    local ok, err = pcall(f, ...)
    assert(not ok, 'no error, expected: ' .. expected)
    assert(err == expected, '\n got: ' .. tostring(err) .. '\nwant: ' .. expected)
end

-- The generator, written out: next = next * 1103515245 + 12345 (mod 2^32),
-- draw (next // 65536) % 32768, from next = 1.
local next_value = 1
local function draw()
    next_value = (next_value * 1103515245 + 12345) & 0xffffffff
    return (next_value // 65536) % 32768
end
assert(draw() == 16838 and draw() == 5758 and draw() == 10113)
next_value = 1
-- A value moved by one draw within its tolerance.
local function moved(v, t) return v + ((draw() / 32767) * 2 - 1) * t end

local ids = {{'Y F 1', 1}, {'Y F 1', 2}, {'Y F 1', 3}, {'X F 2', 1}, {'Y F 2', 1}, {'X F 1', 1}}
local function state()
    local t = {qv___get_tols_listing(), qv___get_variables_listing(), qv___get_reactors_listings()}
    for _, p in ipairs(ids) do
        t[#t + 1] = string.format('%s@%d %.17g %.17g %s', p[1], p[2], get(p[1], p[2]), get_tol(p[1], p[2]),
                                  tostring(is_tolerating(p[1], p[2])))
    end
    return table.concat(t, '\n')
end

-- No tolerances: touch refuses and records nothing; scale_tols records.
local stack = qv___get_undo_listing()
fails('No tolerances have been set!', touch)
assert(qv___get_undo_listing() == stack)
scale_tols(2)
assert(qv___get_undo_listing() ~= stack)
undo()

-- Tolerances on positions 1 and 3 of a zoomed parameter, then on a parameter
-- that receives its tolerance later; Y F 2 follows X F 2.
set_zooms(3)
ins_fld(2, {x = 4, y = 8})
zoom('Y F 1') set('Y F 1', 1, 1) set('Y F 1', 2, 2) set('Y F 1', 3, 3)
set_tol('Y F 1', 0.5, 1) set_tol('Y F 1', 0.25, 3)
set_tol('X F 2', 0.1)
set_reaction('Y F 2', 'X F 2', 2, 0)
local design = state()

-- Three draws, in tolerance order (by label, as the listing shows them):
-- X F 2, Y F 1 at 1, Y F 1 at 3.
fails('touch: expected (), got 3 arguments', touch, 1, 2, 3)  -- draws nothing
touch()
local x2, y1, y3 = moved(4, 0.1), moved(1, 0.5), moved(3, 0.25)
assert(get('Y F 1', 1) == y1 and get('Y F 1', 2) == 2 and get('Y F 1', 3) == y3 and get('X F 2') == x2)
assert(get('Y F 2') == 2 * x2, 'the follower follows')
assert(get_tol('Y F 1', 1) == 0.5 and get_tol('X F 2') == 0.1)
local touched = state()
undo()
assert(state() == design)
redo()
assert(state() == touched, 'redo does not draw again')

-- Y F 1 leaves the tolerances and comes back: the undo gives every value back
-- to its own parameter and position, and the order stays that of the labels.
del_tol('Y F 1', 1) del_tol('Y F 1', 3)
undo() undo()
assert(state() == touched)
undo()
assert(state() == design)
redo()
assert(state() == touched)
undo()
-- X F 2 still comes first, and the tolerance listing leaves that order alone.
list_tols()
touch()
x2 = moved(4, 0.1)
y1, y3 = moved(1, 0.5), moved(3, 0.25)
assert(get('X F 2') == x2 and get('Y F 1', 1) == y1 and get('Y F 1', 3) == y3)
undo()
assert(state() == design)
-- Every value lies within its tolerance, and a tolerance of one position moves
-- by one of 32768 equal steps.
for _ = 1, 50 do
    touch()
    local r = draw()
    local x = get('X F 2')
    assert(x == 4 + ((r / 32767) * 2 - 1) * 0.1 and 3.9 <= x and x <= 4.1)
    draw() draw()
    undo()
end
assert(state() == design)

-- scale_tols: every tolerance, no value; undo and redo by identity.
scale_tols(2)
assert(get_tol('Y F 1', 1) == 1 and get_tol('Y F 1', 3) == 0.5 and get_tol('X F 2') == 0.2)
assert(get('Y F 1', 1) == 1 and get('X F 2') == 4)
local scaled = state()
del_tol('X F 2') undo()
undo()
assert(state() == design)
redo()
assert(state() == scaled)
undo()
scale_tols(3)  -- an integer is a number
assert(get_tol('X F 2') == 0.1 * 3)
undo()
fails('Scaling factor must be positive!', scale_tols, 0)
fails('Scaling factor must be positive!', scale_tols, -1)
fails('Scaling factor must be positive!', scale_tols, 0 / 0)
fails('X F 2 : Cannot set perturbor, value must be positive!', scale_tols, 1 / 0)
fails('X F 2 : Cannot set perturbor, value must be positive!', scale_tols, 1e-323)
assert(state() == design)
-- A product beyond the largest double is refused before anything changes.
scale_tols(1e300)
local large = state()
fails('X F 2 : Cannot set perturbor, value must be positive!', scale_tols, 1e10)
assert(state() == large)
undo()
assert(state() == design)

-- Paused: both change the model and record nothing.
stack = qv___get_undo_listing()
pause_undo()
touch()
moved(4, 0.1)
local y = moved(1, 0.5)
moved(3, 0.25)
scale_tols(2)
unpause_undo()
assert(qv___get_undo_listing() == stack and get('Y F 1', 1) == y and get_tol('X F 2') == 0.2)
print('tolerance commands: ok')
