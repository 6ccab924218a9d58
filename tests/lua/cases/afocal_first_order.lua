-- First order of afocal and near-afocal systems against the thin-lens closed
-- forms (and of a focal lens against a paraxial trace, last): a Keplerian (100 and 25 mm) and a Galilean (100 and -25 mm)
-- telescope of two ideal lenses, the stop on the objective, each exactly
-- afocal and 1 mm from it. The exit pupil is the stop's image through the
-- eyepiece and m_XP its magnification, which no principal plane (1e12 mm away
-- or more) may spoil; the paraxial image of a near object, which a tie puts
-- the image surface at, likewise. A stop behind the telescope has its
-- entrance pupil imaged back through both lenses.
local check = runfile('case_helpers')
local function rel(got, want, tol, what) check.near(got, want, tol * math.abs(want), what) end

-- The stop d mm in front of a lens of focal length f is imaged at s' behind
-- it, magnified s' / -d: 1/s' = 1/f - 1/d.
local function image(f, d)
    local s = 1 / (1 / f - 1 / d)
    return s, -s / d
end

-- The objective at S 2 (the stop), the eyepiece d behind it at S 3, the image
-- 20 behind that; the object `object` mm in front (1e10: at infinity).
local function telescope(f2, d, object, mag)
    blank()
    set('THI S 1', object or 1e10)
    set('P_VAL', 10)
    change_surf('S 2', 'IDEAL')
    set('EFL S 2', 100)
    set('THI S 2', d)
    ins_surf('S 3', 'IDEAL')
    set('EFL S 3', f2)
    set('THI S 3', 20)
    if mag then set('MAG S 3', mag) end
    ins_fld(2, {y = 1})
end

for _, c in ipairs({
    {'Keplerian', 25, 125}, {'Keplerian 1 mm short', 25, 124}, {'Keplerian 1 mm long', 25, 126},
    {'Galilean', -25, 75}, {'Galilean 1 mm short', -25, 74}, {'Galilean 1 mm long', -25, 76},
    -- The eyepiece declared for an image at infinity: the beam of an object
    -- at infinity leaves exactly collimated, and the system is afocal.
    {'Keplerian, eyepiece at MAG 1e7', 25, 125, 1e7},
}) do
    local name, f2, d, mag = c[1], c[2], c[3], c[4]
    telescope(f2, d, nil, mag)
    local fo = first_order()
    local xp, m = image(f2, d)
    rel(fo.XP_POS[3], xp, 1e-9, name .. ': XP_POS')
    rel(fo.m_XP, m, 1e-9, name .. ': m_XP')
    assert(fo.XP_DIR[3] == 1, name)
    if mag then assert(fo.F1 == -1e13 and fo.F2 == 1e13 and fo.PP1 == 0 and fo.PP2 == 0, name .. ': afocal') end
    -- The exit pupil's diameter is the entrance pupil's times |m_XP|.
    if d ~= 125 and d ~= 75 then
        -- 1 mm from afocal: the focal length (f1 f2 / (f1 + f2 - d)) is
        -- finite, the principal planes some 2500 mm away.
        rel(fo.F2, 100 * f2 / (100 + f2 - d), 1e-6, name .. ': F2')
    end
end

-- The paraxial image of an object 1000 mm in front: the objective images it
-- 1/(1/100 - 1/1000) behind itself, the eyepiece that image; the thickness
-- before the image follows it when tied.
for _, c in ipairs({{'Keplerian', 25, 125}, {'Keplerian 1 mm short', 25, 124}, {'Galilean', -25, 75},
                    {'Galilean 1 mm long', -25, 76}}) do
    local name, f2, d = c[1], c[2], c[3]
    telescope(f2, d, 1000)
    pim_reaction(true)
    local s1 = 1 / (1 / 100 - 1 / 1000)
    rel(get('THI S 3'), image(f2, d - s1), 1e-9, name .. ': the tied image distance')
end

-- Pupils at infinity. The exit pupil: the stop in the front focal plane of
-- one lens.
blank()
set('THI S 1', 1e10)
set('P_VAL', 10)
set('THI S 2', 50)
ins_surf('S 3', 'IDEAL')
set('EFL S 3', 50)
set('THI S 3', 50)
local fo = first_order()
assert(fo.m_XP == 1e13 and fo.XP_POS[3] == 1e13, 'image space telecentric')
-- An entrance pupil at infinity, the stop in the back focal plane of the lens
-- and the last surface: its image is the rear focal point, the stop, at a
-- magnification of 0.
blank()
set('THI S 1', 1e10)
change_surf('S 2', 'IDEAL')
set('EFL S 2', 50)
set('THI S 2', 50)
ins_surf('S 3')
set('THI S 3', 30)
set_stop(3)
fo = first_order()
assert(fo.m_ENP == 0 and fo.ENP_POS[3] == -1e13, 'object space telecentric')
check.near(fo.XP_POS[3], 0, 1e-9, 'object space telecentric: XP_POS')
assert(fo.m_XP == 0, 'object space telecentric: m_XP')

-- The stop 40 mm behind the Keplerian's eyepiece: imaged back through the
-- eyepiece to 1/(1/40 - 1/25) = -66.7 mm, that is 58.3 mm behind the
-- objective, which images a point 140 mm behind itself there: the entrance
-- pupil, at a magnification 0.6 * 0.417 = 0.25 (stop over entrance pupil,
-- inverted). The stop is the last surface: the exit pupil lies on it, the
-- size of the stop.
for _, c in ipairs({{'Keplerian', 25, 125}, {'Galilean', -25, 75}}) do
    local name, f2, d = c[1], c[2], c[3]
    telescope(f2, d)
    set('THI S 3', 40)
    ins_surf('S 4')
    set('THI S 4', 20)
    set_stop(4)
    local back = 1 / (1 / 40 - 1 / f2)         -- the stop's image through the eyepiece, reversed
    local mid = d + back                       -- that image behind the objective
    local enp = 1 / (1 / mid - 1 / 100)        -- the object of it through the objective
    local m_enp = (40 / back) * (mid / enp)
    fo = first_order()
    rel(fo.ENP_POS[3], enp, 1e-9, name .. ': ENP_POS')
    rel(fo.m_ENP, m_enp, 1e-9, name .. ': m_ENP')
    check.near(fo.XP_POS[3], 0, 1e-9, name .. ': XP_POS on the stop')
    rel(fo.m_XP, m_enp, 1e-9, name .. ': m_XP')
end

-- A focal lens the same way: the Cooke triplet's exit pupil (the stop's image
-- through the faces behind it) and its tied image distance against a
-- paraxial trace of its prescription, n' u' = n u - y (n' - n) c.
blank()
do  -- the example reports what it builds; only the lens is wanted here
    local print_, write_ = print, io.write
    print, io.write = function() end, function() end
    runfile('cooke_triplet')
    print, io.write = print_, write_
end
pim_reaction(true)
local rows = cooke_triplet.rows
local function paraxial(y, u, from)
    local n = index('S ' .. (from - 1), 1)  -- the medium in front of surface `from`
    for k = from, #rows + 1 do
        local n2 = index('S ' .. k, 1)
        u = (n * u - y * (n2 - n) / rows[k - 1].rdy) / n2
        if k <= #rows then y = y + rows[k - 1].thi * u end
        n = n2
    end
    return -y / u  -- where the ray crosses the axis behind the last face
end
rel(first_order().XP_POS[3], paraxial(0, 1e-6, cooke_triplet.stop), 1e-12, 'triplet: XP_POS')
rel(get('THI S 7'), paraxial(1e-2, 1e-12, 2), 1e-12, 'triplet: the tied image distance')
print('afocal first order: ok')
