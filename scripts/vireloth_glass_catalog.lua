-- The installation's glass catalogue, its media other than the makers' optical
-- glasses: a Lua data file that vireloth_media.lua reads at start-up and loads,
-- glass by glass, with add_catalog_glass. The makers' glasses (SCHOTT, OHARA,
-- CDGM) are in the table vireloth_glass_catalog.tsv beside it. Each catalogue
-- names its source; each glass is the information table and the model-data
-- table that add_catalog_glass takes (see list_glass_info for what a loaded
-- glass holds). A glass is found as NAME|CATALOGUE, e.g. CAF2|MISC.
--
-- Units: wavelengths in micrometres, Sellmeier C1..C3 in square micrometres,
-- density in g/cm^3. Glass indices are relative to air at 20 degrees Celsius;
-- the program turns them into absolute indices with the index of air at the
-- system's temperature and pressure.
--
-- Sellmeier rows: B1, B2, B3, C1, C2, C3, then the ends of the wavelength range
-- over which the formula is used (outside it the glass has no index).
-- Interpolated media: a row of wavelengths, a row of n and a row of k (k, as n,
-- relative to air).

local function sellmeier(b1, b2, b3, c1, c2, c3, lo, hi)
    return {b1, b2, b3, c1, c2, c3, lo, hi}
end

return {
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
