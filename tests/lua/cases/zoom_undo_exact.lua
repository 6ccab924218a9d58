-- Every zoom command on the Cooke triplet at two zoom positions undoes, redoes
-- and undoes again to the exact whole state (every listing, every parameter at
-- every zoom position), over zoomed, reacting and ignored parameters, the
-- ignore flags of the object and the stop surface, the computed automatic
-- aperture, and THI of the last surface tied to the paraxial image distance at
-- both zoom positions.
local whole = runfile('system_state')
local check = runfile('case_helpers')

runfile('cooke_triplet')
set_zooms(2)

-- The command, then undo, redo and undo again, each to the exact state; the
-- change is kept when keep is set.
local function exact(what, keep, f, ...)
    whole.exact(what, f, ...)
    if keep then redo() end
end

local zoom_commands = {
    {'del_zoom(1)', del_zoom, 1},
    {'del_zoom(2)', del_zoom, 2},
    {'ins_zoom(1)', ins_zoom, 1},
    {'ins_zoom(2)', ins_zoom, 2},
    {'sys_dezoom(1)', sys_dezoom, 1},
    {'sys_dezoom(2)', sys_dezoom, 2},
    {'copy_zoom(1, 2)', copy_zoom, 1, 2},
    {'copy_zoom(2, 1)', copy_zoom, 2, 1},
}
local function every_zoom_command(what)
    for _, c in ipairs(zoom_commands) do exact(what .. ', ' .. c[1], false, table.unpack(c, 2)) end
end

-- The automatic aperture is computed and never zoomed: its dezoom changes
-- nothing and records nothing.
local before = whole.state()
local pushed, ok, err = check.recorded(dezoom, 'AUT_APE S 4', 1)
assert(ok and not pushed, "dezoom('AUT_APE S 4', 1): " .. tostring(err or 'recorded'))
whole.same(before, "dezoom('AUT_APE S 4', 1)")

-- The ignore flag of the object and of the stop surface cannot be written, yet
-- it can be zoomed; its undo writes back nothing that changed.
exact("zoom('IGNR S 1')", true, zoom, 'IGNR S 1')
exact("dezoom('IGNR S 1', 1)", false, dezoom, 'IGNR S 1', 1)
exact("zoom('IGNR S 5')", true, zoom, 'IGNR S 5')
every_zoom_command('the stop\'s IGNR zoomed')
undo()
undo()

-- Zoomed, reacting and ignored parameters: THI S 3 zoomed, Y F 2 following it
-- at zoom position 2, the rear crown's front face ignored at zoom position 2,
-- the primary wavelength zoomed.
exact("zoom('THI S 3')", true, zoom, 'THI S 3')
exact("set('THI S 3', 7, 2)", true, set, 'THI S 3', 7, 2)
exact("zoom('Y F 2')", true, zoom, 'Y F 2')
exact('set_reaction Y F 2', true, set_reaction, 'Y F 2', 'THI S 3', 2, 1, 2, 2)
exact("zoom('IGNR S 4')", true, zoom, 'IGNR S 4')
exact("set('IGNR S 4', true, 2)", true, set, 'IGNR S 4', true, 2)
exact('zoom_pwl()', true, zoom_pwl)
exact('set_pwl(2, 2)', true, set_pwl, 2, 2)
every_zoom_command('zoomed, reacting and ignored parameters')

-- THI of the last surface tied to the paraxial image distance at both zoom
-- positions.
exact("zoom('THI S 7')", true, zoom, 'THI S 7')
exact('pim_reaction(true, 1)', true, pim_reaction, true, 1)
exact('pim_reaction(true, 2)', true, pim_reaction, true, 2)
-- The automatic apertures are computed before the tie writes THI: one more
-- recompute brings them up to date with it.
set('TEM', get('TEM', 1), 1)
every_zoom_command('THI tied to the paraxial image at both positions')
print('zoom undo ok')
