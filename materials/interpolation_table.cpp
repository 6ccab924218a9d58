/*
 * Turns wavelength and value arrays given in any order into the strictly ascending rows that
 * interpolate_table needs. Both public builders only pick the row type and share one template, so
 * their checks, messages and order of failure stay identical.
 */
#include "materials/interpolation_table.hpp"

#include <cmath>

#include "base/exceptions.hpp"

namespace {

template <class Row, class Value>
std::vector<Row> make_table(const std::valarray<double>& wavelengths,
                            const std::valarray<Value>& values) {
    // Equal sizes are established first, so values[i] in the loop stays in bounds.
    if (wavelengths.size() != values.size())
        throw APPception("Intermopation data: Wavelength and data sizes do not match!");
    if (wavelengths.size() == 0) throw APPception("Interpolation data: Data is empty!");
    if (wavelengths.size() > k_max_table_rows)
        throw APPception("Interpolation data: Max wavelengths reached!");
    std::vector<Row> rows;
    rows.reserve(wavelengths.size());
    for (std::size_t i = 0; i < wavelengths.size(); ++i) {
        const double w = wavelengths[i];
        // NaN and infinity are refused here too: they cannot be sorted.
        if (!(k_min_table_wavelength <= w && w < HUGE_VAL))
            throw APPception("Interpolation data: Invalid wavelength!");
        rows.push_back(Row{w, values[i]});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.wl < b.wl; });
    // Sorting has made equal wavelengths adjacent, so comparing neighbours finds every duplicate:
    // 0.5, 0.4, 0.5 becomes 0.4, 0.5, 0.5 and throws at i = 2. A repeated first wavelength would
    // make interpolate_table divide zero by zero there.
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i].wl == rows[i - 1].wl)
            throw APPception("Interpolation data: Duplicate wavelength encountered!");
    return rows;
}

}  // namespace

std::vector<k_IndexTableRow> make_index_table(const std::valarray<double>& wavelengths,
                                              const std::valarray<std::complex<double>>& values) {
    return make_table<k_IndexTableRow>(wavelengths, values);
}

std::vector<k_TransmittanceTableRow> make_transmittance_table(
    const std::valarray<double>& wavelengths, const std::valarray<double>& transmittances) {
    return make_table<k_TransmittanceTableRow>(wavelengths, transmittances);
}
