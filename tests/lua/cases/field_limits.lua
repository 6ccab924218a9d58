-- What no optical system has is refused, recording nothing: a field angle
-- beyond 90 degrees either way (while the field mode is ANGLE), a vignetting
-- factor outside [0, 1]. On the degenerate systems that remain, a command
-- that changes nothing changes no derived figure.
local check = runfile('case_helpers')
local whole = runfile('system_state')
runfile('cooke_triplet')
local state = whole.state
local angle = 'Field angle must be within [-90, 90] degrees!'
local vignetting = 'Vignetting factor must be within [0, 1]!'
for _, c in ipairs({
    {angle, ins_fld, 4, {y = 2 ^ 63}},
    {angle, ins_fld, 4, {x = -90.5}},
    {vignetting, ins_fld, 4, {y = 5, vxp = 1e308}},
    {vignetting, ins_fld, 4, {y = 5, vym = -0.1}},
    {angle, set, 'Y F 2', 91},
    {angle, set, 'X F 1', -1e6},
    {vignetting, set, 'VYP F 2', 1.5},
    {vignetting, set, 'VXM F 3', -1e-9},
    -- Through a reaction: 10 THI S 3 would be 60 degrees, 20 THI S 3 120.
    {angle, set_reaction, 'Y F 2', 'THI S 3', 20, 0},
}) do
    check.refused(state, c[1], table.unpack(c, 2))
end
set_reaction('Y F 2', 'THI S 3', 10, 0)
check.refused(state, angle, set, 'THI S 3', 9.5)
undo()
-- The limits themselves are accepted.
ins_fld(4, {x = -90, y = 90, vxp = 1, vxm = 0, vyp = 1, vym = 1})
assert(get('Y F 4') == 90 and get('VXP F 4') == 1)
undo()

-- Heights have no bound, and the mode cannot become ANGLE over one beyond
-- 90; blank and its undo bring such a system back whole.
set('FTYP', 'HEIGHT')
ins_fld(4, {y = 200})
check.refused(state, angle, set, 'FTYP', 'ANGLE')
whole.exact('blank over a height of 200', blank)
undo()
undo()

-- Degenerate systems that remain: a field at 90 degrees (its rays held at
-- 89.9), a pupil vignetted to nothing on every side. Commands that change
-- nothing (the stop it has, the aiming switches as they are, a value set to
-- itself) leave every derived figure; undo and redo of them too.
ins_fld(4, {y = 90})
ins_fld(5, {y = 10, vxp = 1, vxm = 1, vyp = 1, vym = 1})
assert(spot_data({f = 5}).error == 'No pupil grid: the pupil extent of F05 W01 Z01 is zero')
local before = state()
for _, command in ipairs({
    function() set_stop(get_stop()) end,
    function() iterate_marginals(false) end,
    function() iterate_all_chiefs(true) end,
    function() set('Y F 4', 90) end,
    function() set('VYP F 5', 1) end,
}) do
    command()
    whole.same(before, 'a command that changes nothing')
end
for _ = 1, 2 do undo() end
whole.same(before, 'undone')
for _ = 1, 2 do redo() end
whole.same(before, 'redone')
print('field limits ok')
