#include "analysis/pupil_filler.hpp"

#include <algorithm>
#include <cmath>

#include "first_order/ref_rays.hpp"
#include "ray_records/ray_frames.hpp"
#include "ray_records/ray_status.hpp"

namespace Analysis_Helpers {

namespace {

// The cross-product frame of a unit direction: columns x, y, n (local to global).
Eigen::Matrix3d local_frame(const Eigen::Vector3d& n) { return k_Ray_Frames::raylocal(n).to_global; }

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
    Grid_Starts g;
    if (!prepare_grid(id, g)) return {};
    Start_Rows rows(g.rows(), std::vector<k_Param_RayTrace>(g.columns()));
    for (std::uint64_t j = 0; j < g.rows(); ++j)
        for (std::uint64_t i = 0; i < g.columns(); ++i) g.start_at(j * g.columns() + i, rows[j][i]);
    return rows;
}

double Pupil_Filler::pupil_extent(const std::vector<k_Param_RayTrace>& refs, Eigen::Vector3d& centre,
                                  bool far) const {
    auto p = [&](Ref k) -> const Eigen::Vector3d& { return refs[k].state.pos; };
    auto v = [&](Ref k) -> const Eigen::Vector3d& { return refs[k].state.dir; };
    if (far) {
        // Each axis of the chief ray's frame centred on its own pair, the
        // middle of XP and XM across x, of YP and YM across y: a pair of one
        // axis lies near the chief ray across the other, and would pull the
        // middle of a beam that vignetting moved back towards it.
        const Eigen::Matrix3d R = local_frame(v(CH));
        const Eigen::Vector3d mid_x = (p(XP) + p(XM)) / 2.0 - p(CH), mid_y = (p(YP) + p(YM)) / 2.0 - p(CH);
        centre = R * Eigen::Vector3d(R.col(0).dot(mid_x), R.col(1).dot(mid_y), R.col(2).dot((mid_x + mid_y) / 2.0));
        // Across the beam: the starts may lie on a curved surface, whose sag
        // between them runs along the chief ray and is no part of the width.
        const Eigen::Vector3d n = v(CH).normalized();
        const auto across = [&n](const Eigen::Vector3d& d) { return (d - d.dot(n) * n).norm(); };
        return std::max(across(p(YP) - p(YM)), across(p(XP) - p(XM)));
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

Grid_Starts Pupil_Filler::grid_map(const std::vector<k_Param_RayTrace>& refs, const Eigen::Vector3d& centre,
                                    double size, bool far) const {
    Grid_Starts g;
    g.far = far;
    g.h = size * scale / 2.0;
    g.step = 2.0 * g.h / (static_cast<double>(grid) - 1.0);
    if (far) {
        g.R = local_frame(refs[CH].state.dir);
        // Centred on the beam: the chief ray's start plus the offset of the
        // marginal pairs' middle across the chief ray.
        const Eigen::Vector3d c = g.R.transpose() * centre;
        g.t = refs[CH].state.pos + g.R * Eigen::Vector3d(c.x(), c.y(), 0.0);
    } else {
        g.R = local_frame(centre);
    }
    g.first_x = start_x;
    g.first_y = start_y;
    g.rows_ = grid > start_y ? grid - start_y : 0;
    g.columns_ = grid > start_x ? grid - start_x : 0;
    g.chief = refs[CH];
    return g;
}

Eigen::Vector3d Grid_Starts::point(std::uint64_t row, std::uint64_t column) const {
    const double x = static_cast<double>(first_x + column) * step - h;
    const double y = static_cast<double>(first_y + row) * step - h;
    if (far) {
        // R (x, y, 0) + t on plain doubles: the third column adds a zero, so
        // the sum is the product's in any order.
        const double* r = R.data();
        return {((r[0] * x + r[3] * y) + r[6] * 0.0) + t.x(), ((r[1] * x + r[4] * y) + r[7] * 0.0) + t.y(),
                ((r[2] * x + r[5] * y) + r[8] * 0.0) + t.z()};
    }
    return R * Eigen::Vector3d(std::tan(x), std::tan(y), 1.0).normalized();
}

namespace {

// A far object's point is a start position, a finite object's a start
// direction, whose field vector then follows the polarisation state.
void place_point(k_Param_RayTrace& record, const Eigen::Vector3d& point, bool far) {
    if (far) {
        record.state.pos = point;
    } else {
        record.state.dir = point;
        apply_pol_state(record);
    }
}

}  // namespace

void Grid_Starts::start_at(std::uint64_t k, k_Param_RayTrace& record) const {
    record = chief;
    place_point(record, point(k / columns_, k % columns_), far);
}

bool Pupil_Filler::prepare_grid(const k_Ray_ID& id, Grid_Starts& out, k_Grid_Loss* loss) const {
    out = Grid_Starts();
    const auto lost = [loss](k_Grid_Loss why) {
        if (loss) *loss = why;
        return false;
    };
    const std::vector<k_Param_RayTrace> refs = g_ref_rays.get_ref_ray_set(id);
    if (refs.size() < 5) return lost(k_Grid_Loss::no_reference_rays);
    for (std::uint64_t k = XP; k <= YM; ++k) {
        const k_Ray* marginal = g_ref_rays.get_ref_ray({k, id.wl, id.zoom, id.field});
        if (!marginal || !is_ray_status_ok(marginal->status)) return lost(k_Grid_Loss::marginal_failed);
    }
    const bool far = g_ref_rays.get_zoom_flag(id.zoom);
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    const double size = pupil_extent(refs, centre, far);
    if (!(std::isfinite(size) && centre.allFinite())) return lost(k_Grid_Loss::extent_not_finite);
    if (!(size > 0.0)) return lost(k_Grid_Loss::extent_zero);
    out = grid_map(refs, centre, size, far);
    // The grid's own step and place: a size far from the lens's scale can
    // still make them vanish or overflow.
    if (!(std::isfinite(out.step) && out.t.allFinite()) || !(out.step > 0.0)) {
        const bool finite = std::isfinite(out.step) && out.t.allFinite();
        out = Grid_Starts();
        return lost(finite ? k_Grid_Loss::extent_zero : k_Grid_Loss::extent_not_finite);
    }
    if (loss) *loss = k_Grid_Loss::none;
    return true;
}

Grid_Rows Pupil_Filler::gen_pupil_grid(const std::vector<k_Param_RayTrace>& refs, const Eigen::Vector3d& centre,
                                       double size, bool far) const {
    const Grid_Starts g = grid_map(refs, centre, size, far);
    Grid_Rows rows;
    rows.reserve(g.rows());
    for (std::uint64_t j = 0; j < g.rows(); ++j) {
        std::vector<Eigen::Vector3d> row;
        row.reserve(g.columns());
        for (std::uint64_t i = 0; i < g.columns(); ++i) row.push_back(g.point(j, i));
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
            place_point(record, point, far);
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
