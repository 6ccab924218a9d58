-- A ray refracted from air into an absorbing medium (a user glass of index
-- 1.7 + 0.8i relative to air, silver) carries, just behind the surface, the
-- power the bare interface does not reflect: its weight |E|^2 Re(ncost) there
-- over its weight arriving is 1 - |r|^2 with the Fresnel coefficient r of its
-- polarisation, for s light and for p light.
local check = runfile('case_helpers')

-- Complex numbers as {re, im}.
local function add(a, b) return {a[1] + b[1], a[2] + b[2]} end
local function sub(a, b) return {a[1] - b[1], a[2] - b[2]} end
local function mul(a, b) return {a[1] * b[1] - a[2] * b[2], a[1] * b[2] + a[2] * b[1]} end
local function div(a, b)
    local d = b[1] * b[1] + b[2] * b[2]
    return {(a[1] * b[1] + a[2] * b[2]) / d, (a[2] * b[1] - a[1] * b[2]) / d}
end
local function abs2(a) return a[1] * a[1] + a[2] * a[2] end
local function csqrt(a)  -- the principal root, real part >= 0
    local r = math.sqrt(abs2(a))
    local re = math.sqrt((r + a[1]) / 2)
    local im = math.sqrt((r - a[1]) / 2)
    return {re, a[2] < 0 and -im or im}
end

-- 1 - |r|^2 for s and p from air of index a into n at the angle t (degrees).
local function transmitted(a, n, t)
    local c, s = math.cos(math.rad(t)), math.sin(math.rad(t))
    local n1c = {a * c, 0}
    local xi = csqrt(sub(mul(n, n), {(a * s) ^ 2, 0}))  -- n cos of the refracted wave
    local rs = div(sub(n1c, xi), add(n1c, xi))
    local n2c = mul(mul(n, n), {c, 0})
    local axi = mul({a, 0}, xi)
    local rp = div(sub(n2c, axi), add(n2c, axi))
    return 1 - abs2(rs), 1 - abs2(rp), xi
end

local function weight(node)
    local E = node.E
    local e2 = 0
    for i = 1, 6 do e2 = e2 + E[i] * E[i] end
    return e2 * node.ncost[1]
end

local angles = {0, 30, 60, 80}
for _, medium in ipairs({{'DARK', 1.7, 0.8}, {'AG|METAL'}}) do
    blank()
    local a = air_index(1)
    local n
    if medium[2] then
        ins_myglass({glass = medium[1]}, {dispersion_data = {{0.4, 0.8}, {medium[2], medium[2]}, {medium[3], medium[3]}}})
        n = {medium[2] * a, medium[3] * a}  -- the index as the program holds it: n and k relative to air
    end
    set('THI S 1', 1e10)
    set('GLS2 S 2', medium[1])
    set('Y F 1', angles[1])
    for f = 2, #angles do ins_fld(f, {y = angles[f]}) end
    for _, pol in ipairs({{'s', {1, 0, 0, 0}}, {'p', {0, 0, 1, 0}}}) do
        set('POL_STATE', pol[2])
        for f, t in ipairs(angles) do
            local what = medium[1] .. ', ' .. pol[1] .. ' at ' .. t
            assert(trace_ray({f = f}, {0, 0}, true).success, what)
            local nodes = ray_info({}).nodes
            local arriving, leaving = nodes[1], nodes[2]
            assert(arriving.sur == 'S 2' and leaving.sur == 'S 2' and leaving.type == 'T', what)
            -- s light lies along x, p light in the plane of incidence.
            assert((pol[1] == 's') == (arriving.E[3] == 0 and arriving.E[5] == 0), what)
            if not n then
                -- The metal's index, from the refracted wave's n cos at the
                -- normal, where it is the index itself.
                assert(t == 0)
                n = {leaving.ncost[1], leaving.ncost[2]}
            end
            local Ts, Tp, xi = transmitted(a, n, t)
            check.near(leaving.ncost[1], xi[1], 1e-12, what .. ': Re n cos')
            check.near(leaving.ncost[2], xi[2], 1e-12, what .. ': Im n cos')
            local want = pol[1] == 's' and Ts or Tp
            check.near(weight(leaving) / weight(arriving), want, 1e-12 * want, what .. ': power entering')
        end
    end
end
print('absorbing glass ray power: ok')
