-- A field coordinate is an angle, held within 90 degrees either way, at the
-- zoom positions whose field type is ANGLE, and nowhere else: one held per
-- position at its own position, one held once at every position. A height at
-- a HEIGHT position and a field type that leaves every angle within 90 are
-- taken, whatever the other positions hold; every command that would make a
-- coordinate beyond 90 an angle is refused and records nothing. Undo and redo
-- of each command taken give the states exactly. On a two-position system,
-- position 1 a near object with heights, position 2 a far one with angles.
local check = runfile('case_helpers')
local whole = runfile('system_state')
local state = whole.state
local undo_check = check.undo_check(state)
local angle = 'Field angle must be within [-90, 90] degrees!'

blank()
set('THI S 1', 250)
set('PUPIL', 'ONA')
set('P_VAL', 0.02)
set('FTYP', 'HEIGHT')
ins_fld(2, {y = 10})
set_zooms(2)
for _, id in ipairs({'FTYP', 'Y F 2', 'THI S 1', 'PUPIL', 'P_VAL'}) do zoom(id) end
set('THI S 1', 1e10, 2)
set('PUPIL', 'EPD', 2)
set('P_VAL', 8, 2)
set('FTYP', 'ANGLE', 2)

-- Each command of the list runs from the state given (and is undone after);
-- refused: the angle refusal, else taken, with undo and redo checked (same:
-- it changes nothing).
local function run(list)
    for _, c in ipairs(list) do
        if c.refused then
            check.refused(state, angle, table.unpack(c))
        else
            assert(undo_check(table.unpack(c)) == not c.same, 'changed or not: ' .. tostring(c[2]))
            undo()
        end
    end
end

-- Y F 2 held per position (10, 10), X F 2 once (0).
run({
    {set, 'Y F 2', 100, 1},                          -- a height at the HEIGHT position
    {set, 'Y F 2', 100, 2, refused = true},          -- an angle at the ANGLE position
    {set, 'X F 2', 100, refused = true},             -- held once: an angle at position 2
    {set, 'X F 2', -90},
    {ins_fld, 3, {y = 100}, refused = true},         -- a new field's values are held once
    {ins_fld, 3, {y = 90}},
    {set, 'FTYP', 'HEIGHT', 2},
    {zoom, 'X F 2'},
    {dezoom, 'FTYP', 2},                             -- ANGLE at both positions over 10 and 0
    -- Through a reaction: Y F 2 at position 1 follows THI S 1 there (250),
    -- at position 2 THI S 1 there (1e10).
    {set_reaction, 'Y F 2', 'THI S 1', 0.4, 0, 1, 1},
    {set_reaction, 'Y F 2', 'THI S 1', 1e-8, 0, 2, 2, refused = true},
    {set_reaction, 'Y F 2', 'THI S 1', 0.2, 0, 2, 1},
})

-- A reaction's follower is checked at its own position when the source
-- moves, and when a copy of zoom positions moves it or makes its position one
-- of angles (the copy is taken back whole).
set_reaction('Y F 2', 'THI S 1', 0.4, 0, 1, 1)
run({{set, 'THI S 1', 300, 1}, {copy_zoom, 2, 1, refused = true}, {copy_zoom, 1, 2}})
undo()
set_reaction('Y F 2', 'THI S 1', 0.2, 0, 2, 1)
run({{set, 'THI S 1', 300, 1}, {set, 'THI S 1', 500, 1, refused = true}, {copy_zoom, 2, 1, refused = true},
     {copy_zoom, 1, 2}})
undo()

-- Y F 2 at 100 at the HEIGHT position, 10 at the ANGLE one.
set('Y F 2', 100, 1)
run({
    {set, 'FTYP', 'ANGLE', 1, refused = true},
    {set, 'FTYP', 'ANGLE', 2, same = true},          -- as it is: 10 there
    {set, 'FTYP', 'HEIGHT', 2},
    {dezoom, 'Y F 2', 1, refused = true},            -- 100 at position 2 too
    {dezoom, 'Y F 2', 2},
    {dezoom, 'FTYP', 2, refused = true},             -- ANGLE at position 1 too
    {dezoom, 'FTYP', 1},
    {copy_zoom, 1, 2},
    {copy_zoom, 2, 1},
    {ins_zoom, 1},
    {ins_zoom, 2},
    {del_zoom, 1},
    {del_zoom, 2},
    {sys_dezoom, 1},
    {sys_dezoom, 2},
})
-- The positions as they stand after each copy and insertion take the
-- limit at their own type.
copy_zoom(1, 2)
assert(get('FTYP', 2) == 'HEIGHT' and get('Y F 2', 2) == 100)
run({{set, 'Y F 2', 120, 2}, {set, 'FTYP', 'ANGLE', 2, refused = true}})
undo()
ins_zoom(2)
assert(get('FTYP', 2) == 'ANGLE' and get('Y F 2', 2) == 10 and get('Y F 2', 1) == 100)
run({{set, 'Y F 2', 100, 2, refused = true}, {set, 'Y F 2', 100, 3, refused = true}, {set, 'Y F 2', 150, 1}})
undo()

-- Dezoomed to position 1: heights held once, ANGLE refused over 100.
sys_dezoom(1)
assert(get('FTYP') == 'HEIGHT' and get('Y F 2') == 100)
run({{set, 'Y F 2', 200}, {set, 'FTYP', 'ANGLE', refused = true}, {ins_fld, 3, {x = 500}}, {set_zooms, 3}})
undo()
-- Dezoomed to position 2 and zoomed again: ANGLE held once makes every
-- position's coordinates angles.
sys_dezoom(2)
set_zooms(2)
zoom('Y F 2')
run({{set, 'Y F 2', 100, 1, refused = true}, {set, 'Y F 2', 100, 2, refused = true}, {set, 'FTYP', 'HEIGHT'}})
print('field angle positions ok')
