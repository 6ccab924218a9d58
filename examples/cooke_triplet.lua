-- A Cooke triplet: the classic textbook f = 50 mm, F/5 triplet for a 40 degree
-- field (half field 20 degrees), positive crowns of SK16 around a negative
-- flint of F2, the stop at the rear face of the flint. Prescription (mm):
--
--   surface   radius       thickness   glass
--   1         22.01359     3.25896     SK16  (here N-SK16, the same nd/vd)
--   2        -435.76044    6.00755
--   3        -22.21328     0.99997     F2
--   4 (stop)  20.29192     4.75041
--   5         79.68360     2.95208     SK16
--   6        -18.39533    42.20778     (to the image plane)
--
-- Object at infinity, entrance pupil 10 mm, fields 0, 14 and 20 degrees,
-- wavelengths F, d and C (d primary).
--
-- Run it with   vireloth examples/cooke_triplet.lua
-- or, at the prompt, runfile('cooke_triplet') builds the lens and
-- prints its first-order data and spots; cooke_triplet.build() builds it only.

cooke_triplet = {}

cooke_triplet.rows = {
    {rdy = 22.01359, thi = 3.25896, glass = 'N-SK16|SCHOTT'},
    {rdy = -435.76044, thi = 6.00755},
    {rdy = -22.21328, thi = 0.99997, glass = 'F2|SCHOTT'},
    {rdy = 20.29192, thi = 4.75041},
    {rdy = 79.68360, thi = 2.95208, glass = 'N-SK16|SCHOTT'},
    {rdy = -18.39533, thi = 42.20778},
}
cooke_triplet.stop = 5  -- S 5: the rear face of the flint
cooke_triplet.fields = {0, 14, 20}
cooke_triplet.wavelengths = {0.5875618, 0.4861327, 0.6562725}  -- d (primary), F, C

function cooke_triplet.build()
    -- The default system is object, stop plane and image: the six faces go in
    -- after the object, then the stop moves and the old stop plane goes.
    set('THI S 1', 1e10)
    for i, row in ipairs(cooke_triplet.rows) do ins_surf('S ' .. (i + 1), row) end
    set_stop(cooke_triplet.stop)
    del('S ' .. (#cooke_triplet.rows + 2))
    set('PUPIL', 'EPD')
    set('P_VAL', 10)
    set('WL W 1', cooke_triplet.wavelengths[1])
    for i = 2, #cooke_triplet.wavelengths do ins_wl(i, cooke_triplet.wavelengths[i]) end
    for i = 2, #cooke_triplet.fields do ins_fld(i, {y = cooke_triplet.fields[i]}) end
end

-- Focal length and back focus from the first-order properties: the rear
-- principal plane PP2 is measured from the last face, so the back focus is
-- F2 + PP2.
function cooke_triplet.first_order()
    local fo = first_order()
    return {efl = fo.F2, bfd = fo.F2 + fo.PP2, fno = fo.F2 / get('P_VAL')}
end

-- Micrometres, without a sign on a value that rounds to zero.
local function um(v)
    v = v * 1000
    return math.abs(v) < 0.005 and 0 or v
end

function cooke_triplet.report()
    local fo = cooke_triplet.first_order()
    print(string.format('Cooke triplet: EFL %.3f mm, F/%.2f, back focus %.3f mm, image plane at %.3f mm',
                        fo.efl, fo.fno, fo.bfd, get('THI S ' .. (#cooke_triplet.rows + 1))))
    print('field  rays   rms (um)  airy (um)  chief to centroid (um)   uncliped')
    for f, angle in ipairs(cooke_triplet.fields) do
        local s = spot_data({f = f, grid = 30})
        if s.rays == 0 then
            print(string.format('%4.0f   empty spot', angle))
        else
            print(string.format('%4.0f  %5d  %8.2f  %9.2f  %9.2f %9.2f       %s', angle, s.rays, um(s.rms),
                                um(s.airy), um(s.chf2cen[1]), um(s.chf2cen[2]), tostring(s.uncliped)))
        end
    end
    print()
    list_fo()
end

cooke_triplet.build()
cooke_triplet.report()
