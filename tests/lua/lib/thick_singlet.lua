-- The thick singlet of the first-order cases and its closed forms. A case
-- loads it with
--     local lens = runfile('thick_singlet')
--     lens.build()
-- and gets, at one zoom position, the singlet of runfile('singlet') with
-- R1 +80, R2 -80, thickness 4 in the model glass N150 (index 1.5 at every
-- wavelength), object plane 100 before it, image plane 66 behind it, stop at
-- the front vertex. Its thick-lens figures in air:
--     lens.f   focal length, 1/f = (n - 1)(1/R1 - 1/R2 + (n - 1) d / (n R1 R2))
--     lens.h1  front principal plane from the front vertex, -f (n - 1) d / (n R2)
--     lens.h2  rear principal plane from the rear vertex, -f (n - 1) d / (n R1)
--     lens.image_distance(s)  Gauss: the image of an object s before the
--              front vertex, from the rear vertex
local M = {n = 1.5, d = 4, R1 = 80, R2 = -80, object = 100, back = 66}

M.f = 1 / ((M.n - 1) * (1 / M.R1 - 1 / M.R2 + (M.n - 1) * M.d / (M.n * M.R1 * M.R2)))
M.h1 = -M.f * (M.n - 1) * M.d / (M.n * M.R2)
M.h2 = -M.f * (M.n - 1) * M.d / (M.n * M.R1)

function M.image_distance(s) return M.h2 + 1 / (1 / M.f - 1 / (s + M.h1)) end

-- The built-in cost of the singlet with curvatures c1, c2 and its image
-- plane back behind it, for an object at infinity and an entrance pupil epd
-- at the front vertex (whose aperture, radius epd / 2, is the stop), traced
-- by hand: grid x grid parallel rays spread evenly over 0.9 of the pupil,
-- those inside the stop pass; the mean square spread of their intercepts
-- about their centroid, times 1e6 (one field, one wavelength). The program
-- weighs each ray by the power Fresnel lets through, this trace weighs them
-- alike: the two differ by parts in 1e4.
function M.grid_cost(c1, c2, back, epd, grid)
    local hand = runfile('hand_trace')
    local h = 0.9 * epd / 2
    local step = 2 * h / (grid - 1)
    local sx, sy, sq, k = 0, 0, 0, 0
    for j = 0, grid - 1 do
        for i = 0, grid - 1 do
            local p, u = {-h + i * step, -h + j * step, -1}, {0, 0, 1}
            if p[1] ^ 2 + p[2] ^ 2 <= (epd / 2) ^ 2 then
                local normal
                p, normal = hand.hit_sphere(p, u, 0, c1)
                u = hand.refract(u, normal, 1 / M.n)
                p, normal = hand.hit_sphere(p, u, M.d, c2)
                u = hand.refract(u, normal, M.n)
                local t = (M.d + back - p[3]) / u[3]
                local x, y = p[1] + t * u[1], p[2] + t * u[2]
                sx, sy, sq, k = sx + x, sy + y, sq + x * x + y * y, k + 1
            end
        end
    end
    return (sq / k - (sx / k) ^ 2 - (sy / k) ^ 2) * 1e6
end

-- Object at infinity and an entrance pupil of diameter epd.
function M.at_infinity(epd)
    set('THI S 1', 1e10)
    set('PUPIL', 'EPD')
    set('P_VAL', epd)
end

function M.build()
    ins_myglass({glass = 'N150'}, {dispersion_data = {{0.3, 2.0}, {M.n, M.n}, {0, 0}}})
    runfile('singlet').build{r1 = M.R1, r2 = M.R2, t = M.d, glass = 'N150', object = M.object, back = M.back}
end

return M
