-- First order, the pupils, the stop's automatic aperture and the aims are
-- those of the axial object point, whatever the order of the fields and
-- whether a field lies there: the Cooke triplet with its fields in any of the
-- six orders is the same lens, field for field.
local check = runfile('case_helpers')

local function lens(angles)
    blank()
    runfile('cooke_triplet')
    for i, a in ipairs(angles) do set('Y F ' .. i, a) end
    for i = #angles + 1, 3 do del('F ' .. (#angles + 1)) end
end
-- The lens's figures, each field's under its angle.
local function figures(count)
    local fo = first_order()
    local out = {F2 = fo.F2, enp = fo.ENP_POS[3], epd = fo.Ref_ENP, mxp = fo.m_XP, xp = fo.XP_POS[3],
                 stop = get('AUT_APE S 5'), cost = get_cost(), fields = {}}
    for f = 1, count or 3 do
        local s = spot_data({f = f, grid = 20})
        out.fields[get('Y F ' .. f)] = {rays = s.rays, rms = s.rms, airy = s.airy}
    end
    return out
end
local function same(got, want, what)
    for _, k in ipairs({'F2', 'enp', 'epd', 'mxp', 'xp', 'stop'}) do
        assert(got[k] == want[k], what .. ': ' .. k .. ' ' .. got[k] .. ', ' .. want[k] .. ' wanted')
    end
    -- The cost sums the fields in their order.
    check.near(got.cost, want.cost, 1e-12 * want.cost, what .. ': cost')
    for a, g in pairs(got.fields) do
        local w = want.fields[a]
        assert(g.rays == w.rays and g.rms == w.rms and g.airy == w.airy,
               what .. ': field ' .. a .. ' ' .. g.rays .. ' rays, rms ' .. g.rms .. '; ' .. w.rays .. ', ' .. w.rms .. ' wanted')
    end
end

lens({0, 14, 20})
local want = figures()
-- The example's first order (F2 that of a paraxial trace of its
-- prescription) and stop, as the README lists them.
check.near(want.F2, 50.0213507194037, 1e-9, 'F2')
check.near(want.stop, 3.8662406018116, 1e-9, 'AUT_APE of the stop')
for _, order in ipairs({{0, 20, 14}, {14, 0, 20}, {14, 20, 0}, {20, 0, 14}, {20, 14, 0}}) do
    lens(order)
    same(figures(), want, table.concat(order, ', '))
    -- Ray identification names each field's own rays.
    assert(qv___ref_status():find('^F1 PWL ray errors:\n\nRemaining rays errors:\nZ01:\nDiagnostic errors:\n$'), qv___ref_status())
end

-- No field on the axis: the store traces the axial point's rays beside the
-- fields', and first order, pupil and stop are those of the lens with an
-- axial field.
lens({20, 14})
local off = figures(2)
for _, k in ipairs({'F2', 'enp', 'epd', 'mxp', 'xp', 'stop'}) do
    assert(off[k] == want[k], 'no axial field: ' .. k .. ' ' .. off[k] .. ', ' .. want[k] .. ' wanted')
end
for _, a in ipairs({14, 20}) do
    assert(off.fields[a].rays == want.fields[a].rays and off.fields[a].rms == want.fields[a].rms,
           'no axial field: the spot of ' .. a)
end
-- A field moved onto the axis takes over from the store's own rays.
set('Y F 2', 0)
assert(first_order().F2 == want.F2, 'a field moved onto the axis')

-- A singlet whose stop is its curved front face, a 20 degree field listed
-- first: its stop is the one the axial beam gives it (the entrance pupil's
-- radius, 6.78 for an EPD of 13.56), not the one the oblique beam widens.
blank()
ins_myglass({glass = 'N150X'}, {dispersion_data = {{0.3, 2.0}, {1.5, 1.5}, {0, 0}}})
set('THI S 1', 1e10)
ins_surf('S 2', {rdy = 40, thi = 4, glass = 'N150X'})
ins_surf('S 3', {rdy = -40, thi = 40.68})
set_stop(2)
del('S 4')
set('P_VAL', 13.56)
local axial = spot_data({grid = 10})
ins_fld(1, {y = 20})
check.near(get('AUT_APE S 2'), 6.78, 1e-12, 'singlet: the stop')
assert(first_order().Ref_ENP == 13.56, 'singlet: the entrance pupil')
local moved = spot_data({f = 2, grid = 10})
assert(moved.rays == 44 and moved.rays == axial.rays and moved.rms == axial.rms, 'singlet: the axial spot ' .. moved.rays)
