-- Glasses of the three makers' catalogues end to end: a plano-convex lens of
-- radius R in glass G, in air at 20 degrees and 1 atm, has the focal length
-- F2 = R / (n - 1), n the glass's index relative to that air. n from the
-- makers' published data, written out here: the three-term Sellmeier formula
-- gives the index relative to air at the data's temperature (OHARA 25 degrees,
-- SCHOTT and CDGM 20); an OHARA glass comes to 20 degrees through its absolute
-- index, by the maker's temperature coefficients (dn = (n^2 - 1) / (2 n) D(dT),
-- n absolute at 25 degrees), and without them keeps its absolute index.
local check = runfile('case_helpers')
local singlet = runfile('singlet')

local glasses = {
    {name = 'N-BAF10|SCHOTT', T = 20, B = {1.5851495, 0.143559385, 1.08521269},
     C = {0.00926681282, 0.0424489805, 105.613573}},
    {name = 'H-ZF52|CDGM', T = 20, B = {0.409982615, 2.37517176, 1.83913582},
     C = {0.0621421199, 185.055134, 0.0136093459}},
    {name = 'S-LAH79|OHARA', T = 25, B = {2.32557148, 0.507967133, 2.43087198},
     C = {0.0132895208, 0.0528335449, 161.122408},
     D = {6.01e-06, 1.31e-08, -3.15e-11, 1.12e-06, 1.27e-09, 0.26}},
    -- A negative C2: a term without a real pole.
    {name = 'S-FPL52|OHARA', T = 25, B = {1.06785857, 0.0335857718, 1.10219763},
     C = {0.00699227302, -0.0207608925, 226.496541}},
}
local R = 50
local wavelengths = {0.5875618, 0.4861327, 0.6562725, 1.01398}

local function sellmeier(g, wl)
    local s, m = wl * wl, 1
    for i = 1, 3 do m = m + g.B[i] * s / (s - g.C[i]) end
    return math.sqrt(m)
end

-- The index relative to air at 20 degrees; air20 and air25 the program's air
-- at the wavelength.
local function relative_index(g, wl, air20, air25)
    local n = sellmeier(g, wl)
    if g.T == 20 then return n end
    local abs = n * air25
    local D = 0
    if g.D then
        local dT = 20 - g.T
        local d0, d1, d2, e0, e1, ltk = table.unpack(g.D)
        D = d0 * dT + d1 * dT ^ 2 + d2 * dT ^ 3 + (e0 * dT + e1 * dT ^ 2) / (wl ^ 2 - ltk ^ 2)
    end
    return (abs + (abs ^ 2 - 1) / (2 * abs) * D) / air20
end

singlet.build{r1 = R, r2 = 0, t = 5}
for _, g in ipairs(glasses) do
    set('GLS2 S 2', g.name)
    for _, wl in ipairs(wavelengths) do
        set('WL W 1', wl)
        local air20 = air_index(1)
        set('TEM', 25)
        local air25 = air_index(1)
        set('TEM', 20)
        local f = R / (relative_index(g, wl, air20, air25) - 1)
        check.near(first_order().F2, f, 1e-9 * f, g.name .. ' at ' .. wl)
    end
end
