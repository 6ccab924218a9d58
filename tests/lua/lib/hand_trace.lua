-- Hand traces for the ray cases: vectors as {x, y, z}, the sag of a sphere,
-- a ray's meeting with a sphere, Snell's law, the published N-BK7 Sellmeier
-- index, the thick-lens power, the closeness of two vectors (that of numbers
-- is case_helpers' near) and a golden-section search.
-- run_case.sh puts this file beside each case that names it:
--     local hand = runfile('hand_trace')
local M = {}

-- Each component within tol (NaN never is), as case_helpers' near.
function M.near3(got, want, tol, what)
    for i, axis in ipairs({' x', ' y', ' z'}) do
        if not (math.abs(got[i] - want[i]) <= tol) then
            error(string.format('%s: got %.17g, want %.17g', (what or 'vector') .. axis, got[i], want[i]), 2)
        end
    end
end

function M.sub(a, b) return {a[1] - b[1], a[2] - b[2], a[3] - b[3]} end
function M.dot(a, b) return a[1] * b[1] + a[2] * b[2] + a[3] * b[3] end
function M.scale(a, s) return {a[1] * s, a[2] * s, a[3] * s} end
function M.norm(a) return math.sqrt(M.dot(a, a)) end
function M.unit(a) return M.scale(a, 1 / M.norm(a)) end

-- The sag of a sphere of curvature c at (x, y), from its vertex.
function M.sag(c, x, y)
    local r2 = x * x + y * y
    return c * r2 / (1 + math.sqrt(1 - c * c * r2))
end

-- Snell's law for a unit direction d at a unit normal (either sense), index ratio eta.
function M.refract(d, normal, eta)
    local n = M.dot(normal, d) < 0 and M.scale(normal, -1) or normal
    local c = M.dot(n, d)
    local k = math.sqrt(1 - eta * eta * (1 - c * c)) - eta * c
    return {eta * d[1] + k * n[1], eta * d[2] + k * n[2], eta * d[3] + k * n[3]}
end

-- N-BK7 (relative to air) at a wavelength in micrometres, from its published
-- Sellmeier coefficients.
function M.nbk7(lambda)
    local l2 = lambda * lambda
    local B = {1.03961212, 0.231792344, 1.01046945}
    local C = {0.00600069867, 0.0200179144, 103.560653}
    local n2 = 1
    for i = 1, 3 do n2 = n2 + B[i] * l2 / (l2 - C[i]) end
    return math.sqrt(n2)
end

-- The power of a thick lens of curvatures c1, c2, thickness t and index n in air.
function M.thick_lens_power(c1, c2, t, n) return (n - 1) * (c1 - c2 + (n - 1) * t * c1 * c2 / n) end

-- Where the ray from p along the unit u meets the sphere of curvature c whose
-- vertex is at z0 on the axis (the intersection nearest the vertex), and the
-- unit normal there.
function M.hit_sphere(p, u, z0, c)
    local q = {p[1], p[2], p[3] - z0}
    local B = u[3] - c * M.dot(q, u)
    local C = c * M.dot(q, q) - 2 * q[3]
    local t = C / (B + math.sqrt(B * B - c * C))
    local P = {q[1] + t * u[1], q[2] + t * u[2], q[3] + t * u[3]}
    return {P[1], P[2], P[3] + z0}, M.unit({c * P[1], c * P[2], c * P[3] - 1})
end

-- The minimum of f on [a, b] by golden-section search.
function M.golden_min(f, a, b)
    local g = (math.sqrt(5) - 1) / 2
    local x1, x2 = b - g * (b - a), a + g * (b - a)
    local f1, f2 = f(x1), f(x2)
    for _ = 1, 200 do
        if f1 < f2 then
            b, x2, f2 = x2, x1, f1
            x1 = b - g * (b - a)
            f1 = f(x1)
        else
            a, x1, f1 = x1, x2, f2
            x2 = a + g * (b - a)
            f2 = f(x2)
        end
    end
    return (a + b) / 2
end

return M
