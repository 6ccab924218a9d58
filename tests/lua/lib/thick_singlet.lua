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

function M.build()
    ins_myglass({glass = 'N150'}, {dispersion_data = {{0.3, 2.0}, {M.n, M.n}, {0, 0}}})
    runfile('singlet').build{r1 = M.R1, r2 = M.R2, t = M.d, glass = 'N150', object = M.object, back = M.back}
end

return M
