#pragma once
// Sorted wavelength tables of the interpolating material models, and the linear
// interpolation over them.
#include <algorithm>
#include <complex>
#include <cstddef>
#include <valarray>
#include <vector>

inline constexpr std::size_t k_max_table_rows = 100;
inline constexpr double k_min_table_wavelength = 0.001;  // micrometres

struct k_IndexTableRow {
    double wl;
    std::complex<double> nk;  // (n, k)
};

struct k_TransmittanceTableRow {
    double wl;
    double t;
};

// Both builders check, in this order: equal sizes ("Intermopation data: Wavelength
// and data sizes do not match!"), not empty ("Interpolation data: Data is empty!"),
// at most 100 rows ("Interpolation data: Max wavelengths reached!"), every
// wavelength a finite number of at least 0.001 um ("Interpolation data: Invalid
// wavelength!"); then sort the rows by wavelength and refuse equal neighbours
// ("Interpolation data: Duplicate wavelength encountered!"). Failures throw
// APPception.
std::vector<k_IndexTableRow> make_index_table(const std::valarray<double>& wavelengths,
                                              const std::valarray<std::complex<double>>& values);
std::vector<k_TransmittanceTableRow> make_transmittance_table(
    const std::valarray<double>& wavelengths, const std::valarray<double>& transmittances);

// Linear interpolation at wl over a strictly ascending table w[0..count) with values
// v: one row gives its value; otherwise the lowest interval w[i] <= wl <= w[i+1]
// (at a shared node the lower one); outside every interval, V{}. No allocation.
template <class V>
V interpolate_table(const double* w, const V* v, std::size_t count, double wl) {
    if (count == 1) return v[0];
    // First node not below wl; the interval ending there is the lowest holding wl.
    const double* it = std::lower_bound(w, w + count, wl);
    if (it == w + count) return V{};
    std::size_t j = static_cast<std::size_t>(it - w);
    if (j == 0) {
        if (!(wl == w[0])) return V{};
        j = 1;
    }
    const std::size_t i = j - 1;
    return v[i] + (v[i + 1] - v[i]) * (wl - w[i]) / (w[i + 1] - w[i]);
}
