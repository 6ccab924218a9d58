// The chief rays of the reference-ray store: candidate starts from the field
// definition and the first-order data, one aiming job per ray at the centre of
// the stop, run in parallel; and the paraxial image distance with its reactor.
#include <algorithm>
#include <cmath>
#include <complex>
#include <exception>
#include <string>

#include "base/near_zero.hpp"
#include "core/keyword_tables.hpp"
#include "core/parallel_runner.hpp"
#include "core/reaction.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ray_aimer.hpp"
#include "first_order/ref_rays.hpp"
#include "ray_records/ray_frames.hpp"
#include "ray_records/ray_status.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"

namespace {

using S = k_Type_RayStatus;

// {wl w, zoom z, sequential, success; a start on the object surface}.
k_Param_RayTrace object_start(std::uint64_t w, std::uint64_t z) {
    k_Param_RayTrace r;
    r.wl = w;
    r.zoom = z;
    r.sequential = true;
    r.status = S::success;
    return r;
}

bool is_field(unsigned long long code, k_Type_Field f) { return code == static_cast<unsigned long long>(f); }

}  // namespace

void apply_pol_state(k_Param_RayTrace& record) {
    k_Ray_Frames frames;
    frames.init(g_system_settings.pol_plane.value_at(0) == 0);
    const Eigen::Vector4d p = g_system_settings.get_pol_state(std::min<std::uint64_t>(record.zoom, g_num_zooms));
    frames.apply_to_param(record, Eigen::Vector2cd(std::complex<double>(p(0), p(1)), std::complex<double>(p(2), p(3))));
    const double n2 = record.state.E.squaredNorm();
    if (n2 > 0.0) record.state.E /= std::sqrt(n2);
}

k_Medium_Name k_Ref_Rays::object_medium(bool gls1, std::uint64_t z) const {
    return object_surface ? object_surface->medium_handle(gls1, z) : k_Medium_Name();
}

// ---- the jobs ---------------------------------------------------------------------------

namespace {

// The ray traces of one aim, about: the aim traces, each engine its four
// differential rays, one or two corrections.
constexpr std::uint64_t k_traces_per_aim = 8;
// The ray-surface interactions of single-ray traces that pay for a worker.
constexpr std::uint64_t k_aim_interactions_per_worker = 2048;

}  // namespace

void k_Ref_Rays::open_update_tracer() {
    if (tracer_of_update)
        tracer_of_update->refresh();
    else
        tracer_of_update.emplace();
    update_tracer_open = true;
}

const k_Single_Ray_Tracer* k_Ref_Rays::system_tracer() const {
    if (!live || update_tracer_open || !tracer_of_update) return nullptr;
    return k_Observer::announcements() == announcements_after_update ? &*tracer_of_update : nullptr;
}

void k_Ref_Rays::trace_update_rays(std::vector<k_Ray*>& list, bool restart) const {
    if (const k_Single_Ray_Tracer* T = update_tracer()) {
        T->trace_all(list, restart);
        return;
    }
    k_Single_Ray_Tracer().trace_all(list, restart);
}

void k_Ref_Rays::add_aim_job(k_Ray* ray, const k_Param_RayTrace* fallbacks, std::uint64_t count,
                             const Eigen::Vector2d& aim) {
    Aim_Job& job = aim_jobs.emplace_back();
    job.ray = ray;
    job.fallback_count = std::min<std::uint64_t>(count, job.fallbacks.size());
    for (std::uint64_t k = 0; k < job.fallback_count; ++k) job.fallbacks[k] = fallbacks[k];
    job.aim = aim;
}

void k_Ref_Rays::run_aim_jobs(bool iterate) {
    const std::uint64_t n = aim_jobs.size();
    if (!iterate) {
        std::vector<k_Ray*> list;
        list.reserve(n);
        for (const Aim_Job& j : aim_jobs) list.push_back(j.ray);
        trace_update_rays(list);
        aim_jobs.clear();
        return;
    }
    if (engine_rays.size() < n) engine_rays.resize(n);
    while (aimers.size() < n) aimers.push_back(std::make_unique<std::optional<k_Ray_Aimer>>());
    // The aims' traces go as far as the stop, across the surfaces up to it
    // (at the first zoom position); the first trace of a start along the
    // axis goes to the end.
    std::uint64_t to_stop = 0, all = 0;
    if (!g_seq_surf_list.active_surfaces().empty()) {
        const std::vector<k_Sphere*>& active = g_seq_surf_list.active_surfaces()[0];
        const k_Sphere* stop = stop_surfaces.empty() ? nullptr : stop_surfaces[0];
        const auto at = std::find(active.begin(), active.end(), stop);
        all = active.size();
        to_stop = at == active.end() ? all : static_cast<std::uint64_t>(at - active.begin()) + 1;
    }
    std::uint64_t work = 0;
    for (const Aim_Job& j : aim_jobs) {
        if (!j.ray) continue;
        work += k_traces_per_aim * to_stop;
        if (k_Ray_Aimer::axial_start(j.ray->start.state)) work += all;
    }
    const std::uint64_t workers = Task_Helpers::workers_for(work, k_aim_interactions_per_worker);
    for (Aim_Job& j : aim_jobs) j.partial = false;
    // The jobs dealt out in turn, so that the aims of one field (the axial
    // one's the longest) spread over the workers.
    const std::uint64_t chunks = Task_Helpers::chunk_count(n, workers);
    Task_Helpers::run_in_parallel(chunks, [this, chunks](std::uint64_t c) { aim_together(c, chunks); });
    // The aims' traces stopped at the stop: the rays go on to the end
    // together, from the starts they were left with.
    std::vector<k_Ray*> list;
    for (const Aim_Job& j : aim_jobs)
        if (j.partial) list.push_back(j.ray);
    if (!list.empty()) {
        std::vector<S> kept;
        for (const k_Ray* r : list) kept.push_back(r->status);
        trace_update_rays(list, true);
        for (std::uint64_t k = 0; k < list.size(); ++k)
            if (kept[k] == S::iterator_trouble) list[k]->status = S::iterator_trouble;
    }
    aim_jobs.clear();
}

bool k_Ref_Rays::aim_setup(const k_Ray& ray, const Eigen::Vector2d& aim, Aim_Setup& out) const {
    const std::uint64_t z = ray.start.zoom;
    if (z > g_num_zooms || z >= zoom_count) return false;
    out.target = {0, stop_surf.value_at(z)};
    out.position_mode =
        aim == Eigen::Vector2d::Zero() ? is_field(field_type.value_at(z), k_Type_Field::ANGLE) : large_object.value_at(z);
    out.frame_variant = pol_plane == 0;
    out.large_object = large_object.value_at(z);
    out.steps = Eigen::Vector2d(position_step.value_at(z), direction_step.value_at(z));
    out.size = stop_aim_size(z);
    return true;
}

void k_Ref_Rays::configure_aimer(k_Ray_Aimer& aimer, const Aim_Setup& setup, k_Ray_ABCD_Storage* storage) const {
    aimer.set_modes(setup.large_object, setup.frame_variant);
    aimer.set_scale(setup.size);
    aimer.set_tracer(update_tracer());
    aimer.set_storage(storage);
    aimer.stop_at_target();
}

void k_Ref_Rays::iterate_ray(k_Ray* ray, const std::vector<k_Param_RayTrace>& fallbacks,
                             const Eigen::Vector2d& aim) {
    aim_jobs.clear();
    add_aim_job(ray, fallbacks.data(), fallbacks.size(), aim);
    run_aim_jobs(true);
}

void k_Ref_Rays::aim_together(std::uint64_t first, std::uint64_t stride) {
    // The jobs whose present attempts run as steps (per thread: the chunks
    // of several workers run at once).
    thread_local std::vector<std::uint64_t> wave;
    thread_local std::vector<k_Ray_Aimer*> stepping;
    wave.clear();
    for (std::uint64_t i = first; i < aim_jobs.size(); i += stride) {
        Aim_Job& j = aim_jobs[i];
        j.tried = 0;
        if (!j.ray) continue;
        if (!aim_setup(*j.ray, j.aim, j.setup)) {
            j.ray->status = S::iterator_trouble;
            continue;
        }
        if (begin_attempt(i)) wave.push_back(i);
    }
    if (wave.empty()) return;
    // Outside an update, a tracer of the chunk's own.
    std::optional<k_Single_Ray_Tracer> own;
    const k_Single_Ray_Tracer& tracer = update_tracer() ? *update_tracer() : own.emplace();
    while (!wave.empty()) {
        stepping.clear();
        for (const std::uint64_t i : wave) stepping.push_back(&**aimers[i]);
        k_Ray_Aimer::run_steps(stepping.data(), stepping.size(), tracer);
        std::size_t going = 0;
        for (const std::uint64_t i : wave) {
            (*aimers[i])->end_steps(tracer);
            if (next_fallback(i) && begin_attempt(i)) wave[going++] = i;
        }
        wave.resize(going);
    }
}

bool k_Ref_Rays::begin_attempt(std::uint64_t i) {
    Aim_Job& j = aim_jobs[i];
    const Aim_Setup& A = j.setup;
    do {
        std::optional<k_Ray_Aimer>& aimer = *aimers[i];
        aimer.emplace(j.ray, A.target, j.aim);
        configure_aimer(*aimer, A, &engine_rays[i]);
        if (aimer->runs_as_steps()) {
            if (aimer->begin_steps(A.position_mode, A.frame_variant, A.steps)) return true;
        } else {
            aimer->aim(A.position_mode, A.frame_variant, A.steps);
        }
    } while (next_fallback(i));
    return false;
}

bool k_Ref_Rays::next_fallback(std::uint64_t i) {
    Aim_Job& j = aim_jobs[i];
    const k_Ray_Aimer& aimer = **aimers[i];
    j.partial = aimer.partial;
    if (aimer.on_target) return false;
    if (j.tried < j.fallback_count) {
        j.ray->set_start(j.fallbacks[j.tried++]);
        return true;
    }
    j.ray->status = S::iterator_trouble;
    return false;
}

// ---- candidate starts -------------------------------------------------------------------

k_Type_RayStatus k_Ref_Rays::place_height_start(const Eigen::Vector2d& xy, k_Param_RayTrace& start) const {
    double sag = 0.0;
    const S status = object_surface ? object_surface->sag_at(xy, sag, start.zoom) : S::illegal_surface;
    start.state.pos = Eigen::Vector3d(xy.x(), xy.y(), is_ray_status_ok(status) ? sag : 0.0);
    return status;
}

bool k_Ref_Rays::aim_start_at_point(k_Param_RayTrace& start, const Eigen::Vector3d& point) const {
    if (!object_surface) return false;
    start.state.E.setZero();
    const Eigen::Vector3d d = point - start.state.pos;
    Eigen::Vector3d u = d.squaredNorm() > 0.0 ? Eigen::Vector3d(d.normalized()) : d;
    if (u.squaredNorm() < k_zero)
        u = Eigen::Vector3d::UnitZ();
    else if (u.z() < 0.0)
        u = -u;
    start.state.dir = u;
    start.state.medium = object_medium(false, start.zoom);
    start.state.type = k_Type_SegKind::T;
    object_surface->transmit_reversed(start);
    start.state.type = k_Type_SegKind::O;
    start.state.phase = 0.0;
    start.state.ncost = {1.0, 0.0};
    if (!is_ray_status_ok(start.status)) return false;
    apply_pol_state(start);
    return true;
}

std::vector<k_Param_RayTrace> k_Ref_Rays::chief_start_candidates(std::uint64_t f, std::uint64_t w, std::uint64_t z) {
    std::vector<k_Param_RayTrace> out;
    const bool primary = f == axial_row(z) && w == pwl.value_at(z);
    const bool valid = has_first_order(z);
    const bool own = f == field_count;
    if ((!primary && !valid) || (f >= g_fields.size() && !own) || !object_surface) return out;
    const Eigen::Vector2d xy = own ? Eigen::Vector2d::Zero() : g_fields.get_xy(f, z);
    k_Param_RayTrace B = object_start(w, z);
    B.state.E.setZero();
    const bool large = large_object.value_at(z);
    const k_Sphere* first = z < first_surfaces.size() ? first_surfaces[z] : nullptr;
    const Eigen::Vector3d P_enp = valid ? fo_props[z].enp_point : Eigen::Vector3d::Zero();
    const unsigned long long type = field_type.value_at(z);

    if (is_field(type, k_Type_Field::ANGLE)) {
        B.state.dir = field_angles_to_direction(xy);
        if (B.state.dir.squaredNorm() < k_zero) return out;
        B.state.medium = object_medium(true, z);
        apply_pol_state(B);
        if (large) {
            if (!first) return out;
            B = first->ray_to_local(object_surface->ray_to_global(B));
            B.state.medium = object_medium(false, z);
            B.state.sur = {0, first_surf.value_at(z)};
        }
        auto M = [&](const Eigen::Vector3d& p) { return large ? p : entry_to_object_frame(z, p); };
        const Eigen::Vector3d V_f = M(Eigen::Vector3d::Zero());
        const Eigen::Vector3d V_e = M(P_enp);
        const Eigen::Vector3d V_o =
            large ? Eigen::Vector3d(first_rotation.value_at(z) * (object_origin.value_at(z) - first_origin.value_at(z)))
                  : Eigen::Vector3d::Zero();
        for (const Eigen::Vector3d& p : {primary ? V_f : V_e, primary ? V_o : V_f}) {
            k_Param_RayTrace c = B;
            c.state.pos = p;
            c.state.propagate_to_z0();
            out.push_back(c);
        }
    } else if (is_field(type, k_Type_Field::HEIGHT)) {
        if (large) return out;
        if (!is_ray_status_ok(place_height_start(xy, B))) return out;
        B.state.dir = Eigen::Vector3d::UnitZ();
        B.state.medium = object_medium(true, z);
        const Eigen::Vector3d V_f = entry_to_object_frame(z, Eigen::Vector3d::Zero());
        if (primary) {
            apply_pol_state(B);
            out.push_back(B);
            if (aim_start_at_point(B, V_f)) out.push_back(B);
        } else {
            if (aim_start_at_point(B, entry_to_object_frame(z, P_enp))) out.push_back(B);
            if (aim_start_at_point(B, V_f)) out.push_back(B);
        }
    } else {
        diagnostics += ray_label({0, w, z, f}) + ": unknown field type.\n";
    }
    return out;
}

// ---- the chief-ray step -----------------------------------------------------------------

void k_Ref_Rays::prepare_chief_job(std::uint64_t f, std::uint64_t w, std::uint64_t z) {
    Slot& slot = rays[f][w][z];
    std::vector<k_Param_RayTrace> L = chief_start_candidates(f, w, z);
    if (L.empty()) {
        // From the default start, new or existing: a ray that cannot
        // start keeps nothing of an earlier update.
        k_Param_RayTrace d = object_start(w, z);
        d.state.medium = object_medium(true, z);
        if (slot.empty())
            slot.push_back(std::make_unique<k_Ray>(d));
        else
            slot[0]->set_start(d);
        slot[0]->status = S::skips_surface;
        hold_ray(slot[0].get());
        if ((f == axial_row(z) && w == pwl.value_at(z)) || has_first_order(z))
            diagnostics += ray_label({0, w, z, f}) + ": failed to start.\n";
        return;
    }
    if (slot.empty())
        slot.push_back(std::make_unique<k_Ray>(L[0]));
    else
        slot[0]->set_start(L[0]);
    k_Ray* chief = slot[0].get();
    release_ray(chief);
    add_aim_job(chief, L.data() + 1, L.size() - 1, Eigen::Vector2d::Zero());
}

void k_Ref_Rays::prepare_chief_jobs(std::uint64_t f, bool primary_only) {
    for (std::uint64_t z = 0; z < zoom_count && z <= g_num_zooms; ++z)
        for (std::uint64_t w = 0; w < wavelength_count; ++w) {
            const bool is_primary = f == axial_row(z) && w == pwl.value_at(z);
            if (primary_only == is_primary && slot_held(f, w, z)) prepare_chief_job(f, w, z);
        }
}

void k_Ref_Rays::update_chief_rays(bool primary_only) {
    aim_jobs.clear();
    if (!primary_only) {
        for (std::uint64_t f = 0; f < rays.size(); ++f) prepare_chief_jobs(f, false);
        run_aim_jobs(chief_iteration);
        return;
    }
    for (std::uint64_t f = 0; f < rays.size(); ++f) prepare_chief_jobs(f, true);
    run_aim_jobs(true);
    stand_in_axial();
}

void k_Ref_Rays::stand_in_axial() {
    // An axial point that no ray reaches the stop from (a system used off its
    // axis), whether its rays are the store's own or an axial field's: first
    // order comes from the first field whose chief ray, aimed as the axial
    // point's, traces. The fields are tried in list order, a round of aims
    // at a time for every zoom position still without one.
    const auto traces = [this](std::uint64_t z) {
        const k_Ray* r = get_axial_chief(z);
        return r && is_ray_status_ok(r->status);
    };
    if (field_count == 0) return;
    const std::uint64_t zooms = std::min<std::uint64_t>(zoom_count, g_num_zooms + 1);
    std::vector<std::uint64_t> lost, failed(zooms, field_count), next(zooms, 0);
    std::vector<std::string> why(zooms), lines(zooms);
    for (std::uint64_t z = 0; z < zooms && z < own_axial.size(); ++z) {
        if (traces(z)) continue;
        const k_Ray* r = get_axial_chief(z);
        why[z] = r ? keyword_table<k_Type_RayStatus>().get_name(r->status) : std::string("no ray");
        failed[z] = axial_row(z);
        if (own_axial[z])
            for (std::uint64_t w = 0; w < wavelength_count && field_count < rays.size(); ++w) {
                for (const auto& ray : rays[field_count][w][z]) held_rays.erase(ray.get());
                rays[field_count][w][z].clear();
            }
        own_axial[z] = false;
        lost.push_back(z);
    }
    const auto say = [&why, &lines](std::uint64_t z, const std::string& rest) {
        lines[z] = "Error: the axial object point cannot be traced for zoom " + std::to_string(z + 1) + " (" + why[z] +
                   "), " + rest + ".\n";
    };
    // A field that cannot stand in says nothing here (the line of its zoom
    // position does); its own aim, after first order, reports its rays.
    const std::size_t before = diagnostics.size();
    while (!lost.empty()) {
        aim_jobs.clear();
        std::vector<std::uint64_t> trying;
        for (const std::uint64_t z : lost) {
            if (next[z] == failed[z]) ++next[z];
            if (next[z] >= field_count) {
                // No field traces: field 1 keeps the place, its rays failing.
                axial_rows[z] = 0;
                say(z, "and no field traces in its place");
                continue;
            }
            axial_rows[z] = next[z]++;
            if (slot_held(axial_rows[z], pwl.value_at(z), z)) prepare_chief_job(axial_rows[z], pwl.value_at(z), z);
            trying.push_back(z);
        }
        if (!aim_jobs.empty()) run_aim_jobs(true);
        lost.clear();
        for (const std::uint64_t z : trying) {
            if (traces(z))
                say(z, "field " + std::to_string(axial_rows[z] + 1) + " stands in for it");
            else
                lost.push_back(z);
        }
    }
    diagnostics.resize(before);
    for (const std::string& line : lines) diagnostics += line;
}

// ---- the paraxial image -----------------------------------------------------------------

std::optional<double> k_Ref_Rays::paraxial_image_distance(std::uint64_t z) const {
    if (!has_first_order(z) || z > g_num_zooms || !object_surface) return std::nullopt;
    const k_FirstOrder_Props& R = fo_props[z];
    Eigen::Vector3d O;
    if (large_object.value_at(z)) {
        const k_Ray* chief = get_axial_chief(z);
        if (!chief) return std::nullopt;
        k_Param_RayTrace r = object_start(pwl.value_at(z), z);
        r.state = chief->first;
        r.state.dir = -r.state.dir;
        r.state.type = k_Type_SegKind::O;
        r.state.sur = {0, 0};
        r = object_surface->ray_to_local(r);
        if (!is_ray_status_ok(object_surface->intersect_local(r, O))) return std::nullopt;
    } else if (!ray_position_after({0, pwl.value_at(z), z, axial_row(z)}, {0, 0}, O)) {
        return std::nullopt;
    }
    // The object point from the base ray's point on the first surface, in its
    // frame, signed along the axis: negative for an object in front.
    const Eigen::Vector3d Y = first_rotation.value_at(z) * (O - first_origin.value_at(z)) - R.enp_base;
    const double u = Y.dot(R.enp_dir) >= 0.0 ? Y.norm() : -Y.norm();
    // Its image through the transfer block, from the base ray's point on the
    // last surface: n' (A u - n B) / (n D - C u) along xp_dir.
    const double A = R.transfer(0), B = R.transfer(1), C = R.transfer(2), D = R.transfer(3);
    const double n = R.n_object;
    double q = n * D - C * u;
    if (std::fabs(q) < k_zero) q = q >= 0.0 ? k_zero : -k_zero;
    const double v = R.n_image * (A * u - n * B) / q;
    return R.xp_base.z() + v * R.xp_dir.z();
}

double k_Ref_Rays::ignored_image_offset(std::uint64_t z) const {
    const std::uint64_t l = last_surf.value_at(z);
    if (!image_surface || l + 1 >= g_seq_surf_list.size() || l + 2 == g_seq_surf_list.size()) return 0.0;
    const k_Sphere* last = g_seq_surf_list.get_surface(l);
    const Eigen::Vector3d axis = last->outgoing_rotation.ref_at(z).row(2).transpose();
    return (image_surface->input_position.ref_at(z) - last->get_thi_point(z)).dot(axis);
}

bool k_Ref_Rays::image_distance_tied(std::uint64_t z) const {
    const std::uint64_t l = last_surf.value_at(z);
    if (l == 0 || l >= g_seq_surf_list.size()) return false;
    for (const k_Reaction& r : g_seq_surf_list.get_reactions(l, k_Type_Params::THI))
        if (r.source_id == pim_label && r.source_position == z) return true;
    return false;
}

std::uint64_t k_Ref_Rays::tie_of(std::uint64_t z) const {
    for (std::uint64_t j = 0; j < g_seq_surf_list.size(); ++j)
        for (const k_Reaction& r : g_seq_surf_list.get_reactions(j, k_Type_Params::THI))
            if (r.source_id == pim_label && r.source_position == z) return j;
    return g_seq_surf_list.size();
}

bool k_Ref_Rays::update_pim_reactor() {
    pim_refused.clear();
    if (!pim_reactor.has_dependants()) return false;
    // Only the positions whose thickness before the image follows them are
    // set: a tie left inside the lens (a surface inserted after it) would move
    // the image it is computed from on every update.
    // A position whose tie was left inside the lens says so until the tie
    // moves (pim_reaction at that position) or goes.
    std::vector<bool> tied;
    std::vector<std::optional<double>> v;
    for (std::uint64_t z = 0; z < zoom_count && z <= g_num_zooms; ++z) {
        std::optional<double> d = paraxial_image_distance(z);
        if (d) *d -= ignored_image_offset(z);
        v.push_back(d);
        tied.push_back(image_distance_tied(z));
        const std::uint64_t left = tie_of(z);
        if (!tied.back() && left < g_seq_surf_list.size())
            diagnostics += "Error: no thickness before the image follows the paraxial image distance for zoom " +
                           std::to_string(z + 1) + " (THI S " + std::to_string(left + 1) +
                           " does, inside the lens), none is set.\n";
    }
    if (std::find(tied.begin(), tied.end(), true) == tied.end()) return false;
    // A tied thickness is the reactor's value (factor 1, offset 0): it moves
    // exactly when the value does.
    const std::vector<double> before = pim_reactor.get_values();
    {
        k_MuteObserver mute(g_seq_surf_list.get_observer());
        for (std::uint64_t z = 0; z < v.size(); ++z) {
            if (!tied[z]) continue;
            if (!v[z]) {
                diagnostics += "Error: no paraxial image distance for zoom " + std::to_string(z + 1) +
                               ", the image distance is kept.\n";
                continue;
            }
            // Never what set would refuse or clamp: the thickness keeps its value.
            if (!(std::fabs(*v[z]) <= k_max_thickness)) {
                diagnostics += "Error: paraxial image distance for zoom " + std::to_string(z + 1) +
                               " out of range, the image distance is kept.\n";
                pim_refused.push_back(z);
                continue;
            }
            try {
                put(pim_reactor, z, *v[z]);
            } catch (const std::exception& e) {
                diagnostics += "Error: paraxial image distance of zoom " + std::to_string(z + 1) +
                               " refused: " + e.what() + "\n";
            }
        }
    }
    if (pim_reactor.get_values() == before) return false;
    mark_ray_lists_stale();
    return true;
}

void k_Ref_Rays::restart_pim_from(bool zoomed, const std::vector<double>& values) {
    {
        k_MuteObserver mute(g_seq_surf_list.get_observer());
        if (zoomed && pim_reactor.not_zoomed() && g_num_zooms > 0) pim_reactor.zoom();
        if (!zoomed && !pim_reactor.not_zoomed()) pim_reactor.dezoom(0);
        const std::uint64_t count = pim_reactor.not_zoomed() ? 1 : g_num_zooms + 1;
        for (std::uint64_t z = 0; z < count && z < values.size(); ++z) pim_reactor.set(z, values[z]);
    }
    if (live) on_change(k_Type_SystemData::SEQ_SURF_DATA);
}

void k_Ref_Rays::start_image_distance(std::uint64_t z, double value) {
    zoom_if_needed(pim_reactor);
    put(pim_reactor, z, value);
}

std::function<void()> k_Ref_Rays::pim_memento() const {
    return [zoomed = pim_zoomed(), values = pim_reactor.get_values()] {
        k_Reactor<double>& v = g_ref_rays.pim_reactor;
        if (zoomed && v.not_zoomed() && g_num_zooms > 0) v.zoom();
        if (!zoomed && !v.not_zoomed()) v.dezoom(0);
        const std::uint64_t count = v.not_zoomed() ? 1 : g_num_zooms + 1;
        for (std::uint64_t z = 0; z < count && z < values.size(); ++z) v.set(z, values[z]);
    };
}
