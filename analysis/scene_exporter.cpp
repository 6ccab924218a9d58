/*
 * Turns the active surfaces and the rays of one zoom position into polylines and lathe profiles,
 * all in the frame of one reference surface. The constructor copies the surface lists and picks
 * that frame; the setters change zoom, overlay and filters, and the get_ methods build new
 * primitives from this state without altering it. Entry zoom + 1 of a list holds the surfaces
 * drawn at zoom. The lists are a snapshot: after a change of the system refresh_lists must run,
 * then update_zoom.
 */
#include "analysis/scene_exporter.hpp"

#include <cmath>
#include <memory>

#include "base/exceptions.hpp"
#include "base/infinity.hpp"
#include "core/display_label.hpp"
#include "core/params.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"
#include "ray_records/ray.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/ray_list.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"
#include "system/wavelength_list.hpp"

namespace {

const k_Surf_ID k_object_surface{0, 0};

bool on_object_surface(const k_Ray_State& s) { return s.sur == k_object_surface; }

// A scene never holds a number that is not finite: a surface whose drawing
// would (a sag beyond what a double holds) is refused by name.
void refuse_undrawable(const k_Sphere& s, bool finite) {
    if (!finite)
        throw APPception("get_scene: cannot draw " + to_display_label(s.get_label()) +
                         ", its sag is not a finite number");
}

}  // namespace

k_Exporter::k_Exporter()
    : zoom(g_display_zoom),
      colors{{255, 60, 60},  {255, 150, 30}, {255, 255, 30},  {30, 255, 100}, {100, 30, 255}, {75, 30, 130},
             {255, 30, 255}, {255, 130, 130}, {255, 192, 203}, {30, 255, 255}, {255, 255, 255}} {
    // The lists must be filled first: update_zoom searches seq_lists for the reference surface and
    // may trim it. In the other order the search would settle on index 1 and the refill would
    // bring a far object's surface back.
    refresh_lists();
    update_zoom();
}

void k_Exporter::refresh_lists() {
    seq_lists = g_seq_surf_list.get_active_lists();
    nseq_lists = g_nseq_surf_list.get_active_lists();
}

void k_Exporter::set_frame(const k_Surf_ID& id) {
    // An overlay overrides id altogether. Origin and rotation are replaced together below, so both
    // come from one surface and one zoom position.
    const k_Surf_ID sid = overlay ? k_Surf_ID{overlay_kind, overlay_index} : id;
    const std::uint64_t z = overlay ? 0 : zoom;
    const k_Sphere* s = get_surface_by_id(sid);
    if (s == nullptr) return;
    frame_origin = s->surface_position.value_at(z);
    frame_rotation = s->surface_rotation.value_at(z);
}

void k_Exporter::update_zoom() {
    const std::uint64_t n = seq_lists.empty() ? 0 : seq_lists[0].size();
    // Index 0 is the object, so the search starts at 1 and keeps 1 when it finds no surface in
    // use. With surfaces 1 and 2 ignored, first becomes 3.
    std::uint64_t first = 1;
    for (std::uint64_t i = 1; i < n; ++i) {
        if (!g_seq_surf_list.is_ignored(i, zoom)) {
            first = i;
            break;
        }
    }
    const k_Surf_ID first_id{0, first};
    const bool both = get_surface_by_id(k_object_surface) != nullptr && get_surface_by_id(first_id) != nullptr;
    far_object = g_ref_rays.get_zoom_flag(zoom);
    if (both && far_object && zoom + 1 < seq_lists.size()) {
        auto& active = seq_lists[zoom + 1];
        // Trims the exporter's own copy, so marks, sections and lathes leave a far object's
        // surface out while the system keeps it. The id is checked because a second call at the
        // same zoom would otherwise remove the next surface.
        if (!active.empty() && active.front()->surface_id == k_object_surface) active.erase(active.begin());
    }
    set_frame(first_id);
}

void k_Exporter::set_zoom(std::uint64_t z) {
    zoom = z;
    update_zoom();
    if (use_pwl) wavelength = g_system_wavelengths.pwl.value_at(zoom);
}

void k_Exporter::set_overlay(bool on, std::int32_t kind, std::uint64_t index) {
    overlay = on;
    overlay_kind = kind;
    overlay_index = index;
    if (on) set_frame({kind, index});
}

void k_Exporter::set_field(std::uint64_t f) {
    all_fields = false;
    field = f;
}

void k_Exporter::set_wavelength(std::uint64_t w) {
    all_wavelengths = false;
    wavelength = w;
}

void k_Exporter::use_primary_wavelength(bool on) {
    use_pwl = on;
    if (!on) return;
    all_wavelengths = false;
    wavelength = g_system_wavelengths.pwl.value_at(zoom);
}

void k_Exporter::set_section(k_Type_Symmetry s) {
    section = static_cast<std::int32_t>(s == k_Type_Symmetry::ROT ? k_Type_Symmetry::NONE : s);
}

std::vector<const k_Sphere*> k_Exporter::drawn_surfaces() const {
    std::vector<const k_Sphere*> out;
    for (const auto* lists : {&seq_lists, &nseq_lists})
        if (zoom + 1 < lists->size())
            for (const k_Sphere* s : (*lists)[zoom + 1]) out.push_back(s);
    return out;
}

Eigen::Matrix3d k_Exporter::axes_of(const k_Sphere& s) const {
    // The rows of a surface rotation are its axes in global coordinates; the transposed frame
    // rotation on the right turns each row into the drawing frame. Two equal rotations give the
    // identity.
    return s.surface_rotation.value_at(zoom) * frame_rotation.transpose();
}

k_Exporter::Lines k_Exporter::get_axis_marks() const {
    Lines out;
    for (const k_Sphere* s : drawn_surfaces()) {
        const Eigen::Vector3d o = to_drawing(s->surface_position.value_at(zoom));
        const Eigen::Matrix3d axes = axes_of(*s);
        const Eigen::Vector3d x = axes.row(0).transpose(), y = axes.row(1).transpose();
        out.push_back({{o, o + mark_length * x}, {255, 0, 0}, ""});
        out.push_back({{o, o + mark_length * y}, {0, 255, 0}, to_display_label(s->get_label())});
    }
    return out;
}

// The points are copied, so the ray may be freed afterwards. colors must not be empty, as the
// index wraps by its size: with the 11 default colors, index 11 takes the first again.
void k_Exporter::add_ray_line(Lines& out, const k_Ray* ray, std::uint64_t color_index) const {
    if (ray == nullptr || ray->segments.empty()) return;
    const auto& seg = ray->segments;
    const std::size_t start = far_object && on_object_surface(seg[0].before) ? 1 : 0;
    if (start >= seg.size()) return;
    Export_Helpers::Params_Line line;
    line.color = colors[color_index % colors.size()];
    line.points.push_back(to_drawing(seg[start].before.pos));
    for (std::size_t k = start; k < seg.size(); ++k) {
        const Eigen::Vector3d a = to_drawing(seg[k].after.pos);
        line.points.push_back(a);
        if (k + 1 < seg.size()) {
            const Eigen::Vector3d b = to_drawing(seg[k + 1].before.pos);
            // Compares squared lengths: a gap of 0.002 gives 4e-6 and adds a vertex, one of 0.0005
            // gives 2.5e-7 and does not.
            if ((b - a).squaredNorm() > 1e-6) line.points.push_back(b);
        }
    }
    out.push_back(std::move(line));
}

k_Exporter::Lines k_Exporter::get_user_ray_lines() const {
    Lines out;
    const k_Ray_ID m = max_ray_id();
    std::uint64_t drawn = 0;
    for (std::uint64_t w = 0; w <= m.wl; ++w) {
        if (!all_wavelengths && w != wavelength) continue;
        for (const k_Ray* r : g_user_rays.get_user_rays({0, w, zoom, 0})) {
            add_ray_line(out, r, w);
            // The cap spans all wavelengths and counts rays, even one that gives no line. With 125
            // allowed, 100 rays of the first wavelength leave 25 for the next.
            if (++drawn >= max_user_rays) return out;
        }
    }
    return out;
}

k_Exporter::Lines k_Exporter::get_reference_ray_lines() const {
    Lines out;
    const k_Ray_ID m = max_ray_id();
    const auto s = static_cast<k_Type_Symmetry>(section);
    for (std::uint64_t f = 0; f <= m.field; ++f) {
        if (!all_fields && f != field) continue;
        for (std::uint64_t w = 0; w <= m.wl; ++w) {
            if (!all_wavelengths && w != wavelength) continue;
            std::vector<const k_Ray*> rays = g_ref_rays.get_ray_fan(f, w, zoom);
            // CH, XP, XM, YP, YM: a single section keeps the chief and its own pair.
            if (rays.size() == 5) {
                // Erases by position, so the order of the fan matters: YZ drops entries 1 and 2
                // and leaves CH, YP, YM; XZ drops 3 and 4 and leaves CH, XP, XM.
                if (s == k_Type_Symmetry::YZ) rays.erase(rays.begin() + 1, rays.begin() + 3);
                if (s == k_Type_Symmetry::XZ) rays.erase(rays.begin() + 3, rays.begin() + 5);
            }
            const k_Ray_ID id{0, w, zoom, f};
            // Owns the traced rays, so it must live until their lines are built below.
            std::vector<std::unique_ptr<k_Ray>> extra;
            if (s != k_Type_Symmetry::XZ) extra = g_ref_rays.trace_scene_rays(id, fan_density, true);
            if (s != k_Type_Symmetry::YZ) {
                auto x = g_ref_rays.trace_scene_rays(id, fan_density, false);
                for (auto& r : x) extra.push_back(std::move(r));
            }
            for (const k_Ray* r : rays) add_ray_line(out, r, f);
            for (const auto& r : extra) add_ray_line(out, r.get(), f);
        }
    }
    return out;
}

void k_Exporter::add_section(Lines& out, const k_Sphere* s) const {
    const auto sym = static_cast<k_Type_Symmetry>(section);
    k_Section_Profile along_y, along_x;
    if (sym != k_Type_Symmetry::XZ) along_y = s->get_section_profile(true, zoom, num_samples);
    if (sym != k_Type_Symmetry::YZ) along_x = s->get_section_profile(false, zoom, num_samples);
    // The offset a runs along local y or x: a = 2 with sag 0.1 becomes (0, 2, 0.1) or (2, 0, 0.1).
    // Each piece is a line of its own, so a gap between pieces is not bridged.
    auto convert = [&](const k_Section_Profile& set, bool y) {
        for (const k_Profile& piece : set) {
            if (piece.size() < 2) continue;
            Export_Helpers::Params_Line line;
            line.color = section_color;
            for (const auto& [a, sag] : piece) {
                const Eigen::Vector3d local = y ? Eigen::Vector3d(0.0, a, sag) : Eigen::Vector3d(a, 0.0, sag);
                line.points.push_back(to_drawing(s->point_to_global(local, zoom)));
                // Checked on the final point, so an overflow in the transforms is refused too.
                refuse_undrawable(*s, line.points.back().allFinite());
            }
            out.push_back(std::move(line));
        }
    };
    convert(along_y, true);
    convert(along_x, false);
}

k_Exporter::Lines k_Exporter::get_curves() const {
    Lines out;
    for (const k_Sphere* s : drawn_surfaces()) add_section(out, s);
    return out;
}

// The result tells the caller whether out.back() is the lathe just built. A refused profile throws
// before the push, so out gains no partial lathe.
bool k_Exporter::add_lathe(Lathes& out, const k_Sphere& s, const k_Profile& profile) const {
    if (profile.size() < 2) return false;
    Export_Helpers::Params_Lathe lathe;
    for (const auto& [r, sag] : profile) {
        refuse_undrawable(s, std::isfinite(r) && std::isfinite(sag));
        lathe.points.emplace_back(r, sag);
    }
    lathe.position = to_drawing(s.surface_position.value_at(zoom));
    lathe.axis = axes_of(s);
    lathe.ape_info = s.get_ape_info();
    out.push_back(std::move(lathe));
    return true;
}

k_Exporter::Lathes k_Exporter::get_lathes() const {
    Lathes out;
    if (section != static_cast<std::int32_t>(k_Type_Symmetry::NONE)) return out;
    for (const k_Sphere* s : drawn_surfaces())
        if (s->get_symmetry() == k_Type_Symmetry::ROT) add_lathe(out, *s, s->sample_profile(zoom, num_samples));
    return out;
}

k_Exporter::Lathes k_Exporter::get_yz_lathes() const {
    Lathes out;
    if (section != static_cast<std::int32_t>(k_Type_Symmetry::NONE)) return out;
    for (const k_Sphere* s : drawn_surfaces()) {
        if (s->get_symmetry() != k_Type_Symmetry::XZ) continue;
        // Without this skip the radius below would land on an earlier surface's lathe, or back()
        // would be called on an empty vector.
        if (!add_lathe(out, *s, s->sample_section(true, zoom, num_samples))) continue;
        const double c = s->param(k_Type_Params::CUX).value_at(zoom);
        // This closing point carries a radius and is not part of the profile, so a reader of
        // points must treat the last one apart. A curvature of 0.05 gives (20, 0).
        out.back().points.emplace_back(reciprocal_or_flat(c), 0.0);
    }
    return out;
}
