-- stack_calc takes the angles at which light meets a film from its medium,
-- 0 up to (but not) 90 degrees: NaN, infinities, 90 and beyond are refused
-- naming the angle, with nothing returned for the other angles of the call.
-- Near both ends of the range the rows of a bare substrate (a layer of
-- thickness 0) are the Fresnel closed forms for the index ratio 1.5.
local check = runfile('case_helpers')

-- A glass of index 1.5 relative to air over 0.3-2 um: against the AIR medium
-- the ratio is 1.5.
ins_myglass({glass = 'G15'}, {dispersion_data = {{0.3, 2.0}, {1.5, 1.5}, {0, 0}}})
add_film({film = 'BARE', layers = {{'G15', 0}}})
local function state() return qv___list_films() .. '\n' .. qv___list_myglasses() end

for _, case in ipairs({
    {{100}, '100'}, {{90}, '90'}, {{-1}, '-1'}, {{0 / 0}, 'nan'}, {{math.huge}, 'inf'},
    {{-math.huge}, '-inf'}, {{30, 95}, '95'}, {{{10, 99}, {180}}, '180'},
}) do
    check.refused(state, 'Angle of incidence, ' .. case[2] .. ', out of range [0, 90)!', stack_calc,
                  {film = 'BARE', substrate = 'G15', angs = case[1]})
end

local m = 1.5
local function fresnel(deg)
    local c = math.cos(math.rad(deg))
    local ct = math.sqrt(1 - (math.sin(math.rad(deg)) / m) ^ 2)
    local rs = (c - m * ct) / (c + m * ct)
    local rp = (m * c - ct) / (m * c + ct)
    return rs * rs, rp * rp
end
local angles = {0, 45, 89.999}
local rows = stack_calc({film = 'BARE', substrate = 'G15', angs = angles})
assert(#rows == 3)
for i, a in ipairs(angles) do
    local rs, rp = fresnel(a)
    local r = rows[i]
    assert(r[1] == a)
    check.near(r[2], rs, 1e-12, 'Rs at ' .. a)
    check.near(r[3], rp, 1e-12, 'Rp at ' .. a)
    check.near(r[4], 1 - rs, 1e-12, 'Ts at ' .. a)
    check.near(r[5], 1 - rp, 1e-12, 'Tp at ' .. a)
end
print('stack_calc angles: ok')
