// Sag profiles of every shape along the local x or y axis, for drawing and
// for the surface lists.
#include <cmath>

#include "base/near_zero.hpp"
#include "surfaces/sphere.hpp"

namespace {

// Appends (s, sag) at s along the axis, when the sag is defined there.
void add_sample(const k_Sphere& shape, k_Profile& profile, bool along_y, double s, std::uint64_t z) {
    double sag = 0.0;
    const Eigen::Vector2d p = along_y ? Eigen::Vector2d(0.0, s) : Eigen::Vector2d(s, 0.0);
    if (shape.sag_at(p, sag, z) == k_Type_RayStatus::success) profile.emplace_back(s, sag);
}

}  // namespace

k_Profile k_Sphere::sample_sag_line(bool along_y, std::uint64_t z, std::uint64_t n, double h) const {
    k_Profile profile;
    if (n <= 1) return profile;
    const double step = h / static_cast<double>(n - 1);
    for (std::uint64_t i = 0; i < n; ++i) add_sample(*this, profile, along_y, static_cast<double>(i) * step, z);
    return profile;
}

k_Profile k_Sphere::sample_profile(std::uint64_t z, std::uint64_t n) const {
    return sample_sag_line(true, z, n, get_semi_aperture());
}

k_Profile k_Sphere::sample_section(bool along_y, std::uint64_t z, std::uint64_t n) const {
    return sample_sag_line(along_y, z, n, section_half_width(along_y));
}

k_Section_Profile k_Sphere::get_section_profile(bool along_y, std::uint64_t z, std::uint64_t n) const {
    k_Section_Profile result;
    if (n <= 1) return result;
    const std::vector<double> w = section_extent(along_y);
    double total = 0.0;
    for (std::size_t i = 0; i + 1 < w.size(); i += 2) total += w[i + 1] - w[i];
    if (near_zero(total)) return result;
    const double spacing = total / static_cast<double>(n - 1);
    for (std::size_t i = 0; i + 1 < w.size(); i += 2) {
        const double lo = w[i], hi = w[i + 1], L = hi - lo;
        if (near_zero(L)) continue;
        const double j = std::trunc(L / spacing);
        if (!(j > 1.0)) continue;
        // An interval centred on the axis with an even count samples the axis.
        const bool centred = near_zero(lo + hi) && std::fmod(j, 2.0) == 0.0;
        const double D = centred ? j : j - 1.0;
        const auto samples = static_cast<std::uint64_t>(centred ? j + 1.0 : j);
        k_Profile profile;
        for (std::uint64_t k = 0; k < samples; ++k)
            add_sample(*this, profile, along_y, lo + static_cast<double>(k) * L / D, z);
        result.push_back(std::move(profile));
    }
    return result;
}
