-- The pupil defines the stop: an automatic aperture on the stop is the
-- radius the entrance pupil gives it, whatever the other fields' marginal
-- rays do there. With the stop on a curved first surface (object at
-- infinity, EPD 13.56) the marginal rays of an oblique field cross it higher
-- than 6.78; adding, changing or deleting that field changes no figure of
-- the axial one.
local check = runfile('case_helpers')
ins_myglass({glass = 'N150X'}, {dispersion_data = {{0.3, 2.0}, {1.5, 1.5}, {0, 0}}})
set('THI S 1', 1e10)
ins_surf('S 2', {rdy = 40, thi = 4, glass = 'N150X'})
ins_surf('S 3', 'SPHERE')
set('RDY S 3', -40)
set('THI S 3', 40.68)
set_stop(2)
del('S 4')
set('PUPIL', 'EPD')
set('P_VAL', 13.56)

local function figures(f)
    local s = spot_data({f = f, grid = 10})
    return string.format('%d %.17g %.17g %.17g %s', s.rays, s.rms, s.chf2cen[1], s.chf2cen[2], tostring(s.uncliped))
end
local axial = figures(1)
assert(axial:find('^44 '), axial)
check.near(get('AUT_APE S 2'), 6.78, 1e-12, 'the stop alone')
for _, change in ipairs({
    function() ins_fld(2, {y = 20}) end,
    function() set('Y F 2', 14) end,
    function() ins_fld(3, {y = 25}) end,
    function() del('F 2') end,
}) do
    change()
    assert(figures(1) == axial, 'the axial spot moved: ' .. figures(1))
    check.near(get('AUT_APE S 2'), 6.78, 1e-12, 'the stop with other fields')
end
-- Each oblique field's spot is its own too: the 25 degree field of three
-- fields is that of two.
local oblique = figures(2)
ins_fld(2, {y = 10})
assert(figures(3) == oblique, 'the oblique spot moved: ' .. figures(3))
-- The rear face is sized by every field's marginal rays, the widest the
-- 25 degree one: wider than the stop.
assert(get('AUT_APE S 3') > 6.78, 'the rear face')
print('stop pupil ok')
