-- The automatic apertures are a function of the system alone, whatever the
-- way to it. A plane stop 20 before the image, the object far away, fields 0
-- and 10 degrees, two zoom positions: every ray of a field is parallel, so a
-- ray that crosses the stop at height h meets the image at h + 20 tan 10.
local check = runfile('case_helpers')
local whole = runfile('system_state')
qv___set_numeric_precision(17)
set('THI S 1', 1e10)
set('THI S 2', 20)
set('PUPIL', 'EPD')
set('P_VAL', 10)
ins_fld(2, {y = 10})
set_zooms(2)
local t = 20 * math.tan(math.rad(10))

local function apertures(stop, image, what)
    check.near(get('AUT_APE S 2'), stop, 1e-9, what .. ': stop')
    check.near(get('AUT_APE S 3'), image, 1e-9, what .. ': image')
    print(string.format('%-28s %.9f %.9f', what, get('AUT_APE S 2'), get('AUT_APE S 3')))
end
apertures(5, 5 + t, 'EPD 10')

-- STP on the automatic stop: no pupil (the rays are the chief rays, the stop
-- passed at its centre), and the same apertures after every later change that
-- changes nothing, the stop zoomed and dezoomed again among them.
set('PUPIL', 'STP')
apertures(0, t, 'STP, automatic stop')
local stp = whole.state()
for _ = 1, 3 do
    set('WT W 1', 1)
    whole.same(stp, 'a weight set again')
end
whole.exact('zoom_stop', zoom_stop)
zoom_stop()
whole.exact('dezoom_stop(2)', dezoom_stop, 2)
dezoom_stop(2)
whole.same(stp, 'the stop dezoomed')
undo()
undo()
whole.same(stp, 'both undone')
redo()
redo()
whole.same(stp, 'both redone')
print('STP state kept')

-- A stop of its own size: the pupil is its diameter (nothing before it).
set('APE S 2', 'CIR')
set('SZY S 2', 4)
set('MX_APE S 2', 4)
apertures(4, 4 + t, 'STP, stop of radius 4')
set('PUPIL', 'EPD')

-- A HEIGHT field of an object far away: no chief ray can start, no aperture;
-- an ANGLE field again: every ray back, the apertures those of the lens.
set('APE S 2', 'AUTO')
apertures(5, 5 + t, 'EPD 10 again')
local angle = whole.state()
set('FTYP', 'HEIGHT')
apertures(0, 0, 'HEIGHT, far object')
print(qv___ref_status())
set('FTYP', 'ANGLE')
apertures(5, 5 + t, 'ANGLE again')
whole.same(angle, 'the field type back')
whole.exact('HEIGHT', set, 'FTYP', 'HEIGHT')
whole.same(angle, 'HEIGHT undone')
redo()
apertures(0, 0, 'HEIGHT redone')
undo()
whole.same(angle, 'HEIGHT undone again')

-- A thickness tied to the paraxial image is no reaction source, and a
-- reaction source is not tied: what follows it would move the image it is
-- computed from on every update.
pim_reaction(true)
check.refused(whole.state, 'THI S 2 : Cannot setup reaction, source follows the paraxial image distance!',
              set_reaction, 'THI S 1', 'THI S 2', 1, 1e10)
undo()
set_reaction('THI S 1', 'THI S 2', 1, 1e10)
check.refused(whole.state, 'THI S 2 : Reaction source, cannot follow the paraxial image distance!', pim_reaction,
              true)
print('tie refusals ok')
