// The transfer-matrix engine against the textbook matrices of refraction and
// transfer in reduced coordinates (x, n u): free space, a plane boundary, a
// thin (ideal) lens, a thick singlet with its Gullstrand constants and pupils;
// a tilted base ray; the span checks; the step control on a surface whose
// deflection is known in closed form, and on curved targets.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "first_order/ray_abcd.hpp"
#include "rays/ray_geometry.hpp"
#include "surfaces/conic.hpp"
#include "surfaces/ideal.hpp"
#include "trace_fixture.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;
using V = Eigen::Vector3d;
using M2 = Eigen::Matrix2d;

class RayABCD : public TraceFixture {};

// Absolute indices: GLS2 of surface i at wavelength 0.
double index_behind(std::uint64_t i) { return g_seq_surf_list.get_surface(i)->get_medium_index(false, 0, 0).real(); }

M2 transfer(double t, double n) { return (M2() << 1.0, t / n, 0.0, 1.0).finished(); }
M2 refraction(double power) { return (M2() << 1.0, 0.0, -power, 1.0).finished(); }
M2 block(const Eigen::Matrix4d& M, bool x) {
    const int p = x ? 0 : 1;
    return (M2() << M(p, p), M(p, p + 2), M(p + 2, p), M(p + 2, p + 2)).finished();
}
// Both axis blocks equal `expected` (relative to its size), no coupling.
void expect_uncoupled(const Eigen::Matrix4d& M, const M2& expected, double tol) {
    const double scale = std::max(1.0, expected.cwiseAbs().maxCoeff());
    EXPECT_LT((block(M, true) - expected).cwiseAbs().maxCoeff(), tol * scale) << M;
    EXPECT_LT((block(M, false) - expected).cwiseAbs().maxCoeff(), tol * scale) << M;
    for (int r : {0, 2})
        for (int c : {1, 3}) {
            EXPECT_LT(std::fabs(M(r, c)), tol * scale) << M;
            EXPECT_LT(std::fabs(M(c, r)), tol * scale) << M;
        }
}

k_Ray_ABCD ready_engine(const k_Param_RayTrace& start, std::uint64_t target, bool surface_frame = false) {
    k_Ray_ABCD e(start, {0, target}, surface_frame);
    EXPECT_EQ(e.status, S::success);
    e.setup(0.001, 1e-4, false);
    EXPECT_EQ(e.status, S::success);
    return e;
}

// A plane that bends every ray towards -y by kappa y^2 (surface frame): the
// finite differences about an axial ray then err by kappa d h in det_y, d the
// distance travelled to it in air.
class Bending_Plane : public k_Sphere {
public:
    double kappa = 0.0;
    k_Param_RayTrace transmit(const k_Param_RayTrace& ray) const override {
        k_Param_RayTrace out = k_Sphere::transmit(ray);
        out.state.dir.y() -= kappa * out.state.pos.y() * out.state.pos.y();
        out.state.dir.normalize();
        return out;
    }
};

// The singlet of the fixture (c1 0.02, c2 -0.015, thickness 6 of NBK7, 40
// behind the object plane), built, with its hand-computed constants.
struct Singlet {
    double c1 = 0.02, c2 = -0.015, t = 6.0, d1 = 40.0;
    double n0, ng, p1, p2, phi;
    M2 lens;  // from before the front surface to after the rear one
};
Singlet thick_singlet() {
    Singlet L;
    LensFixture::singlet(L.c1, L.c2, L.t, "NBK7", L.d1, 60.0);
    TraceFixture::open_apertures();
    L.n0 = index_behind(0);
    L.ng = index_behind(1);
    L.p1 = (L.ng - L.n0) * L.c1;
    L.p2 = (L.n0 - L.ng) * L.c2;
    L.phi = L.p1 + L.p2 - L.p1 * L.p2 * L.t / L.ng;
    L.lens = refraction(L.p2) * transfer(L.t, L.ng) * refraction(L.p1);
    return L;
}

}  // namespace

// Free space L in index n is [[1, L/n], [0, 1]]; a plane boundary is the
// identity in reduced coordinates, so object space d0 in air, then L in the
// glass gives [[1, d0/n0 + L/n], [0, 1]]. With air everywhere the system is
// afocal.
TEST_F(RayABCD, FreeSpaceAndPlaneBoundariesGiveTheTransferMatrix) {
    struct Case {
        double d0, L;
        const char* glass;
    };
    for (const Case c : {Case{10.0, 25.0, "N150"}, Case{3.0, 7.5, "NBK7"}, Case{10.0, 25.0, "AIR"}}) {
        build_lens({{0.0, c.d0}, {0.0, c.L, c.glass}, {0.0, 1.0, c.glass}, {0.0, 0.0}}, 1);
        open_apertures();
        const double n0 = index_behind(0), n = index_behind(1);
        k_Ray_ABCD e = ready_engine(start_at(0, V(0, 0, 0), V(0, 0, 1)), 2);
        expect_uncoupled(e.m_end, transfer(c.d0, n0) * transfer(c.L, n), 1e-7);
        EXPECT_NEAR(e.det_y(), 1.0, 1e-7);
        EXPECT_NEAR(e.n_start, n0, 1e-15);
        EXPECT_NEAR(e.n_end, n, 1e-15);
        EXPECT_EQ(e.position_step, 0.001);
        e.solve_axis(false);
        EXPECT_TRUE(e.afocal) << c.glass;
        const auto r = e.get_axis_results(false);
        EXPECT_EQ(r(k_Ray_ABCD::F1), -1e13);
        EXPECT_EQ(r(k_Ray_ABCD::F2), 1e13);
        for (int row : {k_Ray_ABCD::PP1, k_Ray_ABCD::NP1, k_Ray_ABCD::PP2, k_Ray_ABCD::NP2}) EXPECT_EQ(r(row), 0.0);
    }
}

// A field of 10 degrees in y: the start direction (0, sin 10, cos 10); in the
// plane normal to the base ray the air space d is a length d / cos 10 along
// it, for both axes.
TEST_F(RayABCD, ATiltedBaseRayMeasuresAlongItself) {
    const V dir = field_angles_to_direction({0.0, 10.0});
    EXPECT_NEAR((dir - V(0, 0.17364817766693, 0.98480775301221)).norm(), 0.0, 1e-14);
    build_lens({{0.0, 20.0}, {0.0, 1.0}, {0.0, 0.0}}, 1);
    open_apertures();
    k_Ray_ABCD e = ready_engine(start_at(0, V(0, -2, 0), dir), 1);
    const double n0 = index_behind(0);
    expect_uncoupled(e.m_end, transfer(20.0 / std::cos(10.0 * std::numbers::pi / 180), n0), 1e-7);
    EXPECT_NEAR((e.get_node_vector(true, false) - dir).norm(), 0.0, 1e-15);
    EXPECT_NEAR((e.get_node_vector(false, false) - dir).norm(), 0.0, 1e-12);
    EXPECT_NEAR((e.get_node_vector(false, true) - V(0, -2 + 20 * std::tan(10 * std::numbers::pi / 180), 0)).norm(),
                0.0, 1e-12);
}

// An ideal lens of focal length f (a reduced length: parallel light meets at
// n0 f behind it) has the power 1 / f: after the air space d1 the matrix is
// R(1/f) T(d1/n0); its focal lengths are -n0 f and n0 f, its principal planes
// the lens itself.
TEST_F(RayABCD, AThinLensGivesRefractionTimesTransfer) {
    const double f = 80.0, d1 = 30.0;
    fresh_system();
    insert<k_Ideal>(1);
    set(0, P::THI, d1);
    set(1, P::EFL, f);
    set(1, P::THI, 50.0);
    g_seq_surf_list.set_stop(1, 0);
    open_apertures();
    const double n0 = index_behind(0);
    k_Ray_ABCD e = ready_engine(start_at(0, V(0, 0, 0), V(0, 0, 1)), 1);
    // EFL is the focal length in the system's air: the power is n_air / f, and
    // first order reports f itself on both sides.
    expect_uncoupled(e.m_end, refraction(n0 / f) * transfer(d1, n0), 1e-7);
    EXPECT_NEAR(e.det_x(), 1.0, 1e-7);
    e.solve_axis(true);
    const auto r = e.get_axis_results(true);
    EXPECT_NEAR(r(k_Ray_ABCD::F1), -f, 1e-5);
    EXPECT_NEAR(r(k_Ray_ABCD::F2), f, 1e-5);
    EXPECT_NEAR(r(k_Ray_ABCD::PP1), d1, 1e-5);
    EXPECT_NEAR(r(k_Ray_ABCD::PP2), 0.0, 1e-5);
}

// A thick singlet (stop at its front vertex) against the product of its
// refraction and transfer matrices, the Gullstrand constants of a thick lens
// and the exit pupil as the image of the front vertex through the rear
// surface.
//
// The differential rays leave with direction steps of 1e-4, so the differences
// carry a truncation of some theta^2 / 3, a few parts in 1e9: m_end holds to
// relative 1e-6. The pupil matrices extrapolate the truncation away: they and
// every figure read from them hold to rounding.
TEST_F(RayABCD, AThickSingletGivesTheHandComputedSystem) {
    const Singlet L = thick_singlet();
    const double n0 = L.n0, ng = L.ng, p1 = L.p1, p2 = L.p2, phi = L.phi, t = L.t, d1 = L.d1;
    const M2 lens = L.lens;

    k_Ray_ABCD e = ready_engine(start_at(0, V(0, 0, 0), V(0, 0, 1)), 2);
    expect_uncoupled(e.m_end, lens * transfer(d1, n0), 1e-6);
    EXPECT_NEAR(e.det_y(), 1.0, 1e-6);
    ASSERT_TRUE(e.stop_valid);
    expect_uncoupled(e.m_stop, transfer(d1, n0), 1e-7);
    ASSERT_TRUE(e.pupil_refined);
    expect_uncoupled(e.m_end_pupil, lens * transfer(d1, n0), 1e-13);
    expect_uncoupled(e.m_stop_pupil, transfer(d1, n0), 1e-13);

    for (bool x : {true, false}) {
        e.solve_axis(x);
        EXPECT_FALSE(e.afocal);
        const auto r = e.get_axis_results(x);
        const double delta1 = n0 * p2 * t / (ng * phi), delta2 = -n0 * p1 * t / (ng * phi);
        const double tol = 1e-12 * n0 / phi;
        EXPECT_NEAR(r(k_Ray_ABCD::F1), -n0 / phi, tol);
        EXPECT_NEAR(r(k_Ray_ABCD::F2), n0 / phi, tol);
        EXPECT_NEAR(r(k_Ray_ABCD::PP1), d1 + delta1, tol);
        EXPECT_NEAR(r(k_Ray_ABCD::PP2), delta2, tol);
        // Air on both sides: the nodal points are the principal points.
        EXPECT_NEAR(r(k_Ray_ABCD::NP1), d1 + delta1, tol);
        EXPECT_NEAR(r(k_Ray_ABCD::NP2), delta2, tol);
        EXPECT_NEAR(r(k_Ray_ABCD::ENP_POS), d1, 1e-12 * d1);
        EXPECT_NEAR(r(k_Ray_ABCD::M_ENP), 1.0, 1e-12);
        // The vertex t inside the glass imaged by the rear surface.
        const double u = -t, u2 = n0 / (p2 + ng / u);
        EXPECT_NEAR(r(k_Ray_ABCD::XP_POS), u2, 1e-12 * std::fabs(u2));
        EXPECT_NEAR(r(k_Ray_ABCD::M_XP), ng * u2 / (n0 * u), 1e-12);
        EXPECT_FALSE(e.enp_at_infinity);
        EXPECT_FALSE(e.xp_at_infinity);
    }
}

// The same singlet a thousandth of the size (radii 50 and 67 um): the step
// control's step of 0.001 mm is 1/50 of the front radius, and its one-step
// matrix errs by parts in 1e4. The pupil matrices, and every figure, take
// displaced rays of the lens's own step and hold to some 1e-11 (the
// extrapolation's (h/R)^4); the step and m_end, which the aims read, stay
// the step control's.
TEST_F(RayABCD, ASmallLensHasItsFiguresFromStepsOfItsSize) {
    const double k = 1e-3;
    LensFixture::singlet(0.02 / k, -0.015 / k, 6.0 * k, "NBK7", 40.0 * k, 60.0 * k);
    open_apertures();
    const double n0 = index_behind(0), ng = index_behind(1);
    const double p1 = (ng - n0) * 0.02 / k, p2 = (n0 - ng) * -0.015 / k;
    const M2 system = refraction(p2) * transfer(6.0 * k, ng) * refraction(p1) * transfer(40.0 * k, n0);
    k_Ray_ABCD e = ready_engine(start_at(0, V(0, 0, 0), V(0, 0, 1)), 2);
    EXPECT_EQ(e.position_step, 0.001);
    EXPECT_GT((block(e.m_end, false) - system).cwiseAbs().maxCoeff(), 1e-5 * system.cwiseAbs().maxCoeff());
    ASSERT_TRUE(e.pupil_refined);
    expect_uncoupled(e.m_end_pupil, system, 1e-10);
    e.solve_axis(false);
    EXPECT_NEAR(e.get_axis_results(false)(k_Ray_ABCD::F2), -n0 / system(1, 0), 1e-10 * n0 / std::fabs(system(1, 0)));
}

// Only the position columns: determinants 1, the direction columns zero, the
// first step kept; the position columns those of the hand-computed system.
TEST_F(RayABCD, PositionsOnlyBuildsTwoColumns) {
    const Singlet L = thick_singlet();
    k_Ray_ABCD e(start_at(0, V(0, 0, 0), V(0, 0, 1)), {0, 2}, false);
    e.setup(0.001, 1e-4, true);
    ASSERT_EQ(e.status, S::success);
    EXPECT_EQ(e.det_x(), 1.0);
    EXPECT_EQ(e.det_y(), 1.0);
    EXPECT_EQ(e.position_step, 0.001);
    EXPECT_TRUE(e.m_end.rightCols<2>().isZero());
    const M2 system = L.lens * transfer(L.d1, L.n0);
    for (bool x : {true, false}) {
        EXPECT_NEAR(block(e.m_end, x)(0, 0), system(0, 0), 1e-6);
        EXPECT_NEAR(block(e.m_end, x)(1, 0), system(1, 0), 1e-6 * std::fabs(system(1, 0)));
    }
}

// Where the engine refuses to start: statuses, never exceptions.
TEST_F(RayABCD, SpanAndStartChecks) {
    singlet(0.02, -0.015, 6.0, "NBK7", 40.0, 60.0);  // surfaces 0 to 3, image 3
    open_apertures();
    set(2, P::IGNR, true);
    k_Param_RayTrace bad_field = start_at(0, V(0, 0, 0), V(0, 0, 1));
    bad_field.state.E = Eigen::Vector3cd(0, 0, 1);  // along the ray
    k_Param_RayTrace bad_zoom = start_at(0, V(0, 0, 0), V(0, 0, 1));
    bad_zoom.zoom = 3;
    struct Case {
        k_Param_RayTrace start;
        k_Surf_ID target;
        S status;
    };
    const Case cases[] = {
        {start_at(0, V(0, 0, 0), V(0, 0, 1)), {0, 3}, S::skips_surface},  // the image
        {start_at(0, V(0, 0, 0), V(0, 0, 1)), {1, 0}, S::skips_surface},  // non-sequential target
        {start_at(1, V(0, 0, 0), V(0, 0, 1)), {0, 0}, S::skips_surface},  // start after the target
        {start_at(0, V(0, 0, 0), V(0, 0, 1)), {0, 2}, S::skips_surface},  // ignored target
        {bad_field, {0, 1}, S::skips_surface},
        {bad_zoom, {0, 1}, S::skips_surface},
        {start_at(0, V(0, 0, 0), V(0, 0, 1)), {0, 0}, S::success},  // the start surface itself
        {start_at(0, V(0, 0, 0), V(0, 0, 1)), {0, 1}, S::success},
    };
    for (const Case& c : cases) {
        k_Ray_ABCD e(c.start, c.target, false);
        EXPECT_EQ(e.status, c.status) << surface_id_text(c.target);
        EXPECT_EQ(e.target, c.status == S::success ? c.target : k_Surf_ID{});
        e.setup(0.001, 1e-4, false);
        EXPECT_EQ(e.status, c.status) << surface_id_text(c.target);
        if (c.status != S::success) {
            EXPECT_TRUE(e.rays.empty());
        }
    }
}

// A differential ray that misses the target fails the first try, and the
// trace again with the same step fails too: iterator_trouble. The base ray
// grazes the front sphere (radius 50) at height 50; the ray displaced by h
// passes beside it.
TEST_F(RayABCD, ARayThatMissesTheTargetFailsTheSetup) {
    singlet(0.02, -0.015, 6.0, "NBK7", 40.0, 60.0);
    open_apertures();
    k_Ray_ABCD e(start_at(0, V(0, 50.0, 0), V(0, 0, 1)), {0, 2}, false);
    ASSERT_EQ(e.status, S::success);
    e.setup(0.001, 1e-4, false);
    EXPECT_EQ(e.status, S::iterator_trouble);
}

// The step control keeps the best step tried. A bend of kappa y^2 after the
// air space d makes det_y - 1 = kappa d (h - d a) about the axial ray (h the
// position step, a the direction step), growing with the step: after the
// second try the first step is taken again, and it counts as success only
// within 0.1.
TEST_F(RayABCD, StepControlKeepsTheBestStepAndItsAcceptance) {
    struct Case {
        double deviation;  // det_y - 1 at the first step
        S status;
    };
    const double d = 1.0, h = 0.001, a = 1e-4;
    for (const Case c : {Case{5e-4, S::success}, Case{0.01, S::success}, Case{0.2, S::iterator_trouble}}) {
        fresh_system();
        Bending_Plane& b = insert<Bending_Plane>(1);
        b.kappa = c.deviation / (d * (h - d * a));
        set(0, P::THI, d);
        set(1, P::THI, 5.0);
        g_seq_surf_list.set_stop(1, 0);
        open_apertures();
        k_Ray_ABCD e(start_at(0, V(0, 0, 0), V(0, 0, 1)), {0, 1}, false);
        ASSERT_EQ(e.status, S::success);
        e.setup(h, a, false);
        EXPECT_EQ(e.status, c.status) << c.deviation;
        EXPECT_EQ(e.position_step, h) << c.deviation;
        EXPECT_NEAR(e.det_y() - 1.0, c.deviation, 0.01 * c.deviation) << c.deviation;
    }
}

// In the surface frame the differences are plain ones of the arrival, and on a
// face z = f(x, y) those are no canonical pair: a lossless block has there
// det_y = 1 / (1 - f_y M / N), cos a cos t / cos(a + t) for the face tilted
// by a and the ray at t (1.36 on a sphere of curvature 0.1 at y = 5, seen
// from 15 before it). The step control reads them on the plane tangent to the
// face, where the determinant is 1 again: a ray from an axial point in air
// arriving where a sphere or a paraboloid is tilted by up to 44 degrees, or a
// skew one, gets the matrix of the first step.
TEST_F(RayABCD, ACurvedTargetTakesTheFirstStep) {
    struct Case {
        double conic, x, y;
    };
    const double c = 0.1, h = 0.001, a = 1e-4;
    for (const Case k : {Case{0, 0, 3.5}, Case{0, 0, 5}, Case{0, 0, 7}, Case{0, 0, -6}, Case{-1, 0, 6},
                         Case{0, 3, 4}, Case{-1, -4, 3}}) {
        const std::string what = "conic " + std::to_string(k.conic) + " at (" + std::to_string(k.x) + ", " +
                                 std::to_string(k.y) + ")";
        // The object plane, a plane stop 10 behind it, the target 5 behind that.
        build_lens({{0.0, 10.0}, {0.0, 5.0}, {c, 5.0}, {0.0, 0.0}}, 1);
        if (k.conic != 0.0) {
            g_seq_surf_list.del_denizen(2);
            insert<k_Conic>(2);
            set(2, P::CUY, c);
            set(2, P::CONY, k.conic);
            set(2, P::THI, 5.0);
        }
        open_apertures();
        const double r2 = k.x * k.x + k.y * k.y;
        const double root = std::sqrt(1.0 - (1.0 + k.conic) * c * c * r2);
        const double sag = c * r2 / (1.0 + root);
        k_Param_RayTrace start = start_at(0, V(0, 0, 0), V(k.x, k.y, 15.0 + sag));
        start.state.E = V(start.state.dir.z(), 0, -start.state.dir.x()).normalized().cast<std::complex<double>>();
        k_Ray_ABCD e(start, {0, 2}, true);
        ASSERT_EQ(e.status, S::success) << what;
        e.setup(h, a, false);
        EXPECT_EQ(e.status, S::success) << what;
        EXPECT_EQ(e.position_step, h) << what;
        EXPECT_NEAR(e.end_node.position.x(), k.x, 1e-9) << what;
        EXPECT_NEAR(e.end_node.position.y(), k.y, 1e-9) << what;
        if (k.x == 0.0) {
            const double f_y = c * k.y / root, tan_t = k.y / (15.0 + sag);
            // To the differences' own error, some 1e-4 where the face is steep.
            EXPECT_NEAR(e.det_y() * (1.0 - f_y * tan_t), 1.0, 5e-4) << what;
        }
    }
}

// About a skew ray the axes are coupled, and the y block alone has no unit
// determinant even on a plane: the symplectic pairing of the y columns,
// det_y plus the x terms, has. From an axial point 10 before a sphere of
// N-BK7 (curvature 0.05, 8 thick) to a plane behind it in the glass: a ray
// at (6, 6) on the sphere arrives with det_y 1.35 and the pairing 1, and the
// step control takes it.
TEST_F(RayABCD, ASkewArrivalIsTestedWithItsCoupledTerms) {
    build_lens({{0.0, 10.0}, {0.05, 8.0, "NBK7"}, {0.0, 5.0}, {0.0, 0.0}}, 1);
    open_apertures();
    k_Param_RayTrace start = start_at(0, V(0, 0, 0), V(6, 6, 10));
    start.state.E = V(start.state.dir.z(), 0, -start.state.dir.x()).normalized().cast<std::complex<double>>();
    k_Ray_ABCD e(start, {0, 2}, true);
    e.setup(0.001, 1e-4, false);
    EXPECT_EQ(e.status, S::success);
    const Eigen::Matrix4d& M = e.m_end;
    EXPECT_GT(e.det_y(), 1.3);
    double pairing = 0.0;
    for (int k = 0; k < 2; ++k) pairing += M(k, 1) * M(k + 2, 3) - M(k + 2, 1) * M(k, 3);
    EXPECT_NEAR(pairing, 1.0, 1e-3);
}
