// Pupil grids from hand-made reference records: the counts and coordinates of
// the symmetry-reduced grids, the far-object plane and the finite-object cone,
// and the centroid symmetry.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/pupil_filler.hpp"

namespace {

using Analysis_Helpers::Pupil_Filler;
using Sym = k_Type_Symmetry;
using V = Eigen::Vector3d;

k_Param_RayTrace record(const V& pos, const V& dir) {
    k_Param_RayTrace r;
    r.state.pos = pos;
    r.state.dir = dir.normalized();
    return r;
}

// A collimated beam along z of diameter 10, its marginal starts offset by c.
std::vector<k_Param_RayTrace> far_refs(const V& c = V::Zero()) {
    const V z = V::UnitZ();
    return {record(V::Zero(), z), record(V(5, 0, 0) + c, z), record(V(-5, 0, 0) + c, z),
            record(V(0, 5, 0) + c, z), record(V(0, -5, 0) + c, z)};
}

}  // namespace

TEST(PupilGrid, SymmetryHalvesAndQuartersTheGridOnItsPositiveSide) {
    struct Case {
        Sym sym;
        std::size_t rows, cols;
        double first_x, first_y;  // in units of the half width h
    };
    const Case cases[] = {{Sym::NONE, 6, 6, -1.0, -1.0},
                          {Sym::YZ, 6, 3, 0.2, -1.0},
                          {Sym::XZ, 3, 6, -1.0, 0.2},
                          {Sym::ROT, 3, 3, 0.2, 0.2}};
    for (const Case& c : cases) {
        const Pupil_Filler P(6, c.sym, -1.2);  // a negative scale acts as its absolute value
        const auto refs = far_refs();
        V centre = V::Constant(7.0);
        const double size = P.pupil_extent(refs, centre, true);
        EXPECT_DOUBLE_EQ(size, 10.0);
        EXPECT_LT(centre.norm(), 1e-15);
        const auto rows = P.grid_to_start_records(P.gen_pupil_grid(refs, centre, size, true), true, refs[0]);
        ASSERT_EQ(rows.size(), c.rows);
        std::size_t count = 0;
        for (const auto& row : rows) {
            EXPECT_EQ(row.size(), c.cols);
            count += row.size();
        }
        EXPECT_EQ(count, c.rows * c.cols);
        const double h = 6.0;
        EXPECT_NEAR(rows.front().front().state.pos.x(), c.first_x * h, 1e-12);
        EXPECT_NEAR(rows.front().front().state.pos.y(), c.first_y * h, 1e-12);
        EXPECT_NEAR(rows.back().back().state.pos.x(), h, 1e-12);
        EXPECT_NEAR(rows.back().back().state.pos.y(), h, 1e-12);
        if (c.sym == Sym::YZ) {
            EXPECT_NEAR(rows[0][1].state.pos.x(), 0.6 * h, 1e-12);
        }
        for (const auto& row : rows)
            for (const auto& r : row) EXPECT_EQ(r.state.dir, V::UnitZ());
    }
    // An odd grid keeps its centre line on a halved axis: x = 0, 0.5h, h.
    const Pupil_Filler odd(5, Sym::YZ, 1.0);
    const auto refs = far_refs();
    V centre;
    const auto grid = odd.gen_pupil_grid(refs, centre, odd.pupil_extent(refs, centre, true), true);
    ASSERT_EQ(grid.size(), 5u);
    ASSERT_EQ(grid[0].size(), 3u);
    EXPECT_NEAR(grid[0][0].x(), 0.0, 1e-15);
    EXPECT_NEAR(grid[0][1].x(), 2.5, 1e-12);
    EXPECT_NEAR(grid[0][2].x(), 5.0, 1e-12);
}

TEST(PupilGrid, FarObjectPlaneCarriesTheCentreOffsetAcrossTheChiefRay) {
    // Chief along z from the origin, marginal starts offset by (0.5, -0.25,
    // 3): the offset along the chief ray is dropped, the transverse part
    // shifts every point.
    const Pupil_Filler P(4, Sym::NONE, 1.0);
    const auto refs = far_refs(V(0.5, -0.25, 3.0));
    V centre;
    const double size = P.pupil_extent(refs, centre, true);
    EXPECT_LT((centre - V(0.5, -0.25, 3.0)).norm(), 1e-15);
    const auto grid = P.gen_pupil_grid(refs, centre, size, true);
    const double step = 10.0 / 3.0;
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_LT((grid[j][i] - V(i * step - 5.0 + 0.5, j * step - 5.0 - 0.25, 0.0)).norm(), 1e-12);

    // The beam away from the origin: the grid goes with the chief ray's
    // start, the same points about it.
    std::vector<k_Param_RayTrace> moved = refs;
    const V start(1.0, -2.0, 0.5);
    for (auto& r : moved) r.state.pos += start;
    const auto moved_rows = P.grid_to_start_records(P.gen_pupil_grid(moved, centre, size, true), true, moved[0]);
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_LT((moved_rows[j][i].state.pos - (grid[j][i] + start)).norm(), 1e-12);

    // A tilted chief ray starting off the axis: the points lie in the plane
    // normal to it through its start.
    const V d = V(0, 0.3, 1).normalized(), o(3.0, 1.0, 2.0);
    std::vector<k_Param_RayTrace> tilted;
    for (const V& p : {V(0, 0, 0), V(2, 0, 0), V(-2, 0, 0), V(0, 2, -0.6), V(0, -2, 0.6)})
        tilted.push_back(record(o + p, d));
    const double s = P.pupil_extent(tilted, centre, true);
    for (const auto& row : P.gen_pupil_grid(tilted, centre, s, true))
        for (const V& p : row) EXPECT_NEAR((p - o).dot(d), 0.0, 1e-12);
}

TEST(PupilGrid, FarObjectGridIsCentredOnEachMarginalPair) {
    // Vignetted: the x pair from -5 to 1 about the chief ray's y, the y pair
    // from -2 to 4 about its x, on a tilted chief ray. Each axis is centred on
    // its own pair (-2 across x, 1 across y), whatever the other pair does.
    const V d = V(0, std::sin(0.2), std::cos(0.2)), o(1.0, -3.0, 0.5);
    const V ex = V::UnitX(), ey = d.cross(ex);
    const std::vector<k_Param_RayTrace> refs{record(o, d), record(o + 1 * ex, d), record(o - 5 * ex, d),
                                             record(o + 4 * ey, d), record(o - 2 * ey, d)};
    const Pupil_Filler P(4, Sym::NONE, 1.2);
    V centre;
    const double size = P.pupil_extent(refs, centre, true);
    EXPECT_NEAR(size, 6.0, 1e-14);
    EXPECT_LT((centre - (-2.0 * ex + 1.0 * ey)).norm(), 1e-14);
    // The grid spans 1.2 x 6 about (-2, 1): x from -5.6 to 1.6, y from -2.6 to 4.6.
    const auto grid = P.gen_pupil_grid(refs, centre, size, true);
    EXPECT_LT((grid.front().front() - (o - 5.6 * ex - 2.6 * ey)).norm(), 1e-13);
    EXPECT_LT((grid.back().back() - (o + 1.6 * ex + 4.6 * ey)).norm(), 1e-13);
}

TEST(PupilGrid, FarObjectExtentIsMeasuredAcrossTheChiefRay) {
    // Marginal starts on a curved surface: 4 apart across a tilted chief ray,
    // each pushed along the axis by its own sag. The width is the distance
    // of the starts projected on the plane normal to the chief ray.
    const V d = V(0, std::sin(0.1), std::cos(0.1)), o(0.5, -1.0, 0.2);
    const V ex = V::UnitX(), ey = V(0, std::cos(0.1), -std::sin(0.1));
    const V z = V::UnitZ();
    std::vector<k_Param_RayTrace> refs{record(o, d), record(o + 2 * ex + 0.3 * z, d),
                                       record(o - 2 * ex + 0.3 * z, d), record(o + 1.5 * ey + 0.5 * z, d),
                                       record(o - 1.5 * ey + 0.1 * z, d)};
    const Pupil_Filler P(4, Sym::NONE, 1.0);
    V centre;
    EXPECT_NEAR(P.pupil_extent(refs, centre, true), 4.0, 1e-14);  // x: 4 across, no sag between
    // y: 3 across the beam, and 0.4 of sag along z, whose part across it counts.
    refs[1].state.pos = o + 1 * ex;
    refs[2].state.pos = o - 1 * ex;
    const V dy = 3.0 * ey + 0.4 * z;
    EXPECT_NEAR(P.pupil_extent(refs, centre, true), (dy - dy.dot(d) * d).norm(), 1e-14);
    EXPECT_LT(P.pupil_extent(refs, centre, true), dy.norm());
}

TEST(PupilGrid, FiniteObjectConeOfUnitDirectionsAboutTheCentre) {
    // Marginal directions 0.1 rad either side of an axis tilted by 0.05 in y.
    auto dir = [](double ax, double ay) { return V(std::tan(ax), std::tan(ay), 1.0).normalized(); };
    const std::vector<k_Param_RayTrace> refs{record(V(1, 2, 0), dir(0, 0)), record(V(1, 2, 0), dir(0.1, 0)),
                                             record(V(1, 2, 0), dir(-0.1, 0)), record(V(1, 2, 0), dir(0, 0.15)),
                                             record(V(1, 2, 0), dir(0, -0.05))};
    const Pupil_Filler P(5, Sym::NONE, 1.0);
    V centre;
    const double size = P.pupil_extent(refs, centre, false);
    EXPECT_NEAR(size, 0.2, 1e-12);  // the larger of the two angles across
    const V expected_centre = V(0, (std::tan(0.15) + std::tan(-0.05)) / 2.0, 1.0).normalized();
    EXPECT_LT((centre - expected_centre).norm(), 1e-12);
    const auto rows = P.grid_to_start_records(P.gen_pupil_grid(refs, centre, size, false), false, refs[0]);
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& row : rows)
        for (const auto& r : row) {
            EXPECT_NEAR(r.state.dir.norm(), 1.0, 1e-14);
            EXPECT_EQ(r.state.pos, V(1, 2, 0));  // the object point
            EXPECT_NEAR(std::abs(r.state.E.dot(r.state.dir.cast<std::complex<double>>())), 0.0, 1e-14);
        }
    EXPECT_LT((rows[2][2].state.dir - centre).norm(), 1e-15);
}

TEST(PupilGrid, SymmetriseCentroid) {
    const struct {
        Sym sym;
        Eigen::Vector2d out;
    } cases[] = {{Sym::NONE, {0.3, -0.2}}, {Sym::YZ, {0.0, -0.2}}, {Sym::XZ, {0.3, 0.0}}, {Sym::ROT, {0.0, 0.0}}};
    for (const auto& c : cases) {
        Eigen::Vector2d v(0.3, -0.2);
        Analysis_Helpers::symmetrise_centroid(v, c.sym);
        EXPECT_EQ(v, c.out);
    }
}
