// The spot diagram, the optical cost and the Airy figure through a perfect
// lens: an ideal surface of focal length f as the stop, the object at
// infinity, entrance pupil 10, the image plane delta behind the focus. Each ray
// crosses the lens at its pupil point q and heads for the focus, so on the
// image plane it lands at -q delta / b (b the focal distance): the spot is the
// pupil grid scaled by delta / b, clipped by the stop's circle of radius 5.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <Eigen/Geometry>

#include "analysis/cost_function.hpp"
#include "analysis/spot_data.hpp"
#include "analysis/spot_diagram.hpp"
#include "base/exceptions.hpp"
#include "first_order/ref_rays.hpp"
#include "rays/ray_list.hpp"
#include "surfaces/ideal.hpp"
#include "system/field_list.hpp"
#include "system/field_point.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"
#include "trace_fixture.hpp"

namespace {

using Sym = k_Type_Symmetry;

// Mean of |q|^2 over the points of a grid of n per axis spanning scale x the
// pupil diameter 10 that fall inside the pupil's radius 5, with the count.
double grid_mean_r2(std::uint64_t n, double scale, std::uint64_t& count) {
    const double h = 5.0 * scale, step = 2.0 * h / (n - 1);
    double sum = 0.0;
    count = 0;
    for (std::uint64_t j = 0; j < n; ++j)
        for (std::uint64_t i = 0; i < n; ++i) {
            const double x = i * step - h, y = j * step - h, r2 = x * x + y * y;
            if (r2 < 25.0) {
                sum += r2;
                ++count;
            }
        }
    return sum / count;
}

}  // namespace

class PerfectLens : public TraceFixture {
public:
    static constexpr double f = 1000.0;
    ~PerfectLens() override {
        g_ref_rays.live = false;
        g_ref_rays.clear_pim_reactions();
        g_user_rays.reset_user_rays();
        g_analysis_rays.reset_user_rays();
        g_fields.reset();
        fresh_system();
        if (g_system_wavelengths.size() > 1) g_system_wavelengths.del_denizen(1);
        g_system_wavelengths.set_value(0, P::WT, 0, 1.0);
        g_system_settings.reset();
        Cost_Functions::cost_intrf().set_params({});
    }
    // The image distance of the focus: f, the ideal lens's EFL being its
    // focal length in the system's air.
    static double focus() { return f; }
    // Object, ideal stop, image plane delta behind the focus.
    static void build(double delta) {
        fresh_system();
        insert<k_Ideal>(1);
        g_seq_surf_list.del_denizen(2);
        set(0, P::THI, 1e10);
        set(1, P::EFL, f);
        set(1, P::THI, focus() + delta);
        g_seq_surf_list.set_stop(1, 0);
        g_system_settings.set_value(0, P::P_VAL, 0, 10.0);
        g_ref_rays.update_all();
        ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();
    }
    static k_Surf_ID image() { return {0, g_seq_surf_list.size() - 1}; }
};

TEST_F(PerfectLens, DefocusedSpotFollowsTheSampledPupil) {
    const double delta = 2.0;
    build(delta);
    const double b = focus();
    std::uint64_t inside = 0;
    const double mean_r2 = grid_mean_r2(10, 1.2, inside);
    const double expected_rms = delta / b * std::sqrt(mean_r2);

    k_Spot_Result on_axis(10, Sym::NONE, 1.2);
    const k_Spots_Matrix spots = compute_spot_diagram(on_axis, {0, 0, 0, 0}, image());
    EXPECT_EQ(on_axis.rays, inside);
    EXPECT_EQ(static_cast<std::uint64_t>(spots.rows()), inside);
    EXPECT_NEAR(on_axis.rms, expected_rms, 1e-4 * expected_rms);
    EXPECT_LT(on_axis.chf2cen.norm(), 1e-9 * expected_rms);
    EXPECT_TRUE(on_axis.uncliped == false);  // the grid's rim lies outside the stop
    for (Eigen::Index i = 0; i < spots.rows(); ++i)
        EXPECT_LT(std::hypot(spots(i, 0), spots(i, 1)), 5.0 * delta / b * (1 + 1e-9));

    // The quarter grid of ROT: the centroid forced to the axis, the same rms.
    k_Spot_Result quarter(10, Sym::ROT, 1.2);
    compute_spot_diagram(quarter, {0, 0, 0, 0}, image());
    EXPECT_NEAR(quarter.rms, expected_rms, 1e-4 * expected_rms);

    // An oblique field: the spot is centred on the chief ray's intercept.
    g_fields.ins_denizen(1, std::make_shared<k_DenField>());
    g_fields.set_value(1, P::Y, 0, 1.5);
    g_ref_rays.update_all();
    k_Spot_Result oblique(10, Sym::NONE, 1.2);
    compute_spot_diagram(oblique, {0, 0, 0, 1}, image());
    ASSERT_GT(oblique.rays, 0u);
    // The weights follow n cos at the image plane, which varies by about 1e-4
    // across this slow oblique beam: the power centroid moves by that much.
    EXPECT_LT(oblique.chf2cen.norm(), 2e-3 * expected_rms);
    EXPECT_NEAR(oblique.rms, expected_rms, 2e-3 * expected_rms);

    // No spot: an invalid slot, a missing surface.
    for (const auto& [id, sur] : {std::pair<k_Ray_ID, k_Surf_ID>{{0, 0, 0, 2}, image()},
                                  {{0, 1, 0, 0}, image()}, {{0, 0, 0, 0}, {0, 99}}}) {
        k_Spot_Result none(10, Sym::NONE, 1.2);
        EXPECT_EQ(compute_spot_diagram(none, id, sur).rows(), 0);
        EXPECT_EQ(none.rays, 0u);
        EXPECT_EQ(none.rms, 0.0);
    }
}

TEST_F(PerfectLens, UnclippedGridAndFocusedSpot) {
    build(0.0);
    // Grid 4 at scale 0.9 (points at 1.5 and 4.5): the corners fall outside the
    // stop, the other rim rays pass. At the focus every intercept coincides and
    // the rms is 0, not NaN.
    k_Spot_Result focused(4, Sym::NONE, 0.9);
    compute_spot_diagram(focused, {0, 0, 0, 0}, image());
    EXPECT_EQ(focused.rays, 12u);
    EXPECT_TRUE(focused.uncliped);
    EXPECT_FALSE(std::isnan(focused.rms));
    EXPECT_LT(focused.rms, 1e-9);
}

// Grid 4 at 1.2 of the pupil (points at 2 and 6) through a stop whose own
// aperture (radius 10) lets the whole grid pass, and a sphere of radius 5.5 a
// little behind the lens: the marginal rays (at 5) reach it, the rim rays of
// the grid miss it and fail there. They all leave the lens with power, so
// the spot taken at the lens is the whole grid (mean r^2 40) and keeps the
// twelve rim rays: there its rim test finds them (the grid did not cover all
// the light that reaches the lens), at the image it finds none.
TEST_F(PerfectLens, RaysFailingAfterTheSurfaceStayInItsSpot) {
    build(0.0);
    insert(2);
    set(1, P::THI, 10.0);
    set(1, P::APE, std::string("CIR"));
    set(1, P::MX_APE, 10.0);
    set(1, P::SZY, 10.0);
    set(2, P::CUY, 1.0 / 5.5);
    set(2, P::THI, focus() - 10.0);
    g_ref_rays.update_all();
    ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();
    for (std::uint64_t k = 0; k < 5; ++k)
        ASSERT_TRUE(is_ray_status_ok(g_ref_rays.get_ref_ray({k, 0, 0, 0})->status)) << g_ref_rays.status_text();
    k_Spot_Result at_lens(4, Sym::NONE, 1.2);
    const k_Spots_Matrix spots = compute_spot_diagram(at_lens, {0, 0, 0, 0}, {0, 1});
    EXPECT_EQ(at_lens.rays, 16u);
    EXPECT_NEAR(at_lens.rms, std::sqrt(40.0), 1e-9);
    EXPECT_TRUE(at_lens.uncliped);
    k_Spot_Result at_image(4, Sym::NONE, 1.2);
    compute_spot_diagram(at_image, {0, 0, 0, 0}, image());
    EXPECT_EQ(at_image.rays, 4u);
    EXPECT_FALSE(at_image.uncliped);
    std::uint64_t rim = 0;
    for (Eigen::Index i = 0; i < spots.rows(); ++i) rim += std::hypot(spots(i, 0), spots(i, 1)) > 5.5;
    EXPECT_EQ(rim, 12u);
    // A ray from the lens at height 6 fails at the sphere; one at 2 passes.
    EXPECT_FALSE(is_ray_status_ok(trace(start_at(1, V(0, 6, 0), V(0, 0, 1))).status));
    EXPECT_TRUE(is_ray_status_ok(trace(start_at(1, V(0, 2, 0), V(0, 0, 1))).status));
}

TEST_F(PerfectLens, CostGrowsAsTheSquareOfTheDefocus) {
    std::uint64_t inside = 0;
    const double mean_r2 = grid_mean_r2(6, 0.9, inside);
    EXPECT_EQ(inside, 24u);  // three points of each corner fall outside the stop
    Cost_Functions::CostIntrf& C = Cost_Functions::cost_intrf();
    for (double delta : {0.5, 1.0, 3.0}) {
        build(delta);
        const double b = focus();
        const double expected = 1e6 * mean_r2 * delta * delta / (b * b);
        EXPECT_NEAR(C.get_cost(), expected, 1e-4 * expected) << delta;
        EXPECT_EQ(C.last_grid().rays({0, 0, 0, 0}), 36u);
        // One slot: lateral colour or not, the same figure; ROT on its quarter.
        Cost_Functions::Params_CostIntrf p;
        p.lat_clr = false;
        C.set_params(p);
        EXPECT_NEAR(C.get_cost(), expected, 1e-4 * expected);
        p.sym = static_cast<std::int32_t>(Sym::ROT);
        C.set_params(p);
        EXPECT_NEAR(C.get_cost(), expected, 1e-4 * expected);
        EXPECT_EQ(C.last_grid().rays({0, 0, 0, 0}), 9u);
        p.type = 1;  // no such kind
        C.set_params(p);
        EXPECT_EQ(C.get_cost(), 0.0);
        C.set_params({});
    }
    // Every slot weight 0: a defined 0, not 0/0.
    g_system_wavelengths.set_value(0, P::WT, 0, 0.0);
    EXPECT_EQ(C.get_cost(), 0.0);
}

TEST_F(PerfectLens, AiryDiscOfTheFocalSystem) {
    build(0.0);
    const double b = focus();
    EXPECT_NEAR(g_ref_rays.get_focal_length(false, 0), b, 1e-6 * b);
    // 2.44 lambda0 F / (D n) with the vacuum wavelength lambda0 = n_air 0.5
    // micrometres and n = n_air: 2.44 lambda F / D of the air wavelength.
    EXPECT_NEAR(airy_figure(0), 2.44 * 0.5e-3 * b / 10.0, 1e-9);
    EXPECT_EQ(airy_figure(3), 0.0);  // no such zoom position
}

// The figure needs the primary chief ray of field 1 and the surface its trace
// ended on: without the ray, or with its last state naming no surface, it is 0.
TEST_F(PerfectLens, AiryFigureWithoutItsChiefRayOrItsSurface) {
    build(0.0);
    const double airy = airy_figure(0);
    ASSERT_GT(airy, 0.0);
    g_ref_rays.live = false;
    k_Ref_Rays::Slot& slot = g_ref_rays.rays[0][0][0];
    const k_Surf_ID ended = slot[0]->current.sur;
    for (const k_Surf_ID& nowhere : {k_Surf_ID{0, 99}, k_Surf_ID{1, 0}}) {
        slot[0]->current.sur = nowhere;
        EXPECT_EQ(airy_figure(0), 0.0) << surface_id_text(nowhere);
    }
    slot[0]->current.sur = ended;
    EXPECT_EQ(airy_figure(0), airy);
    std::unique_ptr<k_Ray> chief = std::move(slot[0]);
    EXPECT_EQ(airy_figure(0), 0.0);
    slot[0] = std::move(chief);
}

// Two fields on axis at two zoom positions, every slot of spread s. A slot
// without reference rays (its chief ray failed, or its zoom position has no
// first order) gets no cost rays and costs 1e13 like a lost slot: the cost
// stays the finite mean of the four slots.
TEST_F(PerfectLens, SlotsWithoutReferenceRaysCostAsLostSlots) {
    const double delta = 1.0;
    build(delta);
    g_fields.ins_denizen(1, std::make_shared<k_DenField>());
    zooms(1);
    g_ref_rays.update_all();
    ASSERT_TRUE(g_ref_rays.has_first_order(1)) << g_ref_rays.status_text();
    g_ref_rays.live = false;
    std::uint64_t inside = 0;
    const double b = focus(), s = grid_mean_r2(6, 0.9, inside) * delta * delta / (b * b);
    Cost_Functions::CostIntrf& C = Cost_Functions::cost_intrf();
    k_Ray& chief = *g_ref_rays.rays[1][0][0][0];
    for (bool lat_clr : {true, false}) {
        Cost_Functions::Params_CostIntrf p;
        p.lat_clr = lat_clr;
        C.set_params(p);
        chief.status = k_Type_RayStatus::iterator_trouble;
        EXPECT_NEAR(C.get_cost(), 1e6 * (3 * s + 1e13) / 4, 1e-12 * 1e19);
        EXPECT_EQ(C.last_grid().rays({0, 0, 0, 1}), 0u);
        EXPECT_EQ(C.last_grid().rays({0, 0, 1, 1}), 36u);
        chief.status = k_Type_RayStatus::success;
        g_ref_rays.fo_props[1].valid = false;
        EXPECT_NEAR(C.get_cost(), 1e6 * (2 * s + 2e13) / 4, 1e-12 * 1e19);
        for (std::uint64_t f = 0; f < 2; ++f) EXPECT_EQ(C.last_grid().rays({0, 0, 1, f}), 0u);
        EXPECT_EQ(C.last_grid().rays({0, 0, 0, 1}), 36u);
        g_ref_rays.fo_props[1].valid = true;
        EXPECT_NEAR(C.get_cost(), 1e6 * s, 1e-4 * 1e6 * s);
    }
}

// A ring aperture of radius 5 on a plane 10 before the image: the defocused
// axial beam (radius below 5 10 / b there) passes, the beam of a field at 1.5
// degrees (about 26 off the axis) is stopped whole and reaches the image
// without power. Traced through the system, that slot costs 1e13 with weight
// 1 beside the axial slot's spread s.
TEST_F(PerfectLens, AFullyVignettedSlotCostsTheLostSlotPenalty) {
    const double delta = 1.0;
    build(delta);
    const double b = focus();
    g_fields.ins_denizen(1, std::make_shared<k_DenField>());
    g_fields.set_value(1, P::Y, 0, 1.5);
    insert(2);
    set(1, P::THI, b + delta - 10.0);
    set(2, P::THI, 10.0);
    set(2, P::APE, std::string("CIR"));
    set(2, P::MX_APE, 100.0);
    set(2, P::SZX, 0.0);
    set(2, P::SZY, 5.0);
    g_ref_rays.update_all();
    ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();
    std::uint64_t inside = 0;
    const double s = grid_mean_r2(6, 0.9, inside) * delta * delta / (b * b);
    Cost_Functions::CostIntrf& C = Cost_Functions::cost_intrf();
    for (bool lat_clr : {true, false}) {
        Cost_Functions::Params_CostIntrf p;
        p.lat_clr = lat_clr;
        C.set_params(p);
        EXPECT_NEAR(C.get_cost(), 1e6 * (s + 1e13) / 2, 1e-12 * 1e19) << lat_clr;
        // The rays were traced: they reach the image and lose their power there.
        EXPECT_EQ(C.last_grid().rays({0, 0, 0, 1}), 36u);
    }
    k_Spot_Result blocked(10, Sym::NONE, 1.2);
    EXPECT_EQ(compute_spot_diagram(blocked, {0, 0, 0, 1}, image()).rows(), 0);
    EXPECT_FALSE(blocked.uncliped);
}

TEST(SpotHelpers, PowerlessRowsSumsAndSymmetryNames) {
    k_Bundle_Matrix B(4, 4);
    B << 1, 2, 0, 1e-13, 3, -1, 0, 2.0, -1, 1, 0, 1.5e-13, 0, 0, 0, 0;
    const k_Bundle_Matrix kept = drop_powerless_rows(B);
    ASSERT_EQ(kept.rows(), 2);
    EXPECT_EQ(kept(0, 0), 3.0);
    EXPECT_EQ(kept(1, 3), 1.5e-13);
    Eigen::Vector2d sums, squares;
    EXPECT_DOUBLE_EQ(bundle_sums(kept, sums, squares), 2.0 + 1.5e-13);
    EXPECT_NEAR(sums.x(), 6.0, 1e-12);
    EXPECT_NEAR(squares.y(), 2.0, 1e-12);
    EXPECT_EQ(rms_about({1.0, 0.0}, {1.0 - 1e-17, 0.0}), 0.0);

    EXPECT_EQ(parse_symmetry("rot"), Sym::ROT);
    EXPECT_EQ(parse_symmetry("Yz"), Sym::YZ);
    EXPECT_EQ(parse_symmetry("NONE"), Sym::NONE);
    try {
        parse_symmetry("XY");
        ADD_FAILURE();
    } catch (const APPception& e) {
        EXPECT_STREQ(e.what(), "While parsing symmetry: unrecognized symmetry type!");
    }
}

// The rim test on a 3 x 3 grid of lost rays with one that passes, at each
// place: the sides selected are those off the symmetry planes.
TEST(SpotRim, SelectsTheSidesOffTheSymmetryPlanes) {
    auto lost_rays = [](std::vector<std::unique_ptr<k_Ray>>& owned, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            owned.push_back(std::make_unique<k_Ray>(k_Param_RayTrace{}));
            // Alternately a failure status with power and an ok status without.
            if (k % 2) {
                owned.back()->status = k_Type_RayStatus::arithmetic_fault;
            } else {
                owned.back()->current.E = Eigen::Vector3cd(std::sqrt(1e-13), 0, 0);
            }
        }
    };
    struct Case {
        std::size_t row, col;
        bool none, rot, yz, xz;
    };
    const Case cases[] = {{0, 1, true, false, true, false}, {1, 0, true, false, false, true},
                          {1, 2, true, true, true, true},   {1, 1, false, false, false, false},
                          {2, 1, true, true, true, true}};
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<k_Ray>> owned;
        lost_rays(owned, 9);
        k_Ray_Rows rows(3);
        for (std::size_t k = 0; k < 9; ++k) rows[k / 3].push_back(owned[k].get());
        k_Ray& pass = *rows[c.row][c.col];
        pass.status = k_Type_RayStatus::success;
        pass.current.E = Eigen::Vector3cd(1.1 * std::sqrt(1e-13), 0, 0);
        const std::pair<Sym, bool> expected[] = {
            {Sym::NONE, c.none}, {Sym::ROT, c.rot}, {Sym::YZ, c.yz}, {Sym::XZ, c.xz}};
        for (const auto& [sym, uncliped] : expected) {
            k_Spot_Result R(6, sym, 1.2);
            R.check_rim(rows);
            EXPECT_EQ(R.uncliped, uncliped) << c.row << " " << c.col << " " << static_cast<int>(sym);
        }
    }
    // An empty first grid row still counts as the first row: the passing ray
    // in the middle of the next row is not on the rim.
    std::vector<std::unique_ptr<k_Ray>> owned;
    lost_rays(owned, 6);
    k_Ray_Rows rows{{}, {owned[0].get(), owned[1].get(), owned[2].get()},
                    {owned[3].get(), owned[4].get(), owned[5].get()}};
    owned[1]->status = k_Type_RayStatus::success;
    owned[1]->current.E = Eigen::Vector3cd(1, 0, 0);
    k_Spot_Result R(6, Sym::NONE, 1.2);
    R.check_rim(rows);
    EXPECT_FALSE(R.uncliped);
    R.check_rim({});
    EXPECT_FALSE(R.uncliped);
}

// Moments from hand bundles: the centroid and mean squares weighted by
// power, and the spread about another slot's centroid (lateral colour).
TEST(CostMoments, SpreadAboutOwnAndReferenceCentroids) {
    using Cost_Functions::CostIntrf;
    using Cost_Functions::Moments;
    // Four rays of weight 1 at (+-1, 0) and (0, +-2), shifted by (0.5, -0.25).
    k_Bundle_Matrix B(5, 4);
    B << 1.5, -0.25, 0, 1, -0.5, -0.25, 0, 1, 0.5, 1.75, 0, 1, 0.5, -2.25, 0, 1, 9, 9, 0, 0;
    Moments own = Moments::Zero();
    CostIntrf::bundle_moments(own, B, Sym::NONE);
    EXPECT_DOUBLE_EQ(own(2, 2), 4.0);
    EXPECT_NEAR(own(0, 0), 0.5, 1e-15);
    EXPECT_NEAR(own(1, 0), -0.25, 1e-15);
    const Eigen::Vector2d both(1.0, 1.0);
    // About its own centroid the mean x^2 is 0.5 and the mean y^2 2.
    EXPECT_NEAR(Cost_Functions::weighted_spread(own, own, both), 2.5, 1e-14);
    EXPECT_NEAR(Cost_Functions::weighted_spread(own, own, Eigen::Vector2d(1, 0)), 0.5, 1e-14);
    EXPECT_EQ(Cost_Functions::weighted_spread(own, own, Eigen::Vector2d(0, 0)), 0.0);
    // About a reference centroid at the origin: the shift d adds |d|^2.
    Moments ref = Moments::Zero();
    EXPECT_NEAR(Cost_Functions::weighted_spread(own, ref, both), 2.5 + 0.25 + 0.0625, 1e-14);
    // YZ: the centroid's x is taken as 0, so the x offset counts in full.
    Moments yz = Moments::Zero();
    CostIntrf::bundle_moments(yz, B, Sym::YZ);
    EXPECT_EQ(yz(0, 0), 0.0);
    EXPECT_NEAR(Cost_Functions::weighted_spread(yz, yz, both), 2.5 + 0.25, 1e-14);
    // No power: the weight sum reads 0.
    Moments none = Moments::Zero();
    CostIntrf::bundle_moments(none, k_Bundle_Matrix(0, 4), Sym::NONE);
    EXPECT_EQ(none(2, 2), 0.0);
}

// A spot of 2^-20 across at (128, -64): its spread is 5/8 of 2^-40 exactly
// (every step of it is exact in doubles), where the mean square about the
// origin, 2^14 and more, has no bits left for it. About a centroid 2^-18
// higher the spread grows by that shift squared, exactly too.
TEST(CostMoments, SpreadOfASmallSpotFarOffTheAxis) {
    using Cost_Functions::CostIntrf;
    using Cost_Functions::Moments;
    const double e = std::ldexp(1.0, -20);
    k_Bundle_Matrix B(4, 4);
    B << 128 + e, -64, 0, 1, 128 - e, -64, 0, 1, 128, -64 + e / 2, 0, 1, 128, -64 - e / 2, 0, 1;
    Moments own = Moments::Zero();
    CostIntrf::bundle_moments(own, B, Sym::NONE);
    EXPECT_EQ(own(0, 0), 128.0);
    EXPECT_EQ(own(1, 0), -64.0);
    const Eigen::Vector2d both(1.0, 1.0);
    EXPECT_EQ(Cost_Functions::weighted_spread(own, own, both), 5.0 / 8.0 * e * e);
    EXPECT_EQ(Cost_Functions::weighted_spread(own, own, Eigen::Vector2d(1, 0)), e * e / 2);
    Moments ref = own;
    ref(1, 0) = -64 + 4 * e;
    EXPECT_EQ(Cost_Functions::weighted_spread(own, ref, both), 5.0 / 8.0 * e * e + 16 * e * e);
    // Unequal weights: a quarter of the power at 128 + 3e, the rest at 128 - e.
    k_Bundle_Matrix U(2, 4);
    U << 128 + 3 * e, 0, 0, 0.25, 128 - e, 0, 0, 0.75;
    Moments two = Moments::Zero();
    CostIntrf::bundle_moments(two, U, Sym::NONE);
    EXPECT_EQ(two(0, 0), 128.0);
    EXPECT_EQ(Cost_Functions::weighted_spread(two, two, both), 3 * e * e);
}

// A spot 0.001 across, 1e5 and -3e4 off the axis, of unequal weights: its
// centroid and spread as sums in long double with compensation form them,
// to the precision of the points; under YZ the x spread is taken about 0.
TEST(SpotSpread, SpreadOfASpotFarOffTheAxis) {
    const int n = 57;
    k_Bundle_Matrix B(n, 4);
    for (int i = 0; i < n; ++i) {
        const double a = 0.37 * i, r = 5e-4 * std::sqrt((i + 0.5) / n);
        B.row(i) << 1e5 + r * std::cos(a), -3e4 + r * std::sin(a), 0.0, 0.5 + 0.013 * i;
    }
    // Kahan sums of f(i) in long double.
    const auto sum = [&](auto f) {
        long double s = 0, c = 0;
        for (int i = 0; i < n; ++i) {
            const long double y = f(i) - c, t = s + y;
            c = (t - s) - y;
            s = t;
        }
        return s;
    };
    const long double W = sum([&](int i) { return static_cast<long double>(B(i, 3)); });
    const long double mx = sum([&](int i) { return B(i, 3) * static_cast<long double>(B(i, 0)); }) / W;
    const long double my = sum([&](int i) { return B(i, 3) * static_cast<long double>(B(i, 1)); }) / W;
    const long double qx = sum([&](int i) { return B(i, 3) * std::pow(B(i, 0) - mx, 2.0L); }) / W;
    const long double qy = sum([&](int i) { return B(i, 3) * std::pow(B(i, 1) - my, 2.0L); }) / W;
    const k_Bundle_Spread none = bundle_spread(B, Sym::NONE);
    EXPECT_NEAR(none.weight, static_cast<double>(W), 1e-13);
    EXPECT_NEAR(none.centroid.x(), static_cast<double>(mx), 2e-11);  // an ulp of 1e5 is 1.5e-11
    EXPECT_NEAR(none.centroid.y(), static_cast<double>(my), 8e-12);
    EXPECT_NEAR(none.mean_squares.x(), static_cast<double>(qx), 1e-13 * static_cast<double>(qx));
    EXPECT_NEAR(none.mean_squares.y(), static_cast<double>(qy), 1e-13 * static_cast<double>(qy));
    const k_Bundle_Spread yz = bundle_spread(B, Sym::YZ);
    const long double sx = sum([&](int i) { return B(i, 3) * std::pow(static_cast<long double>(B(i, 0)), 2.0L); }) / W;
    EXPECT_EQ(yz.centroid.x(), 0.0);
    EXPECT_NEAR(yz.centroid.y(), static_cast<double>(my), 8e-12);
    EXPECT_NEAR(yz.mean_squares.x(), static_cast<double>(sx), 1e-15 * static_cast<double>(sx));
    EXPECT_NEAR(yz.mean_squares.y(), static_cast<double>(qy), 1e-13 * static_cast<double>(qy));
    // No weight: zeros.
    const k_Bundle_Spread empty = bundle_spread(k_Bundle_Matrix(0, 4), Sym::NONE);
    EXPECT_EQ(empty.weight, 0.0);
    EXPECT_EQ(empty.mean_squares, Eigen::Vector2d::Zero());
}

// Weight tables and slots of three fields, two wavelengths, two zoom
// positions; field weights (2, 1) over equal spreads leave the spread.
TEST_F(PerfectLens, WeightTablesAndWeightedSlots) {
    build(1.0);
    Cost_Functions::CostIntrf& C = Cost_Functions::cost_intrf();
    const double single = C.get_cost();
    for (int k = 1; k < 3; ++k) g_fields.ins_denizen(k, std::make_shared<k_DenField>());
    g_fields.set_value(0, P::WT, 0, 2.0);
    g_fields.set_value(2, P::WT, 0, 0.5);
    g_system_wavelengths.ins_denizen(1, std::make_shared<k_Denlambda>());
    g_system_wavelengths.set_value(1, P::WL, 0, 0.6);
    g_system_wavelengths.set_value(1, P::WT, 0, 3.0);
    zooms(1);
    g_system_wavelengths.zoom_param(1, P::WT);
    g_system_wavelengths.set_value(1, P::WT, 1, 4.0);
    g_ref_rays.update_all();
    const Analysis_Helpers::Cost_Func_Help help(6, Sym::NONE, 0.9);
    const auto Wf = help.get_weights(true), Ww = help.get_weights(false);
    ASSERT_EQ(Wf.size(), 3u);
    ASSERT_EQ(Ww.size(), 2u);
    EXPECT_EQ(Wf[0], (std::vector<double>{2.0, 2.0}));
    EXPECT_EQ(Wf[2], (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(Ww[0], (std::vector<double>{1.0, 1.0}));  // not zoomed: one value
    EXPECT_EQ(Ww[1], (std::vector<double>{3.0, 4.0}));
    // Twelve slots, zoom outermost, then field, then wavelength.
    Cost_Functions::Cost_Grid grid;
    help.fill_analysis_rays(grid);
    ASSERT_EQ(grid.slots.size(), 12u);
    std::size_t i = 0;
    for (std::uint64_t z = 0; z < 2; ++z)
        for (std::uint64_t f = 0; f < 3; ++f)
            for (std::uint64_t w = 0; w < 2; ++w, ++i) {
                EXPECT_EQ(grid.slots[i], (k_Ray_ID{0, w, z, f})) << i;
                EXPECT_EQ(grid.rays({0, w, z, f}), 36u);
            }
    // Every slot on axis through a perfect lens: the same spread, whatever
    // the weights.
    EXPECT_NEAR(C.get_cost(), single, 1e-6 * single);
}

// Lateral colour through a plate of N-BK7 (thickness 10, normal to the axis)
// behind the stop, the object at infinity, a field at 10 degrees and the
// wavelengths 0.5 and 0.6563. Every ray of a slot is parallel to every
// other, so the plate shifts them all by t tan(theta'), sin(theta') = n_air
// sin(theta) / n_glass, and leaves their directions: the two spots have the
// same shape, their centroids are d = t (tan(theta'_1) - tan(theta'_2))
// apart, and the lateral-colour cost adds d^2 to the second slot's spread s:
// (s + (s + d^2)) / 2 against s.
TEST_F(PerfectLens, LateralColourOfAPlateInAnObliqueBeam) {
    fresh_system();
    insert(2);
    insert(2);
    set(0, P::THI, 1e10);
    set(1, P::THI, 5.0);
    set(2, P::THI, 10.0);
    set(2, P::GLS2, std::string("NBK7"));
    set(3, P::THI, 20.0);
    g_system_settings.set_value(0, P::P_VAL, 0, 2.0);
    g_fields.ins_denizen(1, std::make_shared<k_DenField>());
    g_fields.del_denizen(0);
    g_fields.set_value(0, P::Y, 0, 10.0);
    g_system_wavelengths.ins_denizen(1, std::make_shared<k_Denlambda>());
    g_system_wavelengths.set_value(1, P::WL, 0, 0.6563);
    g_ref_rays.update_all();
    ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();

    const double sin_theta = std::sin(10.0 * std::numbers::pi / 180.0);
    double shift[2];
    for (std::uint64_t w = 0; w < 2; ++w) {
        k_Param_RayTrace r;
        r.wl = w;
        r.state.sur = {0, 2};
        const double n_glass = seq(2).get_ray_index(r, false).real();
        r.state.sur = {0, 0};
        const double n_air = seq(0).get_ray_index(r, false).real();
        const double s_in = n_air * sin_theta / n_glass;
        shift[w] = 10.0 * s_in / std::sqrt(1.0 - s_in * s_in);
    }
    const double d = shift[0] - shift[1];
    ASSERT_LT(d, -1e-3);  // the shorter wavelength bends more in the glass: its ray lies lower

    Eigen::Vector2d centroid[2];
    for (std::uint64_t w = 0; w < 2; ++w) {
        k_Spot_Result R(10, Sym::NONE, 1.2);
        const k_Spots_Matrix spots = compute_spot_diagram(R, {0, w, 0, 0}, image());
        ASSERT_GT(spots.rows(), 0);
        centroid[w] = spots.colwise().mean().transpose();
    }
    EXPECT_NEAR(centroid[0].y() - centroid[1].y(), d, 1e-9);
    EXPECT_NEAR(centroid[0].x() - centroid[1].x(), 0.0, 1e-12);

    Cost_Functions::CostIntrf& C = Cost_Functions::cost_intrf();
    Cost_Functions::Params_CostIntrf p;
    p.lat_clr = false;
    C.set_params(p);
    const double own = C.get_cost();  // 1e6 s
    p.lat_clr = true;
    C.set_params(p);
    EXPECT_NEAR(C.get_cost() - own, 1e6 * d * d / 2, 1e-6 * 1e6 * d * d);
    p.wtxy = {1.0, 0.0};  // the shift is along y: weighted out with it
    C.set_params(p);
    const double x_only = C.get_cost();
    p.lat_clr = false;
    C.set_params(p);
    EXPECT_NEAR(x_only, C.get_cost(), 1e-9 * x_only);
}

// A field along x with the YZ symmetry: the half grid on +x, its centroid's x
// taken as 0, so chf2cen.x is minus the chief ray's x on the image plane.
TEST_F(PerfectLens, MirrorSymmetryMeasuresFromTheChiefRay) {
    build(1.0);
    g_fields.ins_denizen(1, std::make_shared<k_DenField>());
    g_fields.set_value(1, P::X, 0, 1.0);
    g_ref_rays.update_all();
    const k_Ray* chief = g_ref_rays.get_ref_ray({0, 0, 0, 1});
    ASSERT_NE(chief, nullptr);
    Eigen::Vector3d at_image;
    ASSERT_TRUE(get_ray_pos_after(chief, image(), at_image));
    ASSERT_GT(std::fabs(at_image.x()), 1.0);  // about b tan 1 degree
    k_Spot_Result half(10, Sym::YZ, 1.2);
    compute_spot_diagram(half, {0, 0, 0, 1}, image());
    ASSERT_GT(half.rays, 0u);
    EXPECT_NEAR(half.chf2cen.x(), -at_image.x(), 1e-12 * std::fabs(at_image.x()));
    EXPECT_NEAR(half.chf2cen.y(), 0.0, 1e-9);
}

// AFOCAL: the spot is made of the ray directions at the image plane, each
// -q / sqrt(q^2 + b^2) for the pupil point q, and the Airy figure is the
// angular 2.44 lambda0 / (D n), D the exit pupil (the stop, 10), lambda0 / n
// the air wavelength in the air.
TEST_F(PerfectLens, AfocalSpotIsASpreadOfDirections) {
    build(0.0);
    g_system_settings.set_value(0, P::FOCAL_MODE, 0, std::string("AFOCAL"));
    g_ref_rays.update_all();
    const double b = focus();
    const double h = 6.0, step = 12.0 / 9.0;
    double sum = 0.0;
    std::uint64_t count = 0;
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
            const double x = i * step - h, y = j * step - h, r2 = x * x + y * y;
            if (r2 >= 25.0) continue;
            sum += r2 / (r2 + b * b);
            ++count;
        }
    k_Spot_Result R(10, Sym::NONE, 1.2);
    const k_Spots_Matrix spots = compute_spot_diagram(R, {0, 0, 0, 0}, image());
    EXPECT_EQ(R.rays, count);
    EXPECT_NEAR(R.rms, std::sqrt(sum / count), 1e-4 * std::sqrt(sum / count));
    for (Eigen::Index i = 0; i < spots.rows(); ++i) EXPECT_LT(std::hypot(spots(i, 0), spots(i, 1)), 5.0 / b);
    EXPECT_NEAR(airy_figure(0), 2.44 * 0.5 / (10.0 * 1000.0), 1e-12);
}

// The spot data request: its defaults, the grid check, the zoom position of
// the default wavelength, and the Airy figure of the zoom position alone.
TEST_F(PerfectLens, SpotDataDefaultsAndRefusals) {
    build(1.0);
    g_fields.ins_denizen(1, std::make_shared<k_DenField>());
    g_fields.set_value(1, P::Y, 0, 1.0);
    g_ref_rays.update_all();
    const k_Spot_Data plain = spot_data({});
    k_Spot_Result by_hand(10, Sym::NONE, 1.2);
    compute_spot_diagram(by_hand, {0, 0, 0, 0}, image());
    EXPECT_EQ(plain.figures.rays, by_hand.rays);
    EXPECT_EQ(plain.figures.rms, by_hand.rms);
    EXPECT_EQ(plain.airy, airy_figure(0));
    EXPECT_GT(plain.airy, 0.0);

    k_Spot_Request r;
    r.field = 1;
    r.surface = k_Surf_ID{0, 1};  // at the lens: the clipped pupil grid itself
    r.sym = Sym::ROT;
    const k_Spot_Data at_lens = spot_data(r);
    EXPECT_GT(at_lens.figures.rays, 0u);
    EXPECT_EQ(at_lens.airy, plain.airy);

    for (std::uint64_t grid : {4, 30}) {
        r.grid = grid;
        EXPECT_GT(spot_data(r).figures.rays, 0u) << grid;
    }
    for (std::uint64_t grid : {2, 7, 32}) {
        r.grid = grid;
        try {
            spot_data(r);
            ADD_FAILURE() << grid;
        } catch (const APPception& e) {
            EXPECT_STREQ(e.what(), "Grid size must be even number within [4, 30]!");
        }
    }
    k_Spot_Request far_zoom;
    far_zoom.zoom = 98;
    EXPECT_THROW(spot_data(far_zoom), APPception);
    far_zoom.wl = 0;
    const k_Spot_Data empty = spot_data(far_zoom);
    EXPECT_EQ(empty.figures.rays, 0u);
    EXPECT_EQ(empty.spots.rows(), 0);
    EXPECT_EQ(empty.airy, 0.0);
}

// Off-axis beams of an object at infinity through singlets whose stop is not
// on the first surface: the spot and the cost sample the beam itself. The
// grid is built here from the slot's reference starts: points spread from the
// chief ray's start across the plane normal to it (in the chief direction's
// cross-product frame), about the middle of each marginal pair across its own
// axis, each ray traced alone; the spot's rays, rms and rim
// flag and the cost follow from those traces.
class OffAxisBeam : public TraceFixture {
public:
    ~OffAxisBeam() override {
        g_ref_rays.live = false;
        g_analysis_rays.reset_user_rays();
        g_fields.reset();
        fresh_system();
        g_system_settings.reset();
        Cost_Functions::cost_intrf().set_params({});
    }
    struct Own_Spot {
        std::uint64_t rays = 0;
        double variance = 0.0;
        bool rim_passes = false;
    };
    // A biconvex N-BK7 singlet (f about 48) for an object at infinity, the
    // stop `stop` (2 its rear surface, 3 a plane 20 behind it), the image
    // plane near the focus; entrance pupil 8, fields 0 and 10 degrees.
    static void build(std::uint64_t stop) {
        g_fields.reset();
        if (stop == 2)
            build_lens({{0.0, 1e10}, {0.02, 5.0, "NBK7"}, {-0.02, 46.5}, {0.0, 0.0}}, 2);
        else
            build_lens({{0.0, 1e10}, {0.02, 5.0, "NBK7"}, {-0.02, 20.0}, {0.0, 26.5}, {0.0, 0.0}}, 3);
        g_system_settings.set_value(0, P::P_VAL, 0, 8.0);
        g_fields.ins_denizen(1, std::make_shared<k_DenField>());
        g_fields.set_value(1, P::Y, 0, 10.0);
        g_ref_rays.update_all();
        ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();
    }
    static k_Surf_ID image() { return {0, g_seq_surf_list.size() - 1}; }
    // The grid of n x n starts over scale times the pupil's width, about the
    // chief ray's start, traced ray by ray and reduced at the image plane.
    static Own_Spot own_spot(std::uint64_t field, std::uint64_t n, double scale) {
        const std::vector<k_Param_RayTrace> refs = g_ref_rays.get_ref_ray_set({0, 0, 0, field});
        EXPECT_EQ(refs.size(), 5u);
        Own_Spot out;
        if (refs.size() != 5) return out;
        const V p0 = refs[0].state.pos, d = refs[0].state.dir;
        const V ex = V::UnitY().cross(d).normalized(), ey = d.cross(ex);
        // Across x the middle of XP and XM, across y that of YP and YM.
        const V offset = ex * ex.dot((refs[1].state.pos + refs[2].state.pos) / 2.0 - p0) +
                         ey * ey.dot((refs[3].state.pos + refs[4].state.pos) / 2.0 - p0);
        const double width = std::max((refs[3].state.pos - refs[4].state.pos).norm(),
                                      (refs[1].state.pos - refs[2].state.pos).norm());
        const double h = width * scale / 2.0, step = 2.0 * h / static_cast<double>(n - 1);
        double W = 0.0;
        Eigen::Vector2d sum = Eigen::Vector2d::Zero(), squares = Eigen::Vector2d::Zero();
        for (std::uint64_t j = 0; j < n; ++j)
            for (std::uint64_t i = 0; i < n; ++i) {
                k_Param_RayTrace start = refs[0];
                start.state.pos = p0 + offset + (i * step - h) * ex + (j * step - h) * ey;
                const k_Ray ray = trace(start);
                const k_Ray_State* at = find_last_ray_state(ray, image(), true);
                const double w = at ? at->E.squaredNorm() * at->ncost.real() : 0.0;
                const bool rim = i == 0 || j == 0 || i + 1 == n || j + 1 == n;
                if (rim && is_ray_status_ok(ray.status) && ray.current.E.squaredNorm() > k_no_power)
                    out.rim_passes = true;
                if (!(w > k_no_power)) continue;
                const Eigen::Vector2d q = seq(image().list_index).point_to_local(at->pos, 0).head<2>();
                ++out.rays;
                W += w;
                sum += w * q;
                squares += w * q.cwiseAbs2();
            }
        if (out.rays > 0) out.variance = (squares / W - (sum / W).cwiseAbs2()).sum();
        return out;
    }
};

TEST_F(OffAxisBeam, SpotAndCostSampleTheBeamOfEveryField) {
    for (const std::uint64_t stop : {2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "stop at surface " << stop);
        build(stop);
        Own_Spot own[2];
        for (std::uint64_t f = 0; f < 2; ++f) {
            SCOPED_TRACE(testing::Message() << "field " << f);
            own[f] = own_spot(f, 10, 1.2);
            ASSERT_GT(own[f].rays, 20u);
            k_Spot_Result R(10, Sym::NONE, 1.2);
            compute_spot_diagram(R, {0, 0, 0, f}, image());
            EXPECT_EQ(R.rays, own[f].rays);
            EXPECT_NEAR(R.rms, std::sqrt(own[f].variance), 1e-9 * std::sqrt(own[f].variance));
            EXPECT_EQ(R.uncliped, own[f].rim_passes);
        }
        // The cost: 1e6 times the mean of the slots' spreads, on grids of 6
        // over 0.9 times the pupil.
        const double expected = 1e6 * (own_spot(0, 6, 0.9).variance + own_spot(1, 6, 0.9).variance) / 2.0;
        EXPECT_NEAR(Cost_Functions::cost_intrf().get_cost(), expected, 1e-9 * expected);
    }
}

// A vignetted field: the stop behind the singlet, and vignetting factors that
// take XP and YM in to a tenth of the pupil's radius from the chief ray (XM
// and YP stay on the rim). A plane 0.5 before the stop cuts the 10 degree
// beam with a rectangular aperture just outside the four marginal rays, so
// that the beam that passes is the one they outline, off the chief ray in x
// and in y. The spot's grid, 30 over 1.2 of that outline, then holds every
// point that passes of a grid of 88 over 3.6 of it (the same step): the two
// spots are one beam. The marginal rays start inside the grid. Object at
// infinity and at 200.
TEST_F(OffAxisBeam, AVignettedFieldsGridHoldsItsWholeBeam) {
    for (const double object : {1e10, 200.0}) {
        SCOPED_TRACE(testing::Message() << "object at " << object);
        g_fields.reset();
        build_lens({{0.0, object}, {0.02, 5.0, "NBK7"}, {-0.02, 19.5}, {0.0, 0.5}, {0.0, 26.5}, {0.0, 0.0}}, 4);
        g_system_settings.set_value(0, P::P_VAL, 0, 8.0);
        g_fields.ins_denizen(1, std::make_shared<k_DenField>());
        g_fields.set_value(1, P::Y, 0, 10.0);
        g_fields.set_value(1, P::VXP, 0, 0.9);
        g_fields.set_value(1, P::VYM, 0, 0.9);
        g_ref_rays.update_all();
        ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();
        V at[5];
        for (std::uint64_t k = 0; k < 5; ++k)
            ASSERT_TRUE(get_ray_pos_after(g_ref_rays.get_ref_ray({k, 0, 0, 1}), {0, 3}, at[k]));
        const double margin = 0.01 * (at[3].y() - at[4].y());
        set(3, P::APE, std::string("REC"));
        set(3, P::MX_APE, 1e3);
        set(3, P::SZX, (at[1].x() - at[2].x()) / 2.0 + margin);
        set(3, P::SZY, (at[3].y() - at[4].y()) / 2.0 + margin);
        set(3, P::DX, (at[1].x() + at[2].x()) / 2.0);
        set(3, P::DY, (at[3].y() + at[4].y()) / 2.0);
        g_ref_rays.update_all();
        ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();

        const k_Ray_ID id{0, 0, 0, 1};
        k_Spot_Result spot(30, Sym::NONE, 1.2), wide(88, Sym::NONE, 3.6);
        compute_spot_diagram(spot, id, image());
        compute_spot_diagram(wide, id, image());
        // The rectangle is some 0.6 of the grid's square, 1.2 times as wide
        // as the wider side of the outline.
        EXPECT_GT(spot.rays, 300u);
        EXPECT_LT(spot.rays, 700u);
        EXPECT_FALSE(spot.uncliped);
        EXPECT_EQ(wide.rays, spot.rays);
        EXPECT_NEAR(wide.rms, spot.rms, 1e-9 * spot.rms);
        EXPECT_NEAR((wide.chf2cen - spot.chf2cen).norm(), 0.0, 1e-9 * spot.rms);

        // Every marginal start inside the grid: for a far object its
        // position across the chief ray, for a near one its slopes.
        const std::vector<k_Param_RayTrace> refs = g_ref_rays.get_ref_ray_set(id);
        ASSERT_EQ(refs.size(), 5u);
        const bool far = object > 1e9;
        const V d = refs[0].state.dir, ex = V::UnitY().cross(d).normalized(), ey = d.cross(ex);
        const auto across = [&](const k_Param_RayTrace& k) -> Eigen::Vector2d {
            if (far) return {ex.dot(k.state.pos - refs[0].state.pos), ey.dot(k.state.pos - refs[0].state.pos)};
            const V u = k.state.dir;
            return {ex.dot(u) / d.dot(u), ey.dot(u) / d.dot(u)};
        };
        Eigen::Vector2d lo = Eigen::Vector2d::Constant(1e300), hi = -lo;
        for (const auto& row : spot.pupil_filler.gen_pupil_rays(id))
            for (const k_Param_RayTrace& k : row) {
                lo = lo.cwiseMin(across(k));
                hi = hi.cwiseMax(across(k));
            }
        for (std::uint64_t k = 1; k < 5; ++k) {
            const Eigen::Vector2d a = across(refs[k]);
            EXPECT_TRUE((lo.array() < a.array()).all() && (a.array() < hi.array()).all())
                << "marginal " << k << " at " << a.transpose() << ", the grid from " << lo.transpose() << " to "
                << hi.transpose();
        }
    }
}
