-- The primary wavelength is named in its refusals as the wavelength listing
-- names it, PWL, wherever they come from (its own commands, the ray and
-- user-ray tables whose wavelength defaults to it), and the zoom listing shows
-- it among the zoomed values.
local check = runfile('case_helpers')
local singlet = runfile('singlet')
singlet.build()
local function state() return qv___list('W') .. '\n' .. qv___get_zoomed_listing() end

for _, case in ipairs({
    {get_pwl, 2}, {get_pwl, 0}, {set_pwl, 1, 2},
    {add_ray, {pos = {0, 0}, z = 2}}, {trace_ray, {z = 3}, {0, 0}, true}, {spot_data, {z = 2}},
}) do
    check.refused(state, 'PWL : Zoom position out of range!', table.unpack(case))
end
set_zooms(2)
ins_wl(2, 0.6)
check.refused(state, 'PWL : Parameter not zoomed!', set_pwl, 2, 2)
zoom_pwl()
set_pwl(2, 2)
list_zooms()
print('pwl messages: ok')
