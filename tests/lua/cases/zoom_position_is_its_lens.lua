-- A zoom position is the lens at that position: at every position z the first
-- order, the reference-ray report, every spot and the cost's slots of z are
-- those of the same lens after sys_dezoom(z). The stop clips each position's
-- own beam (a stop that took the widest beam of all positions passed more than
-- the pupil at the others), and a surface that is the stop at other positions
-- only clips nothing at this one. AUT_APE lists the largest size over the
-- positions.
local whole = runfile('system_state')

local function same_as_dezoomed(what)
    local d = whole.positions_differ()
    if d then error(what .. ': ' .. d, 2) end
end

local function singlet(object, back)
    blank()
    set('THI S 1', object)
    ins_surf('S 2', {rdy = 50, thi = 5, glass = 'N-BK7|SCHOTT'})
    ins_surf('S 3', {rdy = -200, thi = back})
    set_stop(2)
    del('S 4')
end

local relay_rows = {{-150, 2, 'N-BK7|SCHOTT'}, {150, 10}, {22.01359, 3.25896, 'N-SK16|SCHOTT'},
                    {-435.76044, 6.00755}, {-22.21328, 0.99997, 'F2|SCHOTT'}, {20.29192, 4.75041},
                    {79.68360, 2.95208, 'N-SK16|SCHOTT'}, {-18.39533, 42.20778}}
local function relay()
    blank()
    set('THI S 1', 1e10)
    for i, r in ipairs(relay_rows) do ins_surf('S ' .. (i + 1), {rdy = r[1], thi = r[2], glass = r[3]}) end
    set_stop(7)
    del('S 10')
    set('P_VAL', 8)
    ins_fld(2, {y = 10})
    ins_fld(3, {y = 14})
end

-- The pupil zoomed, EPD 10 and 20: position 1 traces the beam of EPD 10, as
-- the lens of EPD 10 alone does; the listing keeps the largest size.
singlet(1e10, 40)
set('P_VAL', 10)
set_zooms(2)
zoom('P_VAL')
set('P_VAL', 20, 2)
local s1 = spot_data({z = 1, grid = 20})
assert(get('AUT_APE S 2') == 10, 'AUT_APE lists the largest stop size over the positions')
same_as_dezoomed('a zoomed pupil')
sys_dezoom(1)
local alone = spot_data({grid = 20})
assert(get('AUT_APE S 2') == 5 and s1.rays == alone.rays and s1.rays == 208,
       string.format('position 1 traces %d rays, its lens alone %d', s1.rays, alone.rays))

-- The pupil fixed, the beam on the stop changed by a zoomed air space.
relay()
set_zooms(3)
zoom('THI S 3')
for z, t in ipairs({10, 20, 35}) do set('THI S 3', t, z) end
for z = 1, 3 do
    local n = spot_data({z = z, grid = 20}).rays
    assert(n == 208, string.format('zoom %d traces %d rays of the grid of 20', z, n))
end
same_as_dezoomed('a zoomed air space')

-- The families of zoomed parameters that move the stop's beam: the object
-- distance of a finite conjugate, the field heights and their vignetting and
-- weights, the pupil's type, the wavelengths and the primary one.
local families = {
    ['object distance'] = function()
        singlet(200, 60)
        set('PUPIL', 'ONA')
        set('P_VAL', 0.05)
        set('FTYP', 'HEIGHT')
        ins_fld(2, {y = 5})
        set_zooms(3)
        zoom('THI S 1')
        set('THI S 1', 150, 2)
        set('THI S 1', 300, 3)
    end,
    ['fields and vignetting'] = function()
        relay()
        set_zooms(2)
        for _, k in ipairs({'Y F 2', 'VYP F 2', 'VYM F 3', 'WT F 3'}) do zoom(k) end
        set('Y F 2', 4, 2)
        set('VYP F 2', 0.4, 2)
        set('VYM F 3', 0.2, 1)
        set('WT F 3', 3, 2)
    end,
    ['pupil type'] = function()
        relay()
        set_zooms(2)
        set('APE S 7', 'CIR')
        set('SZY S 7', 3.2)
        set('MX_APE S 7', 3.2)
        zoom('PUPIL')
        zoom('P_VAL')
        set('P_VAL', 6, 2)
        set('PUPIL', 'STP', 2)
    end,
    ['wavelengths'] = function()
        relay()
        ins_wl(2, 0.48613)
        set_zooms(2)
        zoom('WL W 2')
        set('WL W 2', 0.65627, 2)
        zoom_pwl()
        set_pwl(2, 2)
    end,
}
local names = {}
for name in pairs(families) do names[#names + 1] = name end
table.sort(names)
for _, name in ipairs(names) do
    families[name]()
    same_as_dezoomed(name)
end

-- A zoomed stop: a plane in front of the triplet is the stop at position 2
-- only. At position 1 it clips nothing (it used to clip at the size of the
-- beam of every field there), and at position 2 it clips that position's
-- pupil.
runfile('cooke_triplet')
blank()
cooke_triplet.build()
set_zooms(2)
zoom_stop()
ins_surf('S 2', {thi = 2})
set_stop(2, 2)
assert(get_stop(1) == 6 and get_stop(2) == 2)
same_as_dezoomed('a zoomed stop')
for z = 1, 2 do
    local n = spot_data({z = z, grid = 20}).rays
    assert(n == 208, string.format('zoom %d traces %d rays of the grid of 20', z, n))
end
