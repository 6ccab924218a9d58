#include "first_order/ref_rays.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/zoom_state.hpp"
#include "ray_records/ray_status.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/plain_path.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"

// ---- the record -------------------------------------------------------------------------

Eigen::Matrix<double, 10, 1> k_FirstOrder_Props::values() const {
    Eigen::Matrix<double, 10, 1> v;
    v << F1, F2, m_ENP, m_XP, ENP_POS, PP1, NP1, XP_POS, PP2, NP2;
    return v;
}

void k_FirstOrder_Props::set_values(const Eigen::Matrix<double, 10, 1>& v) {
    F1 = v(0);
    F2 = v(1);
    m_ENP = v(2);
    m_XP = v(3);
    ENP_POS = v(4);
    PP1 = v(5);
    NP1 = v(6);
    XP_POS = v(7);
    PP2 = v(8);
    NP2 = v(9);
}

// ---- construction -----------------------------------------------------------------------

k_Ref_Rays::k_Ref_Rays()
    : observer(k_Type_SystemData::REF_RAYS, [this](k_Type_SystemData kind) { on_change(kind); }) {
    max_id = {0, 0, 0, 0};
    observer.publish();
    using K = k_Type_SystemData;
    for (K k : {K::SYSTEM_ZOOM, K::GLASS_HOUSE, K::FIELD, K::SYSTEM_SETTINGS, K::SEQ_SURF_DATA, K::NONSEQ_SURF_DATA})
        observer.subscribe(k);
    pim_reactor.set_label(pim_label);
}

k_Ref_Rays& ref_rays() {
    static k_Ref_Rays store;
    return store;
}

// ---- accessors --------------------------------------------------------------------------

bool k_Ref_Rays::has_first_order(std::uint64_t z) const { return z < fo_props.size() && fo_props[z].valid; }

double k_Ref_Rays::get_focal_length(bool first, std::uint64_t z) const {
    if (!has_first_order(z)) return 0.0;
    return first ? fo_props[z].F1 : fo_props[z].F2;
}

double k_Ref_Rays::get_ref_pupil(bool entrance, std::uint64_t z) const {
    if (!has_first_order(z)) return 0.0;
    return entrance ? fo_props[z].ref_enp : fo_props[z].ref_xp;
}

std::array<std::uint64_t, 3> k_Ref_Rays::get_zoom_settings(std::uint64_t z) const {
    if (z >= zoom_count || z > g_num_zooms) return {0, 0, 0};
    return {last_surf.value_at(z), stop_surf.value_at(z), first_surf.value_at(z)};
}

std::array<double, 2> k_Ref_Rays::get_zoom_values(std::uint64_t z) const {
    if (!has_first_order(z) || z > g_num_zooms) return {0.0, 0.0};
    return {position_step.value_at(z), direction_step.value_at(z)};
}

double k_Ref_Rays::get_determinant(std::uint64_t z) const {
    if (z >= zoom_count || z > g_num_zooms) return 0.0;
    return determinant.value_at(z);
}

bool k_Ref_Rays::get_zoom_flag(std::uint64_t z) const {
    if (z >= zoom_count || z > g_num_zooms) return false;
    return large_object.value_at(z);
}

std::array<Eigen::Vector3d, 2> k_Ref_Rays::get_pupil_axis(bool entrance, std::uint64_t z) const {
    if (!has_first_order(z)) return {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()};
    const k_FirstOrder_Props& R = fo_props[z];
    return entrance ? std::array<Eigen::Vector3d, 2>{R.enp_point, R.enp_dir}
                    : std::array<Eigen::Vector3d, 2>{R.xp_point, R.xp_dir};
}

Eigen::Matrix<double, 10, 1> k_Ref_Rays::get_fo_props(std::uint64_t z) const {
    if (!has_first_order(z)) return Eigen::Matrix<double, 10, 1>::Zero();
    return fo_props[z].values();
}

k_FirstOrder_Props k_Ref_Rays::get_fo_entry(std::uint64_t z) const {
    if (z >= fo_props.size()) return {};
    k_FirstOrder_Props R = fo_props[z];
    R.ref_xp = std::fabs(R.ref_enp * R.m_XP);
    return R;
}

const k_Ref_Rays::Slot* k_Ref_Rays::find_slot(std::uint64_t field, std::uint64_t wl, std::uint64_t z) const {
    if (field >= rays.size() || wl >= rays[field].size() || z >= rays[field][wl].size()) return nullptr;
    return &rays[field][wl][z];
}

bool k_Ref_Rays::slot_exists(std::uint64_t field, std::uint64_t wl, std::uint64_t z) const {
    return field < field_count && wl < wavelength_count && z < zoom_count && find_slot(field, wl, z) != nullptr;
}

const k_Ray* k_Ref_Rays::get_ref_ray(const k_Ray_ID& id) const {
    if (!slot_exists(id.field, id.wl, id.zoom)) return nullptr;
    const Slot& s = *find_slot(id.field, id.wl, id.zoom);
    return id.ray < s.size() ? s[id.ray].get() : nullptr;
}

const k_Ray* k_Ref_Rays::get_axial_chief(std::uint64_t z) const {
    if (z >= zoom_count || z > g_num_zooms) return nullptr;
    const std::uint64_t w = pwl.value_at(z);
    if (!slot_held(axial_row(z), w, z)) return nullptr;
    const Slot& s = *find_slot(axial_row(z), w, z);
    return s.empty() ? nullptr : s[0].get();
}

bool k_Ref_Rays::slot_held(std::uint64_t row, std::uint64_t wl, std::uint64_t z) const {
    if (row == field_count && field_count > 0)
        return z < own_axial.size() && own_axial[z] && wl < wavelength_count && z < zoom_count &&
               find_slot(row, wl, z) != nullptr;
    return slot_exists(row, wl, z);
}

std::vector<const k_Ray*> k_Ref_Rays::get_ray_fan(std::uint64_t field, std::uint64_t wl, std::uint64_t z) const {
    std::vector<const k_Ray*> fan;
    if (!slot_exists(field, wl, z)) return fan;
    const Slot& s = *find_slot(field, wl, z);
    if (s.size() != k_rays_per_slot) return fan;
    fan.reserve(k_rays_per_slot);
    for (const auto& r : s) fan.push_back(r.get());
    return fan;
}

bool k_Ref_Rays::store_is_complete() const {
    for (std::uint64_t f = 0; f < rays.size(); ++f)
        for (std::uint64_t w = 0; w < rays[f].size(); ++w)
            for (std::uint64_t z = 0; z < rays[f][w].size(); ++z)
                if ((f < field_count || slot_held(f, w, z)) && rays[f][w][z].size() != k_rays_per_slot) return false;
    return true;
}

std::array<Eigen::Vector3d, 5> k_Ref_Rays::get_marginal_targets(std::uint64_t field, std::uint64_t z) const {
    std::array<Eigen::Vector3d, 5> p;
    p.fill(Eigen::Vector3d::Zero());
    if (z >= fo_props.size() || z > g_num_zooms) return p;
    const k_FirstOrder_Props& R = fo_props[z];
    p[0] = R.enp_point;
    const Eigen::Vector4d v = marginal_iteration ? Eigen::Vector4d::Zero() : row_vignetting(field, z);
    for (int i = 0; i < 4; ++i) p[i + 1] = R.enp_point + (1.0 - v(i)) * (R.enp_rim[i] - R.enp_point);
    return p;
}

Eigen::Vector4d k_Ref_Rays::row_vignetting(std::uint64_t f, std::uint64_t z) const {
    if (f < g_fields.size() && f < field_count) return g_fields.get_vignetting(f, z);
    return z < axial_vignetting.size() ? axial_vignetting[z] : Eigen::Vector4d::Zero();
}

Eigen::Vector3d k_Ref_Rays::entry_to_object_frame(std::uint64_t z, const Eigen::Vector3d& p) const {
    if (z > g_num_zooms) return p;
    return object_rotation.value_at(z) *
           (first_rotation.value_at(z).transpose() * p + first_origin.value_at(z) - object_origin.value_at(z));
}

bool k_Ref_Rays::ray_position_after(const k_Ray_ID& id, const k_Surf_ID& S, Eigen::Vector3d& pos) const {
    const Slot* s = find_slot(id.field, id.wl, id.zoom);
    if (!s || id.ray >= s->size() || !(*s)[id.ray]) return false;
    return get_ray_pos_after((*s)[id.ray].get(), S, pos);
}

bool k_Ref_Rays::is_held(const k_Ray* ray) const { return held_rays.count(ray) != 0; }

// ---- the snapshot -----------------------------------------------------------------------

void k_Ref_Rays::copy_system_settings() {
    field_count = g_fields.size();
    wavelength_count = g_system_wavelengths.size();
    zoom_count = g_num_zooms + 1;
    max_id = max_ray_id();
    max_id.ray = k_rays_per_slot - 1;

    for (auto* v : {&pwl, &field_type, &pupil_type}) zoom_if_needed(*v);
    zoom_if_needed(pupil_value);
    zoom_if_needed(use_xz);
    pol_plane = static_cast<int>(g_system_settings.pol_plane.value_at(0));
    for (std::uint64_t z = 0; z < zoom_count; ++z) {
        put(pwl, z, g_system_wavelengths.pwl.value_at(z));
        put(field_type, z, g_fields.field_mode.value_at(z));
        put(pupil_type, z, g_system_settings.pupil.value_at(z));
        put(pupil_value, z, g_system_settings.p_val.value_at(z));
        put(use_xz, z, static_cast<bool>(g_system_settings.use_xz.value_at(z)));
    }
    if (g_num_zooms > 0 && pim_reactor.not_zoomed()) pim_reactor.zoom();
}

void k_Ref_Rays::update_surfaces() {
    const std::uint64_t count = g_seq_surf_list.size();
    image_index = count == 0 ? 0 : count - 1;
    for (auto* v : {&first_surf, &last_surf, &stop_surf}) zoom_if_needed(*v);
    for (std::uint64_t z = 0; z < zoom_count; ++z) {
        if (count >= 2) {
            for (std::uint64_t j = 1; j < count; ++j)
                if (!g_seq_surf_list.is_ignored(j, z)) {
                    put(first_surf, z, static_cast<unsigned long long>(j));
                    break;
                }
            for (std::uint64_t j = image_index - 1; j >= 1; --j)
                if (!g_seq_surf_list.is_ignored(j, z)) {
                    put(last_surf, z, static_cast<unsigned long long>(j));
                    break;
                }
        }
        put(stop_surf, z, static_cast<unsigned long long>(g_seq_surf_list.get_stop(z)));
    }
    object_surface = g_seq_surf_list.get_surface(0);
    image_surface = g_seq_surf_list.get_surface(image_index);
    clip_at_stops(true);
    first_surfaces.clear();
    stop_surfaces.clear();
    for (std::uint64_t z = 0; z < zoom_count; ++z) {
        first_surfaces.push_back(g_seq_surf_list.get_surface(first_surf.value_at(z)));
        stop_surfaces.push_back(g_seq_surf_list.get_surface(stop_surf.value_at(z)));
    }
    update_surface_frames();
}

void k_Ref_Rays::clip_at_stops(bool on) {
    // An automatic aperture is the size the beam needs: of the sequential
    // surfaces only the stop's limits the rays, at each zoom position the
    // circle of that position's own beam (set_auto_apertures gives a surface
    // that is the stop at some position the radius of each).
    for (std::uint64_t j = 0; j < g_seq_surf_list.size(); ++j)
        g_seq_surf_list.get_surface(j)->set_auto_clipping(on && g_seq_surf_list.is_stop(j));
}

void k_Ref_Rays::update_surface_frames() {
    zoom_if_needed(first_origin);
    zoom_if_needed(first_rotation);
    zoom_if_needed(object_origin);
    zoom_if_needed(object_rotation);
    for (std::uint64_t z = 0; z < zoom_count; ++z) {
        if (object_surface) {
            put(object_origin, z, object_surface->surface_position.value_at(z));
            put(object_rotation, z, object_surface->surface_rotation.value_at(z));
        }
        if (const k_Sphere* f = first_surfaces[z]) {
            put(first_origin, z, f->surface_position.value_at(z));
            put(first_rotation, z, f->surface_rotation.value_at(z));
        }
    }
}

void k_Ref_Rays::resize_store() {
    // Rays destroyed by shrinking leave the held set with them.
    auto forget = [this](const Slot& s) {
        for (const auto& r : s) held_rays.erase(r.get());
    };
    const std::uint64_t rows = field_count == 0 ? 0 : field_count + 1;
    for (std::uint64_t f = rows; f < rays.size(); ++f)
        for (const auto& w : rays[f])
            for (const Slot& s : w) forget(s);
    rays.resize(rows);
    for (auto& f : rays) {
        for (std::uint64_t w = wavelength_count; w < f.size(); ++w)
            for (const Slot& s : f[w]) forget(s);
        f.resize(wavelength_count);
        for (auto& w : f) {
            for (std::uint64_t z = zoom_count; z < w.size(); ++z) forget(w[z]);
            w.resize(zoom_count);
        }
    }
}

void k_Ref_Rays::resize_first_order() { fo_props.resize(zoom_count); }

void k_Ref_Rays::place_axial_rows() {
    axial_rows.assign(zoom_count, field_count);
    own_axial.assign(zoom_count, field_count > 0);
    axial_vignetting.assign(zoom_count, Eigen::Vector4d::Zero());
    const std::uint64_t fields = std::min<std::uint64_t>(field_count, g_fields.size());
    const auto on_axis = [](const Eigen::Vector2d& xy) { return xy.x() == 0.0 && xy.y() == 0.0; };
    for (std::uint64_t z = 0; z < zoom_count && z <= g_num_zooms; ++z) {
        // Of each factor the smallest the fields on the axis give, so that
        // their order changes nothing; the axial point's rays are then those
        // of the first of them that has these factors (with iterated marginal
        // rays no factor counts: the first of them), else the store's own.
        bool any = false;
        Eigen::Vector4d v = Eigen::Vector4d::Zero();
        for (std::uint64_t f = 0; f < fields; ++f)
            if (on_axis(g_fields.get_xy(f, z))) {
                v = any ? Eigen::Vector4d(v.cwiseMin(g_fields.get_vignetting(f, z))) : g_fields.get_vignetting(f, z);
                any = true;
            }
        axial_vignetting[z] = v;
        for (std::uint64_t f = 0; any && f < fields; ++f)
            if (on_axis(g_fields.get_xy(f, z)) && (marginal_iteration || g_fields.get_vignetting(f, z) == v)) {
                axial_rows[z] = f;
                own_axial[z] = false;
                break;
            }
    }
    if (rays.size() != field_count + 1 || field_count == 0) return;
    for (std::uint64_t w = 0; w < rays[field_count].size(); ++w)
        for (std::uint64_t z = 0; z < rays[field_count][w].size(); ++z)
            if (z >= zoom_count || !own_axial[z]) {
                for (const auto& r : rays[field_count][w][z]) held_rays.erase(r.get());
                rays[field_count][w][z].clear();
            }
}

k_Ref_Rays::Path_Test k_Ref_Rays::Path_Test::of(const k_Ray_State& st, std::uint64_t count) {
    Path_Test e;
    if (!st.sur.is_sequential() || st.sur.list_index >= count) return e;
    e.surface = st.sur.list_index;
    e.x = st.pos.data()[0];
    e.y = st.pos.data()[1];
    e.pos_sq = st.pos.squaredNorm();
    return e;
}

void k_Ref_Rays::retrace_all() {
    std::vector<k_Ray*> list;
    for (auto& f : rays)
        for (auto& w : f)
            for (Slot& s : w)
                for (auto& r : s) {
                    if (!r || is_held(r.get()) || r->status == k_Type_RayStatus::iterator_trouble) continue;
                    r->reset();
                    list.push_back(r.get());
                }
    trace_update_rays(list);
}

namespace {

// What a change of the automatic apertures may do to a trace at a surface of
// one zoom position: nothing (its AUT_APE and whether its circle clips are
// unchanged, it does not take its automatic aperture, or it is a plain
// surface whose circle clips nothing), clip it otherwise (a plain surface,
// which reads its aperture only in the clipping test), or anything (another
// surface: a shape may be sized by its semi-aperture, a Qcon of NRAD 0).
enum class Aperture_Effect : unsigned char { none, clipping, any };

}  // namespace

void k_Ref_Rays::retrace_for_apertures(const Aperture_Walk& walk) {
    const k_Single_Ray_Tracer* T = update_tracer();
    const std::uint64_t count = g_seq_surf_list.size();
    const std::vector<Path_Test>& path_tests = walk.tests;
    const std::vector<Path_Mark>& path_marks = walk.marks;
    const std::uint64_t zooms = count == 0 ? 0 : walk.auto_sq_before.size() / count;
    if (!T || walk.auto_before.size() != count || zooms < zoom_count) {
        retrace_all();
        return;
    }
    const k_Plain_Path& plain = T->plain_path();
    // Per zoom position and list position, from the plain table of the traces.
    struct Test {
        Aperture_Effect effect = Aperture_Effect::any;
        const k_Sphere* surface = nullptr;
        // The squared distance of the frame's origin from the global origin.
        double before = 0.0, after = 0.0, origin = 0.0;
    };
    std::vector<Test> tests(zoom_count * count);
    for (std::uint64_t z = 0; z < zoom_count && z < plain.zooms(); ++z)
        for (std::uint64_t k = 0; k < plain.size(z); ++k) {
            const k_Plain_Surface& e = plain.at(z, k);
            const std::uint64_t s = e.id.list_index;
            if (!e.id.is_sequential() || s >= count) continue;
            Test& t = tests[z * count + s];
            t.surface = e.surface;
            t.before = walk.auto_sq_before[z * count + s];
            t.after = e.surface->auto_clip_sq(z);
            t.origin = e.surface->surface_position.ref_at(z).squaredNorm();
            // The circle moves with its size, and on a stop also where the
            // traces before the apertures were set met no circle at all.
            const double size = e.surface->aut_ape.ref_at(0);
            const bool moved = e.surface->ape_kind() == k_Type_Aperture::AUTO &&
                               (std::memcmp(&size, &walk.auto_before[s], sizeof size) != 0 ||
                                !(t.after == t.before));
            // A plain surface reads its aperture only in the clipping test.
            if (!moved || (e.plain && t.after == t.before))
                t.effect = Aperture_Effect::none;
            else
                t.effect = e.plain ? Aperture_Effect::clipping : Aperture_Effect::any;
        }
    // Whether the test at the state's point may come out otherwise than in the
    // trace: the point the trace tested differs from the one read back from
    // the state by rounding, some 1e-15 of the coordinates, far below the
    // margin asked here.
    const auto test_may_change = [&](const Path_Test& e, std::uint64_t z) {
        if (e.surface == Path_Test::k_any_change) return true;
        const Test& t = tests[z * count + e.surface];
        if (t.effect != Aperture_Effect::clipping) return t.effect == Aperture_Effect::any;
        // A plain surface's frame has no rotation: the point only moves.
        const double* o = t.surface->surface_position.ref_at(z).data();
        const double x = e.x - o[0], y = e.y - o[1];
        const double r2 = x * x + y * y;
        const double tol = 1e-12 * (r2 + 2.0 * (e.pos_sq + t.origin));
        if (!(std::isfinite(r2) && std::isfinite(tol))) return true;
        if (!(std::fabs(r2 - t.before) > tol && std::fabs(r2 - t.after) > tol)) return true;
        return (r2 <= t.before) != (r2 <= t.after);
    };
    // A ray of a slot this pass placed, traced through the apertures as they
    // were (sequential throughout, to the end, every arrival kept: its mark
    // says so) and tested nowhere near where they moved, traces as it is.
    const auto keeps_marked = [&](const Path_Mark& m, std::uint64_t z) {
        if (!m.may_keep) return false;
        for (std::uint64_t i = m.begin; i < m.end; ++i)
            if (test_may_change(path_tests[i], z)) return false;
        return true;
    };
    // The marks follow the store's order (field, wavelength, zoom position,
    // ray), as this walk does; a ray without one is traced again.
    std::uint64_t mark = 0;
    std::vector<k_Ray*> list;
    for (std::uint64_t f = 0; f < rays.size(); ++f)
        for (std::uint64_t w = 0; w < rays[f].size(); ++w)
            for (std::uint64_t z = 0; z < rays[f][w].size(); ++z) {
                const bool placed = z <= g_num_zooms && slot_held(f, w, z);
                for (auto& r : rays[f][w][z]) {
                    const Path_Mark* m = nullptr;
                    if (r && mark < path_marks.size() && path_marks[mark].ray == r.get()) m = &path_marks[mark++];
                    if (!r || is_held(r.get()) || r->status == k_Type_RayStatus::iterator_trouble) continue;
                    if (placed && m && keeps_marked(*m, z)) continue;
                    r->reset();
                    list.push_back(r.get());
                }
            }
    trace_update_rays(list);
}

const k_Ref_Rays::Aperture_Walk& k_Ref_Rays::set_auto_apertures() {
    begin_aperture_walk();
    if (aperture_walk.auto_before.empty()) return aperture_walk;
    const Stop_Sizing stops = stop_sizing();
    write_auto_apertures(stops, walk_reference_paths(stops));
    mark_ray_lists_stale();
    return aperture_walk;
}

void k_Ref_Rays::begin_aperture_walk() {
    const std::uint64_t count = g_seq_surf_list.size();
    Aperture_Walk& W = aperture_walk;
    W.auto_sq_before.clear();
    W.auto_before.clear();
    W.marks.clear();
    W.tests.clear();
    const std::uint64_t zooms = g_num_zooms + 1;
    W.auto_sq_before.resize(zooms * count);
    for (std::uint64_t s = 0; s < count; ++s) {
        const k_Sphere* S = g_seq_surf_list.get_surface(s);
        W.auto_before.push_back(S->aut_ape.ref_at(0));
        for (std::uint64_t z = 0; z < zooms; ++z) W.auto_sq_before[z * count + s] = S->auto_clip_sq(z);
    }
}

k_Ref_Rays::Stop_Sizing k_Ref_Rays::stop_sizing() const {
    // The pupil defines the stop: the stop of zoom position z takes the
    // radius the pupil gives it at z, the height at which the marginal rays
    // of the axial point (the ones the first order is found from) cross it,
    // at every wavelength, when they pass through the rim of the pupil; else
    // the paraxial radius. The marginal rays of the fields off the axis never
    // size it, so that no field widens the pupil of another, and neither do
    // the rays of another zoom position.
    const std::uint64_t count = g_seq_surf_list.size();
    const std::uint64_t zooms = g_num_zooms + 1;
    Stop_Sizing out;
    out.stop.assign(zooms, count);
    out.sized.assign(zooms, false);
    out.rim.assign(zooms, false);
    for (std::uint64_t z = 0; z < zooms && z < zoom_count && z < fo_props.size(); ++z) {
        out.stop[z] = stop_surf.value_at(z);
        out.sized[z] = fo_props[z].valid;
        if (!out.sized[z]) continue;
        const std::uint64_t a = axial_row(z);
        bool rim = a < rays.size() && (marginal_iteration || row_vignetting(a, z) == Eigen::Vector4d::Zero());
        for (std::uint64_t w = 0; rim && w < rays[a].size(); ++w) {
            if (z >= rays[a][w].size() || rays[a][w][z].size() < k_rays_per_slot) rim = false;
            for (std::uint64_t k = 1; rim && k < k_rays_per_slot; ++k)
                rim = rays[a][w][z][k] && is_ray_status_ok(rays[a][w][z][k]->status);
        }
        out.rim[z] = rim;
    }
    return out;
}

k_Ref_Rays::Aperture_Heights k_Ref_Rays::walk_reference_paths(const Stop_Sizing& stops) {
    const std::uint64_t count = g_seq_surf_list.size();
    const std::uint64_t zooms = g_num_zooms + 1;
    std::vector<Path_Test>& path_tests = aperture_walk.tests;
    std::vector<Path_Mark>& path_marks = aperture_walk.marks;
    Aperture_Heights H;
    H.listed.assign(count, 0.0);
    H.stop.assign(zooms, 0.0);
    // Per zoom position and surface: the frame's origin, and whether the
    // frame has no rotation (a finite point then only moves, as
    // point_to_local moves it).
    struct Frame {
        const k_Sphere* surface = nullptr;
        double t[3] = {0.0, 0.0, 0.0};
        bool moves_only = false;
    };
    std::vector<Frame> frames(zooms * count);
    for (std::uint64_t z = 0; z < zooms; ++z)
        for (std::uint64_t s = 0; s < count; ++s) {
            Frame& F = frames[z * count + s];
            F.surface = g_seq_surf_list.get_surface(s);
            const Eigen::Vector3d& t = F.surface->surface_position.ref_at(z);
            for (int i = 0; i < 3; ++i) F.t[i] = t.data()[i];
            F.moves_only = k_SurfCoord_Intrf::is_identity(F.surface->surface_rotation.ref_at(z));
        }
    // x^2 + y^2 of a global point in the frame.
    const auto radius_sq = [](const Frame& F, const Eigen::Vector3d& p, std::uint64_t z) {
        const double* v = p.data();
        const double x = v[0] - F.t[0], y = v[1] - F.t[1], h = v[2] - F.t[2];
        if (F.moves_only && std::isfinite(x) && std::isfinite(y) && std::isfinite(h)) return x * x + y * y;
        const Eigen::Vector3d q = F.surface->point_to_local(p, z);
        return q.x() * q.x() + q.y() * q.y();
    };
    // Per surface of the sequential list, the first state of a ray's path
    // that leaves it and the first that reaches it (the start counts as
    // reaching its surface), found in one walk over the path.
    std::vector<const k_Ray_State*> leaves(count), reaches(count);
    const auto first_on = [count](std::vector<const k_Ray_State*>& at, const k_Ray_State& st) {
        if (st.sur.is_sequential() && st.sur.list_index < count && !at[st.sur.list_index])
            at[st.sur.list_index] = &st;
    };
    // What retrace_for_apertures will test of a state (see may_change there).
    const auto add_test = [&path_tests, count](const k_Ray_State& st) { path_tests.push_back(Path_Test::of(st, count)); };
    for (std::uint64_t f = 0; f < rays.size(); ++f)
        for (auto& w : rays[f])
            for (std::uint64_t z = 0; z < w.size() && z < zooms; ++z)
                for (std::uint64_t k = 0; k < w[z].size(); ++k) {
                    const k_Ray* r = w[z][k].get();
                    if (!r) continue;
                    // Every ray but the chief ray (the first) sizes the apertures.
                    const bool sizes = k != 0 && is_ray_status_ok(r->status);
                    Path_Mark& m = path_marks.emplace_back();
                    m.ray = r;
                    m.begin = m.end = path_tests.size();
                    m.may_keep = r->status == k_Type_RayStatus::success && r->current_sequential && r->keeps_all();
                    if (!sizes && !m.may_keep) continue;
                    if (sizes) {
                        std::fill(leaves.begin(), leaves.end(), nullptr);
                        std::fill(reaches.begin(), reaches.end(), nullptr);
                        first_on(reaches, r->first);
                    }
                    if (m.may_keep && r->first.sur.list_index != 0) add_test(r->first);
                    for (const k_Ray_Segment& g : r->segments) {
                        if (sizes) {
                            first_on(leaves, g.before);
                            first_on(reaches, g.after);
                        }
                        if (m.may_keep) {
                            m.may_keep = g.before.sur.is_sequential();
                            add_test(g.after);
                        }
                    }
                    if (!m.may_keep) path_tests.resize(m.begin);
                    m.end = path_tests.size();
                    if (!sizes) continue;
                    // The stop of z takes the axial point's rim rays alone; the
                    // store's own axial row sizes nothing else: it is no
                    // field's beam.
                    const bool stop_rays = f == axial_row(z) && stops.rim[z];
                    for (std::uint64_t s = 0; s < count; ++s) {
                        if (!leaves[s] && !reaches[s]) continue;
                        const bool at_stop = s == stops.stop[z] && stops.sized[z];
                        if (at_stop ? !stop_rays : f == field_count) continue;
                        // Where nothing sizes the stop, the rays of its own
                        // position do, as they size any surface.
                        const bool sizes_stop = s == stops.stop[z];
                        // A side the path does not have stands at the surface's origin.
                        const Frame& F = frames[z * count + s];
                        for (const k_Ray_State* st : {leaves[s], reaches[s]}) {
                            const double r2 = st ? radius_sq(F, st->pos, z)
                                                 : radius_sq(F, F.surface->surface_position.ref_at(z), z);
                            H.listed[s] = std::max(H.listed[s], r2);
                            if (sizes_stop) H.stop[z] = std::max(H.stop[z], r2);
                        }
                    }
                }
    return H;
}

void k_Ref_Rays::write_auto_apertures(const Stop_Sizing& stops, const Aperture_Heights& heights) {
    const std::uint64_t count = g_seq_surf_list.size();
    const std::uint64_t zooms = g_num_zooms + 1;
    std::vector<double> D = heights.listed;
    // Each zoom position's stop: the paraxial radius where its rim rays give
    // none; AUT_APE lists the largest size over the positions.
    std::vector<double> stop_sq = heights.stop;
    for (std::uint64_t z = 0; z < zooms; ++z) {
        const std::uint64_t s = stops.stop[z];
        if (s >= count || !stops.sized[z]) continue;
        if (stop_sq[z] == 0.0 || !stops.rim[z])
            stop_sq[z] = std::max(stop_sq[z], fo_props[z].stop_radius * fo_props[z].stop_radius);
        D[s] = std::max(D[s], stop_sq[z]);
    }
    k_MuteObserver mute(g_seq_surf_list.get_observer());
    std::vector<double> radii(zooms);
    for (std::uint64_t s = 0; s < count; ++s) {
        // A value that stays as it is (to the bit) is not set again: setting
        // it would only recompute what derives from it, to the same values.
        const double a = std::sqrt(D[s]);
        k_Sphere* S = g_seq_surf_list.get_surface(s);
        if (std::memcmp(&a, &S->aut_ape.ref_at(0), sizeof a) != 0) g_seq_surf_list.set_auto_aperture(s, a);
        // The circle a stop clips at at each zoom position is that
        // position's own; where it is not the stop it clips nothing. At a
        // position without first order it clips at the height its own rays
        // reach there, the AUT_APE of the lens dezoomed to that position
        // (never the largest over the positions).
        for (std::uint64_t z = 0; z < zooms; ++z)
            radii[z] = stops.stop[z] != s ? std::numeric_limits<double>::infinity() : std::sqrt(stop_sq[z]);
        S->set_clip_radii(radii);
    }
}

void k_Ref_Rays::mark_ray_lists_stale() {
    // The stores of rays subscribe to REF_RAYS: they keep their shape and
    // retrace lazily.
    observer.notify();
}

void k_Ref_Rays::clear_pim_reactions() { pim_reactor.unregister_id(); }
