/*
 * Keeps the per-zoom medium kinds and names of a surface's two sides in step with their materials,
 * and uses them to tell which medium a ray is in. Materials feed the kinds, kinds and suffixes
 * feed the names, and names feed the interned handles, so a change must be followed by updates in
 * that order. The ray functions then compare the ray's medium handle with those names to find its
 * side, and from the side get index, absorption and status. Propagation builds on this: it
 * resolves the side first, then adds optical path and scales the field.
 */
#include "surfaces/surface_media.hpp"

#include <cmath>
#include <string_view>

#include "base/exceptions.hpp"
#include "core/zoom_state.hpp"
#include "materials/film_library.hpp"
#include "materials/glasses_in_use.hpp"

namespace {

using Material = k_SurfRay_Intrf::Material;

Material glass_named(const std::string& name) {
    Material m = glasses_in_use().find_glass(name);
    if (!m) throw APPception("Glass not found: " + name + "!");
    return m;
}

// An empty name returns before the library is asked, so "no film" is a null pointer, while an
// unknown non-empty name throws.
k_SurfRay_Intrf::Film film_named(const std::string& name) {
    if (name.empty()) return {};
    k_SurfRay_Intrf::Film f = film_library().film_find(name);
    if (!f) throw APPception("Film not found: " + name + "!");
    return f;
}

// 1 gradient index, 2 uniaxial, 0 any other medium.
unsigned long long medium_kind_of(const k_Material_Interface* m) {
    // A null material counts as isotropic, and medium_name_rule then gives it an empty name.
    if (m == nullptr) return 0;
    // Tested before the uniaxial state, so a medium that is both inhomogeneous and uniaxial is
    // kind 1.
    if (!m->is_homogeneous()) return 1;
    return m->get_state() == k_Type_Matter::UNIAXIAL ? 2 : 0;
}

}  // namespace

// ---- construction ------------------------------------------------------------

k_SurfRay_Intrf::k_SurfRay_Intrf() : gls1_material(glass_named("AIR")), gls2_material(glass_named("AIR")) {
    update_media();
}

k_SurfRay_Intrf::k_SurfRay_Intrf(const std::string& gls1, const std::string& gls2, const std::string& film_name,
                                 const unsigned long long& mode)
    : k_SurfRay_Intrf() {
    // Every look-up before the first write: a refused name changes nothing.
    Material m1 = glass_named(gls1);
    Material m2 = glass_named(gls2);
    Film f = film_named(film_name);
    // The delegated constructor has already put air on both sides, so these writes replace valid
    // values at position 0.
    gls1_material.set(0, m1);
    gls2_material.set(0, m2);
    film.set(0, f);
    interaction.set(0, mode);
    update_media();
}

k_SurfRay_Intrf::k_SurfRay_Intrf(k_SurfRay_Intrf&& other)
    : k_SurfCoord_Intrf(),
      enter_from_gls1(std::move(other.enter_from_gls1)),
      gls1_suffix(std::move(other.gls1_suffix)),
      gls2_suffix(std::move(other.gls2_suffix)),
      gls1_material(std::move(other.gls1_material)),
      gls2_material(std::move(other.gls2_material)),
      interaction(std::move(other.interaction)),
      film(std::move(other.film)),
      film_on_gls1(std::move(other.film_on_gls1)),
      film_deviation(std::move(other.film_deviation)),
      use_jones(std::move(other.use_jones)),
      jones(std::move(other.jones)),
      apodization(std::move(other.apodization)) {
    // Kinds, names and interned handles are not among the moved members. They are derived here,
    // with the new object's own identifier in any name that has no suffix.
    update_media();
}

k_SurfRay_Intrf& k_SurfRay_Intrf::operator=(k_SurfRay_Intrf&& other) {
    // Without this return, moving the members onto themselves could empty them before the names
    // are derived.
    if (this == &other) return *this;
    enter_from_gls1 = std::move(other.enter_from_gls1);
    gls1_material = std::move(other.gls1_material);
    gls2_material = std::move(other.gls2_material);
    interaction = std::move(other.interaction);
    film = std::move(other.film);
    film_on_gls1 = std::move(other.film_on_gls1);
    film_deviation = std::move(other.film_deviation);
    use_jones = std::move(other.use_jones);
    jones = std::move(other.jones);
    apodization = std::move(other.apodization);
    gls1_suffix = std::move(other.gls1_suffix);
    gls2_suffix = std::move(other.gls2_suffix);
    // Must come after the materials and both suffixes are in place, since the names are built from
    // them.
    update_media();
    return *this;
}

// Kinds go first because medium_name_rule reads the kind to decide whether a suffix belongs in the
// name.
void k_SurfRay_Intrf::update_media() {
    update_medium_kind(true);
    update_medium_kind(false);
    update_medium_name(true);
    update_medium_name(false);
}

// ---- media bookkeeping -------------------------------------------------------

void k_SurfRay_Intrf::update_medium_kind(bool gls1) {
    k_Zoom_P<unsigned long long>& kind = gls1 ? gls1_kind : gls2_kind;
    const k_Reactor<Material>& m = material_member(gls1);
    if (m.not_zoomed()) {
        // The kind takes the same shape as the material, single or zoomed, which lets
        // has_grin_medium check one value when nothing varies.
        kind.dezoom(0);
        kind.set(0, medium_kind_of(m.ref_at(0).get()));
        return;
    }
    kind.zoom();
    // The bound is inclusive: with g_num_zooms = 2 the positions 0, 1 and 2 are filled.
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) kind.set(z, medium_kind_of(m.ref_at(z).get()));
}

std::string k_SurfRay_Intrf::medium_name_rule(bool gls1, std::uint64_t z) const {
    const k_Material_Interface* m = material_at(gls1, z).get();
    std::string name = m != nullptr ? m->get_name() : std::string();
    // Isotropic sides stop here, so two surfaces with the same glass share a name. For kinds 1 and
    // 2, material "M" with suffix "_a" gives "M_a".
    if (medium_kind(gls1, z) == 0) return name;
    const std::string& suffix = (gls1 ? gls1_suffix : gls2_suffix).ref_at(z);
    return name + (suffix.empty() ? surface_id_text(surf_id) : suffix);
}

void k_SurfRay_Intrf::update_medium_name(bool gls1) {
    k_Zoom_P<std::string>& name = gls1 ? gls1_medium : gls2_medium;
    // Either source can make the name vary: one material with a zoomed suffix still needs a name
    // per position.
    const bool single = material_member(gls1).not_zoomed() && (gls1 ? gls1_suffix : gls2_suffix).not_zoomed();
    if (single) {
        name.dezoom(0);
        name.set(0, medium_name_rule(gls1, 0));
    } else {
        name.zoom();
        for (std::uint64_t z = 0; z <= g_num_zooms; ++z) name.set(z, medium_name_rule(gls1, z));
    }
    (gls1 ? gls1_interned : gls2_interned).rebuild(name);
}

void k_SurfRay_Intrf::set_surface_id(const k_Surf_ID& id) {
    surf_id = id;
    // Isotropic names never contain the identifier, so those sides need no rebuild.
    if (has_grin_medium(true)) update_medium_name(true);
    if (has_grin_medium(false)) update_medium_name(false);
}

void k_SurfRay_Intrf::set_medium_suffix(bool gls1, const std::string& suffix, std::uint64_t z) {
    (gls1 ? gls1_suffix : gls2_suffix).set(z, suffix);
    update_medium_name(gls1);
}

// Uniaxial sides count too, since the test is for any kind other than 0.
bool k_SurfRay_Intrf::has_grin_medium(bool gls1) const {
    const k_Zoom_P<unsigned long long>& kind = gls1 ? gls1_kind : gls2_kind;
    if (kind.not_zoomed()) return kind.ref_at(0) != 0;
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z)
        if (kind.ref_at(z) != 0) return true;
    return false;
}

// Keeps each distinct name once. Names A, A, A over three positions leave one entry, so only() can
// answer with a single handle; A, A, B leave two, and callers must look at the text for the zoom
// position.
void k_SurfRay_Intrf::Interned_Names::rebuild(const k_Zoom_P<std::string>& names) {
    std::vector<k_Medium_Name> fresh;
    const std::uint64_t last = names.not_zoomed() ? 0 : g_num_zooms;
    for (std::uint64_t z = 0; z <= last; ++z) {
        const k_Medium_Name n(names.ref_at(z));
        bool known = false;
        for (const k_Medium_Name& f : fresh) known = known || f == n;
        if (!known) fresh.push_back(n);
    }
    names_ = std::move(fresh);
}

k_Medium_Name k_SurfRay_Intrf::Interned_Names::find(const std::string& text) const {
    for (const k_Medium_Name& n : names_)
        if (n == std::string_view(text)) return n;
    return k_Medium_Name(text);
}

// ---- per-ray readers ---------------------------------------------------------

std::complex<double> k_SurfRay_Intrf::get_ray_index(const k_Param_RayTrace& ray, bool gls1) const {
    const std::uint64_t z = ray.zoom;
    const k_Material_Interface& m = *material_at(gls1, z);
    // Uniaxial media take this path as well; only kind 1 depends on the position.
    if (medium_kind(gls1, z) != 1) return m.get_index(ray.wl, z);
    // The point goes from the surface frame through the global frame to the side's medium frame,
    // where the material expects it.
    Eigen::Vector3d p = point_to_gls(gls1, point_to_global(ray.state.pos, z), z);
    return m.get_index_gradient(ray.wl, z, p);
}

std::complex<double> k_SurfRay_Intrf::get_ray_index_local(const k_Param_RayTrace& ray,
                                                          Eigen::Ref<Eigen::Vector3d> scratch, bool gls1) const {
    const std::uint64_t z = ray.zoom;
    const k_Material_Interface& m = *material_at(gls1, z);
    if (medium_kind(gls1, z) != 1) return m.get_index(ray.wl, z);
    // The position is already global here, so only the second conversion is needed.
    Eigen::Vector3d p = point_to_gls(gls1, ray.state.pos, z);
    const std::complex<double> n = m.get_index_gradient(ray.wl, z, p);
    scratch = p;
    return n;
}

bool k_SurfRay_Intrf::ray_side(const k_Param_RayTrace& ray) const {
    const bool a = enter_from_gls1.value_at(ray.zoom);
    // Only A's name is tested. A ray whose medium matches neither side is therefore reported on
    // the other side, not rejected.
    return is_medium(ray.state.medium, a, ray.zoom) ? a : !a;
}

bool k_SurfRay_Intrf::ray_matches_side(const k_Param_RayTrace& ray, const Eigen::Vector3d& n) const {
    const bool a = enter_from_gls1.value_at(ray.zoom);
    const double x = ray.state.dir.dot(n);
    const bool on_a = is_medium(ray.state.medium, a, ray.zoom);
    const bool on_b = is_medium(ray.state.medium, !a, ray.zoom);
    if (x < 0.0) return on_a;
    if (x > 0.0) return on_b;
    if (x == 0.0) return on_a || on_b;
    // Reached only when x is NaN, because all three comparisons above are then false.
    return false;
}

k_Type_RayStatus k_SurfRay_Intrf::medium_status(bool gls1, std::uint64_t z) const {
    switch (medium_kind(gls1, z)) {
        case 1: return k_Type_RayStatus::in_grin;
        case 2: return k_Type_RayStatus::in_biref;
        default: return k_Type_RayStatus::success;
    }
}

void k_SurfRay_Intrf::set_medium_status(k_Param_RayTrace& ray) const {
    ray.status = medium_status(ray_side(ray), ray.zoom);
}

void k_SurfRay_Intrf::cross_medium(k_Param_RayTrace& ray) const { cross_from(ray, ray_side(ray)); }

void k_SurfRay_Intrf::cross_from(k_Param_RayTrace& ray, bool gls1) const {
    const std::uint64_t z = ray.zoom;
    const bool far = !gls1;
    const Interned_Names& names = far ? gls1_interned : gls2_interned;
    const k_Medium_Name* only = names.only();
    // When the side holds several names, the one for this zoom position is looked up by text.
    ray.state.medium = only ? *only : names.find(medium_name(far, z));
    // The side rule on the new name: A when it is A's name (which it is when the
    // far side is A), B otherwise.
    const bool a = enter_from_gls1.value_at(z);
    // Gives the same answer ray_side will give later. If both sides are named "AIR" and the ray
    // crosses from A to B, it still counts as on A, so the status comes from A's kind.
    const bool now = (far == a || is_medium(ray.state.medium, a, z)) ? a : !a;
    ray.status = medium_status(now, z);
}

void k_SurfRay_Intrf::propagate_medium(k_Param_RayTrace& ray, double L, double n, double k) {
    propagate_path(ray, L, n * L, k);
}

// A negative k weakens the field: k = -0.5 over L = 20 gives exp(-1), about 0.37. The status is
// written only on a fault, so an earlier status survives a good step.
void k_SurfRay_Intrf::propagate_path(k_Param_RayTrace& ray, double L, double optical, double k) {
    ray.state.phase += optical;
    // Without absorption the factor is exp(0) = 1 for every finite length.
    if (!(k == 0.0 && std::isfinite(L))) ray.state.E *= std::exp(k * L / 10.0);
    if (!std::isfinite(ray.state.phase) || !ray.state.E.allFinite())
        ray.status = k_Type_RayStatus::arithmetic_fault;
}

void k_SurfRay_Intrf::propagate_from(k_Param_RayTrace& ray, const Eigen::Vector3d& previous) const {
    const bool side = ray_side(ray);
    // For a gradient-index side the index is read at the ray's present position, the end of the
    // step, and applied to the whole length. Only the real part is used; loss comes from the
    // material's absorption.
    propagate_on_side(ray, previous, side, get_ray_index(ray, side).real());
}

void k_SurfRay_Intrf::propagate_on_side(k_Param_RayTrace& ray, const Eigen::Vector3d& previous, bool gls1,
                                        double n) const {
    const Eigen::Vector3d step = ray.state.pos - previous;
    const double along = ray.state.dir.dot(step);
    // The sign of the sense of travel; a NaN stays NaN and reaches the status.
    const double sign = along > 0.0 ? 1.0 : along < 0.0 ? -1.0 : along == 0.0 ? 0.0 : along;
    // A ray along +z moved from z = 5 to z = 3 gets L = -2, so with n = 1.5 the path changes by -3
    // and the absorption factor is inverted. A step at right angles to the direction gives L = 0
    // whatever its size.
    const double L = sign * step.norm();
    const double k = material_at(gls1, ray.zoom)->get_absorption(ray.wl, ray.zoom);
    propagate_medium(ray, L, n, k);
}

std::vector<k_Param_RayTrace> k_SurfRay_Intrf::straight_path(const k_Param_RayTrace& ray,
                                                             const Eigen::Vector3d& point) const {
    std::vector<k_Param_RayTrace> path(1, ray);
    k_Param_RayTrace& moved = path.front();
    // The new position must be set before propagate_from, which takes the ray's own position as
    // the end of the step and the second argument as its start.
    moved.state.pos = point;
    propagate_from(moved, ray.state.pos);
    moved.state.type = k_Type_SegKind::I;
    return path;
}
