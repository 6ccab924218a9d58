// Questions about the surface at a position of a surface list, handed to the
// surface after the position check. Every value is read through the surface's
// members and operations, never by keyword, so surfaces that withdraw
// parameters (the terse and ideal surfaces) answer like any other.
#include "base/exceptions.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/sphere.hpp"
#include "surfaces/surf_list.hpp"

namespace {

// Beyond the typed sequence (which follows the items one to one).
void check_in_sequence(std::uint64_t pos, std::uint64_t count) {
    if (pos >= count) throw APPception("Surface position out of range!");
}

}  // namespace

k_Type_RayStatus k_Surf_List::get_profile_data(std::uint64_t pos, double x, double y, k_Sag_Data& record,
                                               std::uint64_t z) const {
    check_position(pos);
    if (z > g_num_zooms)
        throw APPception("Cannot get profile data for " + type_name + " " + std::to_string(pos + 1) +
                         ": Zoom position out of range!");
    return at(pos).sag_and_normal(Eigen::Vector2d(x, y), record, z);
}

std::complex<double> k_Surf_List::get_index(std::uint64_t pos, bool gls1, std::uint64_t wl, std::uint64_t z) const {
    check_position(pos);
    check_in_sequence(pos, surfaces.size());
    return at(pos).get_medium_index(gls1, wl, z);
}

std::complex<double> k_Surf_List::get_index_at_point(std::uint64_t pos, const k_Param_RayTrace& ray,
                                                     bool gls1) const {
    check_position(pos);
    check_in_sequence(pos, surfaces.size());
    return at(pos).get_ray_index(ray, gls1);
}

double k_Surf_List::get_omega(std::uint64_t pos, bool gls1, std::uint64_t z) const {
    check_position(pos);
    check_in_sequence(pos, surfaces.size());
    return at(pos).get_medium_omega(gls1, z);
}

std::function<void()> k_Surf_List::get_doe_mode(std::uint64_t pos) const {
    check_position(pos);
    return at(pos).get_doe_memento();
}

std::function<void()> k_Surf_List::get_repos_mode(std::uint64_t pos) const {
    check_position(pos);
    return at(pos).get_repos_memento();
}

std::function<void()> k_Surf_List::get_ape_mode(std::uint64_t pos) const {
    check_position(pos);
    return at(pos).get_ape_memento();
}

k_Profile k_Surf_List::sample_profile(std::uint64_t pos, std::uint64_t z, std::uint64_t n) const {
    check_position(pos);
    return at(pos).sample_profile(z, n);
}

k_Ape_Info k_Surf_List::get_ape_info(std::uint64_t pos) const {
    check_position(pos);
    return at(pos).get_ape_info();
}

k_Section_Profile k_Surf_List::get_yz_profile(std::uint64_t pos, std::uint64_t z, std::uint64_t n) const {
    check_position(pos);
    return at(pos).get_section_profile(true, z, n);
}

k_Section_Profile k_Surf_List::get_xz_profile(std::uint64_t pos, std::uint64_t z, std::uint64_t n) const {
    check_position(pos);
    return at(pos).get_section_profile(false, z, n);
}
