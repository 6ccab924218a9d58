-- first_order() and list_fo() of a thick singlet in air against the thick-lens
-- closed forms: n 1.5 (a model glass of constant index), R1 +80, R2 -80,
-- thickness 4, object 100 before it, stop at the front vertex (EPD 1).
local check = runfile('case_helpers')
local lens = runfile('thick_singlet')
lens.build()

local n, d, R2, f, h1, h2 = lens.n, lens.d, lens.R2, lens.f, lens.h1, lens.h2
local function near(got, want, what) check.near(got, want, 1e-9 * f, what) end

local fo = first_order()
near(fo.F2, f, 'EFL')
near(fo.F1, -f, 'F1')
near(fo.F2 + fo.PP2, f + h2, 'BFL')
near(-(fo.F1 + fo.PP1), f - h1, 'FFL')
near(fo.PP1, h1, 'PP1')
near(fo.PP2, h2, 'PP2')
near(fo.NP1, h1, 'NP1')
near(fo.NP2, h2, 'NP2')
near(fo.m_ENP, 1, 'm_ENP')
assert(fo.Ref_ENP == 1)
assert(#fo.ENP_POS == 3 and #fo.XP_DIR == 3 and fo.Ref_XP == nil)
-- The exit pupil: the front vertex imaged by the rear surface.
near(fo.XP_POS[3], 1 / ((1 - n) / R2 + n / -d), 'exit pupil')
local same = first_order(1)
for k, v in pairs(fo) do
    if type(v) == 'table' then
        for i = 1, 3 do assert(same[k][i] == v[i], k) end
    else
        assert(same[k] == v, k)
    end
end

check.fails('Zoom position out of range!', first_order, 0)
check.fails('Zoom position out of range!', first_order, 2)
print(qv___list_fir(0))
-- The listing at the console's precision: f 80.67, h1 1.345, exit pupil
-- -2.712 with magnification 1.017.
list_fo()
list_fo(1)
-- The wrapper keeps its zoom default local.
assert(rawget(_G, 'zpos') == nil)
