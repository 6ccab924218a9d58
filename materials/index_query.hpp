#pragma once
// The record of one index evaluation and the parameter record of the gas models.
//
// A glass fills a k_IndexQuery with n = k = 0, the wavelength and the environment,
// and hands it to its dispersion model, which writes n and k and then lets its
// index environment model make them absolute in place; the absorption model then
// reads k, wl and air from the same record.
//
// n and k are one complex index n + ik: data relative to air (the Schott model's)
// are made absolute together, both times the index of the air they are relative to,
// which is then `air`; the record's wavelength, an air wavelength, is air * wl in
// vacuum, where it meets the absolute k.

// Units: wl in micrometres, tem in degrees Celsius, pre in standard atmospheres,
// rh in percent.
struct k_IndexQuery {
    double n = 0.0;    // real part of the index
    double k = 0.0;    // extinction coefficient
    double wl = 0.0;
    double tem = 0.0;
    double pre = 0.0;
    double rh = 0.0;
    // The index of air that turns wl into the vacuum wavelength air * wl, set
    // by the environment model: 1 until it does.
    double air = 1.0;
};

// Constants of the gas refractivity (n - 1) * 1e8 = A + B s/(C s - 1) + D s/(E s - 1),
// s = wl^2, at T_m and one atmosphere, with the thermal coefficient F; the wavelength
// range may be given in either order. The defaults are standard air.
struct k_Params_Gas {
    double A = 6432.8;
    double B = 2949810.0;
    double C = 146.0;      // squared wavenumber of the first pole, 1/um^2
    double D = 25540.0;
    double E = 41.0;       // squared wavenumber of the second pole, 1/um^2
    double F = 0.0034785;  // per degree
    double T_m = 15.0;     // degrees Celsius
    double wl_min = 0.17;  // micrometres
    double wl_max = 20.0;  // micrometres
};
