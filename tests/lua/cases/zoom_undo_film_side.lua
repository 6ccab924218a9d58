-- The undo of a zoom command puts back the side a zoomed film lies on: writing
-- a surface's film sets SBS from the medium in front of it, so the undo of
-- zoom and dezoom of the film, and of sys_dezoom, del_zoom, ins_zoom and
-- copy_zoom, which write the film back, used to turn the rear face's film onto
-- the glass in front (SBS true) where the user had set it behind.
local whole = runfile('system_state')
local singlet = runfile('singlet')
singlet.build()
ins_myglass({glass = 'FZ'}, {dispersion_data = {{0.3, 2.0}, {1.6, 1.6}, {0, 0}}})
add_film({film = 'AR', layers = {{'FZ', 0.1}}})
set('FLM S 3', 'AR')
assert(get('SBS S 3') == true, 'a film on the rear face lies on the glass in front of it')
set('SBS S 3', false)
set_zooms(3)
whole.exact('zoom', zoom, 'FLM S 3')
zoom('FLM S 3')
set('FLM S 3', '', 3)
for _, c in ipairs({{'sys_dezoom', sys_dezoom, 1}, {'del_zoom', del_zoom, 2}, {'ins_zoom', ins_zoom, 1},
                    {'copy_zoom', copy_zoom, 3, 1}, {'dezoom', dezoom, 'FLM S 3', 3}}) do
    whole.exact(c[1], c[2], table.unpack(c, 3))
    assert(get('SBS S 3') == false, c[1] .. ': the film moved to the side in front')
end
