/*
 * Runs the sphere's version of each setup hook and then undoes part of it: the withdrawn codes
 * leave the parameter table, and eight values lose their callbacks and their reaction ids.
 */
#include "surfaces/terse_surface.hpp"

#include <algorithm>

namespace {
using P = k_Type_Params;
}  // namespace

k_Terse_Base::k_Terse_Base(std::uint64_t N) : k_Sphere(N) {
    surf_type = static_cast<std::int32_t>(k_Type_SurfType::QV___TERSE);
    // The qualified name states which version runs: during construction no subclass override can
    // be reached.
    k_Terse_Base::setup_prm_map();
    cut_notices();
}

bool k_Terse_Base::is_excluded(k_Type_Params code) {
    return std::find(excluded_codes.begin(), excluded_codes.end(), code) != excluded_codes.end();
}

void k_Terse_Base::setup_prm_map() {
    k_Sphere::setup_prm_map();
    for (const P code : excluded_codes) withdraw_prm(code);
}

void k_Terse_Base::setup_prm_infomers() {
    k_Sphere::setup_prm_infomers();
    // The sphere's setup attaches the callbacks afresh, so the cut made in the constructor has to
    // be repeated after it.
    cut_notices();
}

void k_Terse_Base::cut_notices() {
    params[cuy_index].set_on_change({});
    film.set_on_change({});
    film_on_gls1.set_on_change({});
    film_deviation.set_on_change({});
    use_jones.set_on_change({});
    jones.set_on_change({});
    interaction.set_on_change({});
    apodization.set_on_change({});
}

void k_Terse_Base::register_reactors() {
    k_Sphere::register_reactors();
    params[cuy_index].unregister_id();
    film.unregister_id();
    film_on_gls1.unregister_id();
    film_deviation.unregister_id();
    use_jones.unregister_id();
    jones.unregister_id();
    interaction.unregister_id();
    apodization.unregister_id();
}
