-- First order against a paraxial trace of the prescription, from a 0.05 mm
-- singlet to a 5 m triplet, mirrors, and telescopes afocal and near it; the
-- object at infinity and near. Every figure of first_order (F1, F2, PP1, NP1,
-- PP2, NP2, ENP_POS, m_ENP, XP_POS, m_XP) and the thickness a tie puts at the
-- paraxial image, to 1e-9 of the focal length, whatever the size of the lens.
local check = runfile('case_helpers')

-- ---- the paraxial trace ----
-- Matrices {A, B, C, D} on (y, n u): refraction by a power phi is
-- {1, 0, -phi, 1}, a thickness t in index n {1, t / n, 0, 1}. A reflection
-- turns the sign of the index the light goes on in (and its thicknesses
-- are negative), a sphere of curvature c between n and n' has the power
-- (n' - n) c, an ideal surface n_air / EFL.
local function times(a, b)
    return {a[1] * b[1] + a[2] * b[3], a[1] * b[2] + a[2] * b[4], a[3] * b[1] + a[4] * b[3], a[3] * b[2] + a[4] * b[4]}
end

-- From in front of S `from` (in the medium before it) to S `to`, after it
-- acts or (acts false) as the light arrives; the indices at both ends.
local function transfer(from, to, acts)
    local sign, n = 1, index('S ' .. (from - 1), 1)
    local n0, M = n, {1, 0, 0, 1}
    for k = from, to do
        if k > from then M = times({1, get('THI S ' .. (k - 1)) / n, 0, 1}, M) end
        if k < to or acts then
            local id = 'S ' .. k
            local phi, n2
            if kind_of(id) == 'IDEAL' then
                n2 = sign * index(id, 1)
                phi = air_index(1) / get('EFL ' .. id)
            else
                if get('RFR ' .. id) == 'REFLECT' then sign = -sign end
                n2 = sign * index(id, 1)
                phi = (n2 - n) * get('CUY ' .. id)
            end
            M = times({1, 0, -phi, 1}, M)
            n = n2
        end
    end
    return M, n0, n
end

-- The figures of the system from its first surface (S 2) to the last before
-- the image, as first order defines them, and the image of the object
-- THI S 1 in front from the last surface.
local function paraxial()
    local last = num_of('S') - 1
    local M, n, n2 = transfer(2, last, true)
    local A, B, C, D = M[1], M[2], M[3], M[4]
    local p = {F1 = n / C, F2 = -n2 / C, PP1 = n * (D - 1) / C, NP1 = (n * D - n2) / C, PP2 = n2 * (1 - A) / C,
               NP2 = (n - n2 * A) / C, C = C}
    -- The entrance pupil: the point E from S 2 that the system in front of
    -- the stop images onto the stop's centre, magnified m_ENP.
    local S = transfer(2, get_stop(), false)
    p.ENP_POS, p.m_ENP = n * S[2] / S[1], S[1]
    -- An axial point u from S 2 is imaged n2 (A u - n B) / (n D - C u) from
    -- the last surface, magnified n / (n D - C u): the exit pupil, the image.
    local function image(u) return n2 * (A * u - n * B) / (n * D - C * u), n / (n * D - C * u) end
    p.XP_POS, p.m_XP = image(p.ENP_POS)
    p.image = image(-get('THI S 1'))
    return p
end

-- ---- the lenses ----
-- Rows {rdy, thi, glass, mirror} after the object plane, THI S 1 the object
-- distance, the stop at S `stop`, EPD `epd`.
local function build(rows, stop, object, epd)
    blank()
    set('THI S 1', object)
    for i, row in ipairs(rows) do
        ins_surf('S ' .. (i + 1), {rdy = row[1], thi = row[2], glass = row[3]})
        if row[4] then set('RFR S ' .. (i + 1), 'REFLECT') end
    end
    set_stop(stop)
    del('S ' .. (#rows + 2))
    set('P_VAL', epd)
end
local function scaled(rows, k)
    local out = {}
    for i, row in ipairs(rows) do out[i] = {row[1] * k, row[2] * k, row[3], row[4]} end
    return out
end
local function singlet(r, t, back)
    return {{r, t, 'N-BK7|SCHOTT'}, {-r, back}}
end
-- The Cooke triplet of examples/, its stop at S 5.
local triplet = {{22.01359, 3.25896, 'N-SK16|SCHOTT'}, {-435.76044, 6.00755}, {-22.21328, 0.99997, 'F2|SCHOTT'},
                 {20.29192, 4.75041}, {79.68360, 2.95208, 'N-SK16|SCHOTT'}, {-18.39533, 42.20778}}

-- A telescope of two N-BK7 singlets: the objective (radii r1 and -r1) at
-- S 2, the eyepiece (radii r2 and -r2) `off` mm beyond the spacing at which
-- the system is afocal; with `eye`, a stop 10 mm behind the eyepiece.
local function telescope(r1, r2, off, object, eye)
    local rows = {{r1, 4, 'N-BK7|SCHOTT'}, {-r1, 100}, {r2, 3, 'N-BK7|SCHOTT'}, {-r2, 20}}
    if eye then rows[4][2], rows[5] = 10, {0, 20} end
    build(rows, eye and 6 or 2, object, 10)
    -- C of L2 T(d) L1 is C2 (A1 + d C1 / n) + D2 C1: 0 at the spacing d.
    local L1, L2 = transfer(2, 3, true), transfer(4, 5, true)
    set('THI S 3', -(L2[3] * L1[1] + L2[4] * L1[3]) / (L2[3] * L1[3]) * index('S 3', 1) + off)
end

-- Each case: its name, what builds it, its scale L (the focal length of a
-- lens, of the eyepiece of a telescope), and whether it is afocal.
local cases = {
    {'singlet of 0.05 mm', function() build(singlet(0.05, 0.005, 0.048), 2, 1e10, 0.01) end, 0.049},
    {'singlet of 0.05 mm, object 0.5 mm away', function() build(singlet(0.05, 0.005, 0.06), 2, 0.5, 0.01) end, 0.049},
    {'triplet of 0.05 mm', function() build(scaled(triplet, 0.05 / 18.39533), 5, 1e10, 0.027) end, 0.136},
    {'README singlet', function() build(singlet(51.68, 4, 48), 2, 1e10, 10) end, 50.7},
    {'singlet 100 mm from the object', function() build(singlet(50, 5, 95), 2, 100, 10) end, 50},
    {'Cooke triplet', function() build(triplet, 5, 1e10, 10) end, 50},
    {'Cooke triplet, object 500 mm away', function() build(triplet, 5, 500, 10) end, 50},
    {'Cooke triplet, stop on its front face', function() build(triplet, 2, 1e10, 10) end, 50},
    {'triplet of 5 m', function() build(scaled(triplet, 100), 5, 1e10, 1000) end, 5000},
    {'concave mirror', function() build({{-200, -100, 'AG|METAL', true}}, 2, 1e10, 20) end, 100},
    {'concave mirror, object 1000 mm away', function() build({{-200, -100, 'AG|METAL', true}}, 2, 1000, 20) end, 100},
    {'Cassegrain', function()
        build({{-400, -150, 'AG|METAL', true}, {-150, 250, 'AG|METAL', true}}, 2, 1e10, 40)
    end, 600},
    {'Keplerian, afocal', function() telescope(103.4, 25.8, 0, 1e10) end, 25, true},
    {'Keplerian, afocal, object 2000 mm away', function() telescope(103.4, 25.8, 0, 2000) end, 25, true},
    {'Keplerian 0.01 mm from afocal', function() telescope(103.4, 25.8, 0.01, 1e10) end, 25},
    {'Keplerian 1 mm from afocal, its stop behind it', function() telescope(103.4, 25.8, -1, 2000, true) end, 25},
    {'Galilean, afocal, its stop behind it', function() telescope(103.4, -25.8, 0, 1e10, true) end, 25, true},
    -- Fifty times: a tilted ray meets the eyepiece 1000 mm on.
    {'Keplerian of 50, 1 mm from afocal', function() telescope(1034, 20.7, 1, 1e10) end, 20},
    {'Keplerian of 50, afocal, its stop behind it', function() telescope(1034, 20.7, 0, 1e5, true) end, 20, true},
}

local tol = 1e-9
local rows = {'F1', 'F2', 'm_ENP', 'm_XP', 'ENP_POS', 'PP1', 'NP1', 'XP_POS', 'PP2', 'NP2'}
for _, c in ipairs(cases) do
    local name, make, L, afocal = c[1], c[2], c[3], c[4]
    make()
    local p = paraxial()
    local function near(got, want, scale, what)
        check.near(got, want, tol * scale, name .. ': ' .. what)
    end
    -- The figures of the record, and of the command along a ray from the
    -- vertex of S 2 (its YZ column).
    local fo = first_order()
    local record = {}
    for _, k in ipairs(rows) do record[k] = fo[k] end
    record.ENP_POS, record.XP_POS = fo.ENP_POS[3], fo.XP_POS[3]
    local along = {}
    for i, row in ipairs(first_order({pos = {0, 0}}, 0).FO) do along[rows[i]] = row[2] end
    for _, figures in ipairs({{'first_order', record}, {'first_order along a ray', along}}) do
        local what, got = figures[1], figures[2]
        if afocal then
            -- No power but what the differences of real rays leave.
            assert(math.abs(p.C) < 1e-16, name .. ': not afocal')
            assert(math.abs(1 / got.F2) <= 1e-12, name .. ': ' .. what .. ': F2 ' .. got.F2)
        else
            for _, k in ipairs({'F1', 'F2'}) do near(got[k], p[k], math.abs(p[k]), what .. ': ' .. k) end
            for _, k in ipairs({'PP1', 'NP1', 'PP2', 'NP2'}) do
                near(got[k], p[k], math.max(L, math.abs(p[k])), what .. ': ' .. k)
            end
        end
        for _, k in ipairs({'ENP_POS', 'XP_POS'}) do
            near(got[k], p[k], math.max(L, math.abs(p[k])), what .. ': ' .. k)
        end
        for _, k in ipairs({'m_ENP', 'm_XP'}) do near(got[k], p[k], math.abs(p[k]), what .. ': ' .. k) end
    end
    -- The tie: an image far away is as good as the power that puts it there
    -- (its vergence 1 / v to tol / L).
    pim_reaction(true)
    local v = get('THI S ' .. (num_of('S') - 1))
    near(v, p.image, math.max(L, p.image ^ 2 / L), 'the tied image distance')
end

-- The singlet of 0.05 mm: its back focus F2 + PP2 is where a tie puts the
-- image of the object 1e10 mm away, f^2 / 1e10 beyond it.
cases[1][2]()
local fo = first_order()
local p = paraxial()
pim_reaction(true)
check.near(fo.F2 + fo.PP2 + fo.F2 ^ 2 / 1e10, get('THI S 3'), tol * fo.F2, 'the tie beyond the back focus')
check.near(p.F2, 0.0487824297985, 1e-12, 'the paraxial F2')
check.near(p.F2 + p.PP2, 0.0471105734132, 1e-12, 'the paraxial back focus')
print('first order against a paraxial trace: ok')
