-- The axial point's figures whatever the fields are. An axial field that
-- cannot be traced is taken as the axial point is when no field lies there:
-- the first field, in list order, whose rays trace stands in for it, and
-- ref_status says which. Where several fields lie on the axis, the axial
-- point takes of each vignetting factor the smallest they give, so their
-- order changes nothing.
qv___set_numeric_precision(17)

-- An off-axis system: its axis misses S 3, so no ray from the axial point
-- reaches the stop, while beams 19 to 21 degrees off it trace.
local function build(fields)
    blank()
    set('THI S 1', 1e10)
    set('P_VAL', 2)
    set('THI S 2', 20)
    ins_surf('S 3', {rdy = 4, thi = 2, glass = 'N-BK7|SCHOTT'})
    set('REPOS S 3', 'BASIC')
    set('Y S 3', 7.3)
    ins_surf('S 4', {rdy = 0, thi = 20})
    set('REPOS S 4', 'BASIC')
    set('Y S 4', -7.3)
    set('Y F 1', fields[1])
    for i = 2, #fields do ins_fld(i, {y = fields[i]}) end
end

local function figures(f)
    local fo = first_order()
    local s = spot_data({f = f, grid = 16})
    return string.format('F2 %.17g PP2 %.17g XP %.17g | rays %d rms %.17g', fo.F2, fo.PP2, fo.XP_POS[3], s.rays, s.rms)
end

build({20, 19, 21})
local without, cost = figures(1), get_cost()
assert(qv___ref_status():find('cannot be traced for zoom 1 (skips_surface), field 1 stands in for it.', 1, true))
-- A 0-degree field first, which cannot be traced: field 2 (20 degrees) stands
-- in, and every figure is that of the lens without it.
build({0, 20, 19, 21})
local with_axial = figures(2)
assert(with_axial == without, with_axial .. '\nagainst\n' .. without)
assert(qv___ref_status():find('cannot be traced for zoom 1 (skips_surface), field 2 stands in for it.', 1, true))
-- The cost: the 0-degree field's slot lost (1e19 alone), the three others as
-- before, each a quarter.
local expected = (1e19 + 3 * cost) / 4
assert(math.abs(get_cost() - expected) <= 1e-12 * expected, string.format('cost %.17g against %.17g', get_cost(), expected))
-- A field that cannot stand in either is passed over: the first that traces.
build({0, 40, 21, 19})
assert(qv___ref_status():find('field 3 stands in for it.', 1, true), qv___ref_status())
-- None traces: the report says so.
build({0, 40})
assert(qv___ref_status():find('cannot be traced for zoom 1 (skips_surface), and no field traces in its place.', 1,
                              true), qv___ref_status())

-- The triplet with field 2 moved onto the axis: the stop's size, the spots and
-- the cost do not depend on which of the two axial fields carries a
-- vignetting factor. The stop is sized by the rim rays of the axial point
-- whenever one of its fields has no factor on each side, and takes the
-- paraxial radius, as a single axial field does, when each of them pulls a
-- side in.
blank()
runfile('cooke_triplet')
local function triplet(v1, v2)
    blank()
    cooke_triplet.build()
    set('Y F 2', 0)
    for k, v in pairs(v1) do set(k .. ' F 1', v) end
    for k, v in pairs(v2) do set(k .. ' F 2', v) end
    local t = {get('AUT_APE S 5'), get_cost()}
    for f = 1, 3 do t[#t + 1] = spot_data({f = f, grid = 20}).rms end
    return t
end
-- The figures of the same lens with the two axial fields listed the other way.
local function swapped(t) return {t[1], t[2], t[4], t[3], t[5]} end
-- The figures as text; the cost, a sum over the slots in the order of the
-- fields, to 12 digits.
local function text(t)
    local out = {}
    for i, v in ipairs(t) do out[i] = string.format(i == 2 and '%.12g' or '%.17g', v) end
    return table.concat(out, ' ')
end
local plain = triplet({}, {})
for _, case in ipairs({
    {{VYP = 0.3}, {}},
    {{VYP = 0.3}, {VXP = 0.3}},
    {{VYP = 0.3, VYM = 0.1}, {VYM = 0.2}},
}) do
    local a, b = triplet(case[1], case[2]), swapped(triplet(case[2], case[1]))
    assert(text(a) == text(b), 'the order of the axial fields moves the figures:\n' .. text(a) .. '\n' .. text(b))
    -- One field free of a factor on every side: the stop as without any.
    if case[2].VYP == nil and case[2].VYM == nil then
        assert(a[1] == plain[1], string.format('AUT_APE S 5 %.17g against %.17g', a[1], plain[1]))
    end
end
-- Each axial field pulls the upper rim in: the stop takes the paraxial
-- radius, as with one axial field so vignetted.
local both = triplet({VYP = 0.3}, {VYP = 0.2})
local one = triplet({VYP = 0.2}, {})
blank()
cooke_triplet.build()
set('VYP F 1', 0.2)
assert(both[1] == get('AUT_APE S 5') and both[1] < plain[1],
       string.format('AUT_APE S 5 %.17g, one field vignetted %.17g, none %.17g', both[1], get('AUT_APE S 5'), plain[1]))
assert(one[1] == plain[1])
