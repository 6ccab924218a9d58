-- A medium's k, like its n, is relative to air: the index the program holds
-- is n_air (n + ik), and a path of d mm keeps exp(-4 pi k d / lambda) of a
-- ray's power, lambda the air wavelength (the held k over the vacuum
-- wavelength n_air lambda). A medium given absolute (its index model the
-- gas's) keeps its k, and its path keeps exp(-4 pi k d / (n_air lambda)).
-- A bare mirror reflects what the Fresnel formula gives for the held index
-- against the air's, for a metal of the user's and for the catalogue's
-- silver at one of its table's wavelengths (0.5486 um: n 0.06, k 3.586).
local check = runfile('case_helpers')

local function power(node)
    local e2 = 0
    for _, c in ipairs(node.E) do e2 = e2 + c * c end
    return e2
end
-- The axial ray's nodes on S 2 and S 3 (leaving, then arriving).
local function axial_nodes()
    assert(trace_ray({}, {0, 0}, true).success)
    local at = {}
    for _, node in ipairs(ray_info({}).nodes) do
        at[node.sur] = at[node.sur] or {}
        table.insert(at[node.sur], node)
    end
    return at
end
local function system(wl)
    blank()
    set('THI S 1', 1e10)
    set('WL W 1', wl)
    set('P_VAL', 2)
end

-- A slab 3 mm thick, relative to air (the default model) and absolute.
for _, c in ipairs({{'GREY', {}, true}, {'GREY_GAS', {dndt = 'GAS'}, false}}) do
    system(0.55)
    local data = {dispersion_data = {{0.4, 0.8}, {1.5, 1.5}, {2e-5, 2e-5}}}
    for key, value in pairs(c[2]) do data[key] = value end
    ins_myglass({glass = c[1]}, data)
    ins_surf('S 2', {thi = 3, glass = c[1]})
    ins_surf('S 3', {thi = 10})
    local a = air_index(1)
    local n, k = index('S 2', 1)
    if c[3] then
        check.near(n, 1.5 * a, 1e-15, c[1] .. ': n')
        check.near(k, 2e-5 * a, 1e-20, c[1] .. ': k')
    else
        check.near(k, 2e-5, 1e-20, c[1] .. ': k')
    end
    local at = axial_nodes()
    local leaving, arriving = at['S 2'][#at['S 2']], at['S 3'][1]
    assert(leaving.medium == c[1] and arriving.medium == c[1])
    local lambda = 0.55e-3
    local kept = math.exp(-4 * math.pi * k * 3 / (a * lambda))
    check.near(power(arriving) / power(leaving), kept, 1e-12, c[1] .. ': power kept')
    if c[3] then check.near(kept, math.exp(-4 * math.pi * 2e-5 * 3 / lambda), 1e-14, c[1] .. ': k in air') end
end

-- Bare mirrors at normal incidence: R = |(1 - (n + ik)) / (1 + (n + ik))|^2,
-- the held index over the air's.
for _, m in ipairs({{'MIRROR', 0.2, 3.0}, {'AG|METAL', 0.06, 3.586}}) do
    system(0.5486)
    if m[1] == 'MIRROR' then
        ins_myglass({glass = 'MIRROR'}, {dispersion_data = {{0.4, 0.8}, {m[2], m[2]}, {m[3], m[3]}}})
    end
    ins_surf('S 2', {thi = -10, glass = m[1]})
    local a = air_index(1)
    local n, k = index('S 2', 1)         -- the metal's, while S 2 transmits into it
    check.near(n, m[2] * a, 1e-15, m[1] .. ': n')
    check.near(k, m[3] * a, 1e-15, m[1] .. ': k')
    set('RFR S 2', 'REFLECT')
    set_stop(2)
    del('S 3')
    local at = axial_nodes()
    local arriving, leaving = at['S 2'][1], at['S 2'][2]
    assert(leaving.type == 'R', m[1])
    local R = ((1 - m[2]) ^ 2 + m[3] ^ 2) / ((1 + m[2]) ^ 2 + m[3] ^ 2)
    check.near(power(leaving) / power(arriving), R, 1e-12, m[1] .. ': reflectance')
end
