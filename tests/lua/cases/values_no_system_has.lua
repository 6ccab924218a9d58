-- Values no optical system has: an entrance pupil or a numerical aperture of 0
-- is refused (a stop-sized pupil takes any value, it does not read it), and a
-- surface whose sag is beyond a double is not drawn: get_scene refuses it by
-- name and never returns a number that is not finite.
local check = runfile('case_helpers')
local whole = runfile('system_state')
local singlet = runfile('singlet')
singlet.build()

for _, pupil in ipairs({'EPD', 'ONA'}) do
    set('PUPIL', pupil)
    set('P_VAL', 0.1)
    check.refused(whole.state, 'Pupil value must be above 0 for an EPD or ONA pupil!', set, 'P_VAL', 0)
    check.refused(whole.state, 'Pupil value cannot be negative!', set, 'P_VAL', -1)
end
set('PUPIL', 'STP')
set('P_VAL', 0)
assert(get('P_VAL') == 0)
set('PUPIL', 'EPD')
set('P_VAL', 10)

-- A finite scene first, then the image plane as a Q-type conic whose EP2 makes
-- the sag overflow (0 times infinity on the axis).
local function finite(v)
    if type(v) == 'table' then
        for _, x in pairs(v) do if not finite(x) then return false end end
        return true
    end
    return type(v) ~= 'number' or (v > -math.huge and v < math.huge)
end
assert(finite(get_scene({sym = 'rot'})))
change_surf('S 4', 'QCON')
set('EP2 S 4', 1e308)
check.refused(whole.state, 'get_scene: cannot draw S 4, its sag is not a finite number', get_scene, {sym = 'rot'})
set('EP2 S 4', 1e-3)
assert(finite(get_scene({sym = 'rot'})))
print('values no system has: ok')
