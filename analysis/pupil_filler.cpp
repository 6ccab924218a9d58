#include "analysis/pupil_filler.hpp"

#include <algorithm>
#include <cmath>

#include "rays/ray_frames.hpp"
#include "rays/ref_rays.hpp"

namespace Analysis_Helpers {

namespace {

// The cross-product frame of a unit direction: columns x, y, n (local to global).
Eigen::Matrix3d local_frame(const Eigen::Vector3d& n) {
    k_Ray_Frames frames;
    frames.init(false);
    frames.set_local_axes(n);
    return frames.to_global;
}

enum Ref : std::size_t { CH = 0, XP, XM, YP, YM };

}  // namespace

Pupil_Filler::Pupil_Filler(std::uint64_t grid_size, k_Type_Symmetry sym, double grid_scale)
    : grid(grid_size), symmetry(sym), scale(std::fabs(grid_scale)) {
    half_counts();
}

void Pupil_Filler::half_counts() {
    const auto d = static_cast<std::uint64_t>(std::ceil((static_cast<double>(grid) - 1.0) / 2.0));
    start_x = (symmetry == k_Type_Symmetry::ROT || symmetry == k_Type_Symmetry::YZ) ? d : 0;
    start_y = (symmetry == k_Type_Symmetry::ROT || symmetry == k_Type_Symmetry::XZ) ? d : 0;
}

Start_Rows Pupil_Filler::gen_pupil_rays(const k_Ray_ID& id) const {
    const std::vector<k_Param_RayTrace> refs = g_ref_rays.get_ref_ray_set(id);
    if (refs.size() < 5) return {};
    const bool far = g_ref_rays.get_zoom_flag(id.zoom);
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    const double size = pupil_extent(refs, centre, far);
    return grid_to_start_records(gen_pupil_grid(refs, centre, size, far), far, refs[CH]);
}

double Pupil_Filler::pupil_extent(const std::vector<k_Param_RayTrace>& refs, Eigen::Vector3d& centre,
                                  bool far) const {
    auto p = [&](Ref k) -> const Eigen::Vector3d& { return refs[k].state.pos; };
    auto v = [&](Ref k) -> const Eigen::Vector3d& { return refs[k].state.dir; };
    if (far) {
        centre = (p(XP) + p(XM) + p(YP) + p(YM)) / 4.0 - p(CH);
        return std::max((p(YP) - p(YM)).norm(), (p(XP) - p(XM)).norm());
    }
    const Eigen::Matrix3d R = local_frame(v(CH));
    const Eigen::Vector3d uxp = R.transpose() * v(XP), uxm = R.transpose() * v(XM);
    const Eigen::Vector3d uyp = R.transpose() * v(YP), uym = R.transpose() * v(YM);
    const double ax = std::acos(std::clamp(uxp.dot(uxm), -1.0, 1.0));
    const double ay = std::acos(std::clamp(uyp.dot(uym), -1.0, 1.0));
    const double sx = (uxp.x() / uxp.z() + uxm.x() / uxm.z()) / 2.0;
    const double sy = (uyp.y() / uyp.z() + uym.y() / uym.z()) / 2.0;
    centre = R * Eigen::Vector3d(sx, sy, 1.0).normalized();
    return std::max(ay, ax);
}

Grid_Rows Pupil_Filler::gen_pupil_grid(const std::vector<k_Param_RayTrace>& refs, const Eigen::Vector3d& centre,
                                       double size, bool far) const {
    const double h = size * scale / 2.0;
    const double step = 2.0 * h / (static_cast<double>(grid) - 1.0);
    Eigen::Matrix3d R;
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    if (far) {
        R = local_frame(refs[CH].state.dir);
        const Eigen::Vector3d c = R.transpose() * centre;
        t = R * Eigen::Vector3d(c.x(), c.y(), 0.0);
    } else {
        R = local_frame(centre);
    }
    auto map = [&](double x, double y) -> Eigen::Vector3d {
        if (far) return R * Eigen::Vector3d(x, y, 0.0) + t;
        return R * Eigen::Vector3d(std::tan(x), std::tan(y), 1.0).normalized();
    };
    Grid_Rows rows;
    for (std::uint64_t j = start_y; j < grid; ++j) {
        const double y = static_cast<double>(j) * step - h;
        std::vector<Eigen::Vector3d> row;
        row.reserve(grid - start_x);
        for (std::uint64_t i = start_x; i < grid; ++i) row.push_back(map(static_cast<double>(i) * step - h, y));
        rows.push_back(std::move(row));
    }
    return rows;
}

Start_Rows Pupil_Filler::grid_to_start_records(const Grid_Rows& grid_rows, bool far,
                                               const k_Param_RayTrace& chief) const {
    k_Param_RayTrace record = chief;
    Start_Rows result;
    result.reserve(grid_rows.size());
    for (const auto& row : grid_rows) {
        std::vector<k_Param_RayTrace> out;
        out.reserve(row.size());
        for (const Eigen::Vector3d& point : row) {
            if (far) {
                record.state.pos = point;
            } else {
                record.state.dir = point;
                apply_pol_state(record);
            }
            out.push_back(record);
        }
        result.push_back(std::move(out));
    }
    return result;
}

void symmetrise_centroid(Eigen::Vector2d& centroid, k_Type_Symmetry symmetry) {
    if (symmetry == k_Type_Symmetry::YZ || symmetry == k_Type_Symmetry::ROT) centroid.x() = 0.0;
    if (symmetry == k_Type_Symmetry::XZ || symmetry == k_Type_Symmetry::ROT) centroid.y() = 0.0;
}

}  // namespace Analysis_Helpers
