-- The benchmark's reference catalogue: the installation's glass catalogue as it
-- was before the makers' table, 16 media: the 11 SCHOTT glasses below, then
-- the other media of the installed catalogue, which the benchmark puts beside
-- this file as vireloth_other_media.lua. Read by the media script of then
-- (vireloth_media.lua beside this file), as that catalogue was.

local function sellmeier(b1, b2, b3, c1, c2, c3, lo, hi)
    return {b1, b2, b3, c1, c2, c3, lo, hi}
end

-- The maker's tabulated lines run from the i line (365.01 nm) to 2325.42 nm:
-- the range of use of its formulas here.
local function schott(name, density, coefficients, temperature)
    local data = {dispersion = 'SELLMEIER',
                  dispersion_data = sellmeier(coefficients[1], coefficients[2], coefficients[3],
                                              coefficients[4], coefficients[5], coefficients[6], 0.36501, 2.32542)}
    if temperature then data.dndt_data = temperature end
    return {info = {glass = name, density = density}, data = data}
end

local catalogs = dofile(find_a_path('vireloth_other_media'))
table.insert(catalogs, 1,
    {
        catalog = 'SCHOTT',
        source = [[SCHOTT AG, optical glass data sheets (Sellmeier coefficients B1-B3, C1-C3;
density); temperature coefficients after SCHOTT Technical Information TIE-19,
"Temperature coefficient of the refractive index". Published nd (587.5618 nm):
N-BK7 1.51680, N-SK16 1.62041, N-BAK4 1.56883, N-K5 1.52249, N-LAK9 1.69100,
N-F2 1.62005, F2 1.62004, N-SF5 1.67271, N-SF6 1.80518, N-SF11 1.78472,
SF10 1.72825.]],
        glasses = {
            schott('N-BK7', 2.51,
                   {1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144, 103.560653},
                   {1.86e-6, 1.31e-8, -1.37e-11, 4.34e-7, 6.27e-10, 0.170, 20, 20}),
            schott('N-SK16', 3.58,
                   {1.34317774, 0.241144399, 0.994317969, 0.00704687339, 0.0229005, 92.7508526}),
            schott('N-BAK4', 3.05,
                   {1.28834642, 0.132817724, 0.945395373, 0.00779980626, 0.0315631177, 105.965875}),
            schott('N-K5', 2.59,
                   {1.08511833, 0.199562005, 0.930511663, 0.00661099503, 0.024110866, 111.982777}),
            schott('N-LAK9', 3.51,
                   {1.46231905, 0.344399589, 1.15508372, 0.00724270156, 0.0243353131, 85.4686868}),
            schott('N-F2', 2.65,
                   {1.39757037, 0.159201403, 1.2686543, 0.00995906143, 0.0546931752, 119.248346}),
            schott('F2', 3.60,
                   {1.34533359, 0.209073176, 0.937357162, 0.00997743871, 0.0470450767, 111.886764}),
            schott('N-SF5', 2.86,
                   {1.52481889, 0.187085527, 1.42729015, 0.011254756, 0.0588995392, 129.141675}),
            schott('N-SF6', 3.37,
                   {1.77931763, 0.338149866, 2.08734474, 0.0133714182, 0.0617533621, 174.01759}),
            schott('N-SF11', 3.22,
                   {1.73759695, 0.313747346, 1.89878101, 0.013188707, 0.0623068142, 155.23629}),
            schott('SF10', 4.28,
                   {1.61625977, 0.259229334, 1.07762317, 0.0127534559, 0.0581983954, 116.60768}),
        },
    })
return catalogs
