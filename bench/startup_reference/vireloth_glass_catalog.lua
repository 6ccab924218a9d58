-- The installation's glass catalogue: a Lua data file that vireloth_media.lua
-- reads at start-up and loads, glass by glass, with add_catalog_glass. Each
-- catalogue names its source; each glass is the information table and the
-- model-data table that add_catalog_glass takes (see list_glass_info for what
-- a loaded glass holds). A glass is found as NAME|CATALOGUE, e.g. N-BK7|SCHOTT.
--
-- Units: wavelengths in micrometres, Sellmeier C1..C3 in square micrometres,
-- density in g/cm^3. Glass indices are relative to air at 20 degrees Celsius,
-- as the makers publish them; the program turns them into absolute indices
-- with the index of air at the system's temperature and pressure.
--
-- Sellmeier rows: B1, B2, B3, C1, C2, C3, then the ends of the wavelength range
-- over which the formula is used (outside it the glass has no index).
-- Temperature rows (SCHOTT model): D0, D1, D2, E0, E1, lambda_TK (micrometres),
-- the reference temperature and the temperature of the index data (Celsius).
-- Interpolated media: a row of wavelengths, a row of n and a row of k.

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

return {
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
    },
    {
        catalog = 'MISC',
        source = [[FUSED_SILICA: I. H. Malitson, "Interspecimen comparison of the refractive
index of fused silica", J. Opt. Soc. Am. 55, 1205-1209 (1965), 0.21-3.71 um,
20 degrees Celsius; nd 1.45846. Density 2.20.
CAF2: I. H. Malitson, "A redetermination of some optical properties of calcium
fluoride", Appl. Opt. 2, 1103-1107 (1963), 0.23-9.7 um; nd 1.43385.
Density 3.18.]],
        glasses = {
            {info = {glass = 'FUSED_SILICA', density = 2.20},
             data = {dispersion = 'SELLMEIER',
                     dispersion_data = sellmeier(0.6961663, 0.4079426, 0.8974794,
                                                 0.0684043 ^ 2, 0.1162414 ^ 2, 9.896161 ^ 2, 0.21, 3.71)}},
            {info = {glass = 'CAF2', density = 3.18},
             data = {dispersion = 'SELLMEIER',
                     dispersion_data = sellmeier(0.5675888, 0.4710914, 3.8484723,
                                                 0.050263605 ^ 2, 0.1003909 ^ 2, 34.649040 ^ 2, 0.23, 9.7)}},
        },
    },
    {
        catalog = 'METAL',
        source = [[Mirror metals, n and k between the listed wavelengths interpolated linearly.
AG, AU: P. B. Johnson and R. W. Christy, "Optical constants of the noble
metals", Phys. Rev. B 6, 4370-4379 (1972): their table at photon energies
0.64 to 3.50 eV, converted to wavelength (lambda = 1.23984 / E).
AL: the Lorentz-Drude model of A. D. Rakic, A. B. Djurisic, J. M. Elazar and
M. L. Majewski, "Optical properties of metallic films for vertical-cavity
optoelectronic devices", Appl. Opt. 37, 5271-5283 (1998), with its aluminium
parameters, evaluated at the listed wavelengths.
Normal-incidence reflectance in air at 550 nm from these: AG 0.983, AL 0.915,
AU 0.79. Densities 10.49, 2.70, 19.32.]],
        glasses = {
            {info = {glass = 'AG', density = 10.49},
             data = {dispersion = 'INTERPOLATE', dispersion_data = {
                 {0.3542, 0.3668, 0.3803, 0.3961, 0.4133, 0.4305, 0.4509, 0.4714, 0.4959, 0.5209, 0.5486, 0.5821,
                  0.6168, 0.6595, 0.7045, 0.7560, 0.8211, 0.8920, 0.9840, 1.088, 1.216, 1.393, 1.610, 1.937},
                 {0.10, 0.07, 0.05, 0.05, 0.05, 0.04, 0.04, 0.05, 0.05, 0.05, 0.06, 0.05,
                  0.06, 0.05, 0.04, 0.03, 0.04, 0.04, 0.04, 0.04, 0.09, 0.13, 0.15, 0.24},
                 {1.419, 1.657, 1.864, 2.070, 2.275, 2.462, 2.657, 2.869, 3.093, 3.324, 3.586, 3.858,
                  4.152, 4.483, 4.838, 5.242, 5.727, 6.312, 6.992, 7.795, 8.828, 10.10, 11.85, 14.08}}}},
            {info = {glass = 'AU', density = 19.32},
             data = {dispersion = 'INTERPOLATE', dispersion_data = {
                 {0.3542, 0.3668, 0.3803, 0.3961, 0.4133, 0.4305, 0.4509, 0.4714, 0.4959, 0.5209, 0.5486, 0.5821,
                  0.6168, 0.6595, 0.7045, 0.7560, 0.8211, 0.8920, 0.9840, 1.088, 1.216, 1.393, 1.610, 1.937},
                 {1.50, 1.48, 1.46, 1.47, 1.46, 1.45, 1.38, 1.31, 1.04, 0.62, 0.43, 0.29,
                  0.21, 0.14, 0.13, 0.14, 0.16, 0.17, 0.22, 0.27, 0.35, 0.43, 0.56, 0.92},
                 {1.866, 1.895, 1.933, 1.952, 1.958, 1.948, 1.914, 1.849, 1.833, 2.081, 2.455, 2.863,
                  3.272, 3.697, 4.103, 4.542, 5.083, 5.663, 6.350, 7.150, 8.145, 9.519, 11.21, 13.78}}}},
            {info = {glass = 'AL', density = 2.70},
             data = {dispersion = 'INTERPOLATE', dispersion_data = {
                 {0.35, 0.40, 0.45, 0.50, 0.55, 0.60, 0.65, 0.70, 0.75, 0.80, 0.85,
                  0.90, 0.95, 1.00, 1.10, 1.20, 1.30, 1.40, 1.50, 1.60, 1.80, 2.00},
                 {0.344, 0.4534, 0.5897, 0.7612, 0.9656, 1.189, 1.42, 1.694, 2.141, 2.674, 2.512,
                  2.014, 1.674, 1.478, 1.305, 1.269, 1.302, 1.375, 1.477, 1.599, 1.89, 2.227},
                 {4.097, 4.706, 5.311, 5.9, 6.458, 6.976, 7.467, 7.96, 8.387, 8.335, 8.009,
                  8.212, 8.712, 9.282, 10.44, 11.57, 12.67, 13.75, 14.81, 15.85, 17.9, 19.91}}}},
        },
    },
}
