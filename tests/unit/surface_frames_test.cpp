// Surface coordinate frames against hand-built rotations and the geometry of each
// repositioning mode.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/zoom_state.hpp"
#include "surfaces/surface_frames.hpp"
#include "surfaces/surface_geometry.hpp"
#include "test_support.hpp"

namespace {

using V = Eigen::Vector3d;
using M = Eigen::Matrix3d;
// Radians per degree. The angle members of k_Params_Decenter and the matrix helpers below take
// radians, while the test cases are written in degrees.
const double deg = 0.017453292519943295;

// The elementary rotations written out from their rows.
M Rx(double t) {
    // The comma initialiser fills row by row. Applied to a column vector, Rx(90 deg) takes y to z,
    // since column 1 is (0, cos t, sin t).
    M m;
    m << 1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t);
    return m;
}
M Ry(double t) {
    // The sign of the sines is the other way round from Rx and Rz: Ry(90 deg) takes z to x, and x
    // to -z.
    M m;
    m << std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t);
    return m;
}
M Rz(double t) {
    M m;
    m << std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1;
    return m;
}
// Builds a frame's matrix from its three axes. Row i of a frame rotation is local axis i in global
// coordinates, which is why the tests read the z axis as row(2).transpose().
M rows(V a, V b, V c) {
    M m;
    m.row(0) = a;
    m.row(1) = b;
    m.row(2) = c;
    return m;
}

// The mode is stored and passed as a plain integer, so the tests can also hand over codes such as
// 7 and 9 that no enumerator in use here has.
std::uint64_t code(k_Type_CoordMode m) { return static_cast<std::uint64_t>(m); }

// A surface whose input frame is (t0, R0), in mode m, decentred by r.
struct Frames {
    // Mode and input frame are in place before set_decenter, so the frames are derived from all
    // three. The default input frame is both shifted and rotated, so a shift taken along global
    // instead of local axes gives a different result.
    Frames(k_Type_CoordMode m, const k_Params_Decenter& r, V t0 = V(1, -2, 3), M R0 = Rz(0.3) * Rx(-0.7)) {
        f.repos_mode.set(0, code(m));
        f.set_frame(t0, R0, 0);
        f.set_decenter(r);
    }
    // These references point into f and are valid only as long as the Frames object lives. They
    // read zoom position 0.
    const V& surf_t() const { return f.surface_position.ref_at(0); }
    const M& surf_R() const { return f.surface_rotation.ref_at(0); }
    const V& out_t() const { return f.outgoing_position.ref_at(0); }
    const M& out_R() const { return f.outgoing_rotation.ref_at(0); }
    const V& in_t() const { return f.input_position.ref_at(0); }
    const M& in_R() const { return f.input_rotation.ref_at(0); }
    k_SurfCoord_Intrf f;
};

// Takes degrees and stores radians; shifts and pivot offsets keep their defaults, so the result is
// a pure tilt.
k_Params_Decenter tilts(double a, double b, double g) {
    k_Params_Decenter r;
    r.ALPHA = a * deg;
    r.BETA = b * deg;
    r.GAMMA = g * deg;
    return r;
}

// Largest error of a single element, so the tolerances below bound each matrix entry and not a sum
// over nine.
double max_abs(const M& m) { return m.cwiseAbs().maxCoeff(); }

// Guard for the process-wide zoom count: n zooms give the positions 0 to n. The destructor returns
// to position 0 even when a test leaves early. The tests declare it before the frames object f, so
// f is gone before the system is dezoomed.
struct Zooms {
    explicit Zooms(std::uint64_t n) { sys_set_zooms(n); }
    ~Zooms() { sys_dezoom_to(0); }
};

}  // namespace

TEST(SurfaceGeometry, SafeAcosAndNormalise) {
    // The doubles next to 1 and -1 on the outside, the smallest overshoot that rounding in a dot
    // product can give.
    const double above = std::nextafter(1.0, 2.0), below = std::nextafter(-1.0, -2.0);
    EXPECT_TRUE(std::isnan(std::acos(above)));  // what the clamp is for
    EXPECT_EQ(clamped_acos(above), 0.0);
    EXPECT_EQ(clamped_acos(below), 3.141592653589793);
    EXPECT_EQ(clamped_acos(0.5), std::acos(0.5));

    // A zero vector has no direction, and dividing it by its norm would be 0/0; it has to come
    // back unchanged.
    V zero = V::Zero();
    normalize_or_keep(zero);
    EXPECT_EQ(zero, V::Zero());
    EXPECT_EQ(normalized_or_same(Eigen::Vector2d(0, 0)), Eigen::Vector2d(0, 0));
    // The norm is exactly 5, so 3/5 and 4/5 round to the same doubles as the literals and an exact
    // comparison is allowed.
    EXPECT_EQ(normalized_or_same(V(3, 0, 4)), V(0.6, 0, 0.8));
}

TEST(SurfaceFrames, TiltRotationsAreProperAndMatchTheMatrixProducts) {
    // Quaternion products against the matrix products of the rotations above;
    // every rotation of every mode orthonormal with determinant 1.
    const double triples[][3] = {{0, 0, 0},     {90, 0, 0},      {0, 90, 0},       {0, 0, 90},
                                 {30, -45, 60}, {-170, 33, 271}, {12.5, 89.9, -7}, {1e-9, 180, -180}};
    // NONE is left out here because it has its own identity checks in the loop.
    const k_Type_CoordMode modes[] = {k_Type_CoordMode::BASIC, k_Type_CoordMode::REVERSE,
                                      k_Type_CoordMode::RETURN, k_Type_CoordMode::BEND};
    for (const auto& t : triples) {
        const double a = t[0] * deg, b = t[1] * deg, g = t[2] * deg;
        // The rightmost factor acts first, so ALPHA is applied before BETA and GAMMA. The angles
        // are negative because the matrix takes coordinates into the tilted frame instead of
        // turning the vector.
        const M forward = Rz(-g) * Ry(-b) * Rx(-a);
        // The transpose of forward: the factors in opposite order with opposite signs.
        const M reverse = Rx(a) * Ry(b) * Rz(g);
        EXPECT_LE(max_abs(tilt_rotation(code(k_Type_CoordMode::BASIC), a, b, g) - forward), 1e-15) << t[0];
        EXPECT_LE(max_abs(tilt_rotation(code(k_Type_CoordMode::REVERSE), a, b, g) - reverse), 1e-15) << t[0];
        EXPECT_LE(max_abs(tilt_rotation(7, a, b, g) - forward), 1e-15) << t[0];  // unknown code: BASIC
        // The pivot rotation flips the signs of the tilt but keeps the order of the factors. It is
        // therefore the inverse of the tilt when only one angle is set, but not in general for
        // several.
        EXPECT_LE(max_abs(pivot_rotation(code(k_Type_CoordMode::BASIC), a, b, g) - Rz(g) * Ry(b) * Rx(a)), 1e-15);
        EXPECT_LE(max_abs(pivot_rotation(code(k_Type_CoordMode::REVERSE), a, b, g) - Rx(-a) * Ry(-b) * Rz(-g)),
                  1e-15);
        EXPECT_EQ(tilt_rotation(code(k_Type_CoordMode::NONE), a, b, g), M::Identity());
        EXPECT_EQ(pivot_rotation(code(k_Type_CoordMode::NONE), a, b, g), M::Identity());

        for (k_Type_CoordMode m : modes) {
            k_Params_Decenter r = tilts(t[0], t[1], t[2]);
            // A shift and a pivot offset go along to show that they leave the rotations proper.
            r.X = 0.5;
            r.YOF = -2;
            const Frames s(m, r);
            for (const M* R : {&s.f.decenter_rotation.ref_at(0), &s.surf_R(), &s.out_R()}) {
                EXPECT_LE(max_abs(*R * R->transpose() - M::Identity()), 2e-15) << t[0] << " " << code(m);
                // Orthonormal rows alone would also admit a mirror image, whose determinant is -1.
                EXPECT_NEAR(R->determinant(), 1.0, 2e-15) << t[0] << " " << code(m);
            }
        }
    }
}

TEST(SurfaceFrames, ModesMoveTheSurfaceAndTheFollowingAxis) {
    const V t0(1, -2, 3);
    // t0 and R0 repeat the default arguments of Frames; change both places together, or the
    // expected values no longer belong to the frames under test.
    const M R0 = Rz(0.3) * Rx(-0.7);
    const V axis = R0.row(2).transpose();  // the input frame's z axis, global

    {  // NONE: decenter and tilts have no effect.
        k_Params_Decenter r = tilts(10, 20, 30);
        // Every shift and offset is nonzero, so one that leaks through in this mode changes the
        // position.
        r.X = 1, r.Y = 2, r.Z = 3, r.XOF = 4, r.YOF = 5, r.ZOF = 6;
        const Frames s(k_Type_CoordMode::NONE, r);
        EXPECT_EQ(s.f.decenter_position.ref_at(0), V::Zero());
        EXPECT_EQ(s.f.decenter_rotation.ref_at(0), M::Identity());
        EXPECT_EQ(s.surf_t(), t0);
        EXPECT_EQ(s.out_t(), t0);
        EXPECT_EQ(s.surf_R(), R0);
        EXPECT_EQ(s.out_R(), R0);
    }
    {  // BASIC, Z = 5: surface and everything after it move along the input axis.
        k_Params_Decenter r;
        r.Z = 5;
        const Frames s(k_Type_CoordMode::BASIC, r);
        EXPECT_LE((s.surf_t() - (t0 + 5 * axis)).norm(), 1e-14);
        EXPECT_EQ(s.out_t(), s.surf_t());
        EXPECT_EQ(s.surf_R(), R0);
        EXPECT_EQ(s.out_R(), R0);
    }
    {  // BASIC, ALPHA = 90: the surface z axis is the input frame's -y.
        const Frames s(k_Type_CoordMode::BASIC, tilts(90, 0, 0), V::Zero(), M::Identity());
        EXPECT_LE(max_abs(s.f.decenter_rotation.ref_at(0) - rows(V(1, 0, 0), V(0, 0, 1), V(0, -1, 0))), 1e-15);
        EXPECT_LE((s.surf_R().row(2).transpose() - V(0, -1, 0)).norm(), 1e-15);
    }
    {  // BEND, ALPHA = 45: the following axis is turned twice (a folding mirror).
        const Frames s(k_Type_CoordMode::BEND, tilts(45, 0, 0));
        EXPECT_LE(max_abs(s.surf_R() - Rx(-45 * deg) * R0), 1e-15);
        // Two turns by -45 degrees make Rx(-90 deg), whose rows are written out here; the surface
        // itself gets only one of them.
        EXPECT_LE(max_abs(s.out_R() - rows(V(1, 0, 0), V(0, 0, 1), V(0, -1, 0)) * R0), 1e-15);
        EXPECT_EQ(s.out_t(), s.surf_t());
    }
    {  // RETURN: only this surface moves.
        k_Params_Decenter r = tilts(3, -4, 5);
        r.X = 1, r.Z = 2, r.ZOF = 7;
        const Frames s(k_Type_CoordMode::RETURN, r);
        // Exact comparison: the outgoing frame must be the input frame itself, without rounding
        // left over from tilting there and back.
        EXPECT_EQ(s.out_t(), t0);
        EXPECT_EQ(s.out_R(), R0);
        EXPECT_GT((s.surf_t() - t0).norm(), 1.0);
    }
    {  // REVERSE, Z = 5: the surface stays, everything after it moves back.
        k_Params_Decenter r;
        r.Z = 5;
        const Frames s(k_Type_CoordMode::REVERSE, r);
        EXPECT_EQ(s.surf_t(), t0);
        EXPECT_EQ(s.surf_R(), R0);
        EXPECT_LE((s.out_t() - (t0 - 5 * axis)).norm(), 1e-14);
    }
    {  // An unknown code acts as BASIC.
        k_Params_Decenter r;
        r.Z = 5;
        Frames s(k_Type_CoordMode::BASIC, r);
        s.f.repos_mode.set(0, 9);
        // The constructor derived the frames under BASIC; this second call derives them with code
        // 9 in place.
        s.f.set_decenter(r);
        EXPECT_LE((s.surf_t() - (t0 + 5 * axis)).norm(), 1e-14);
        EXPECT_EQ(s.out_t(), s.surf_t());
    }
}

TEST(SurfaceFrames, PivotOffsets) {
    // One tilt: the pivot (0, 0, 10) of the input frame stays where it is.
    k_Params_Decenter one = tilts(0, 90, 0);
    // The shift is offset minus pivot rotation times offset. Ry(90 deg) takes (0, 0, 10) to (10,
    // 0, 0), so the origin lands at (0, 0, 10) - (10, 0, 0) = (-10, 0, 10).
    one.ZOF = 10;
    const Frames s(k_Type_CoordMode::BASIC, one, V::Zero(), M::Identity());
    EXPECT_LE((s.f.decenter_position.ref_at(0) - V(-10, 0, 10)).norm(), 1e-14);
    EXPECT_LE((s.f.point_to_local(V(0, 0, 10), 0) - V(0, 0, 10)).norm(), 1e-14);

    // Two tilts: the pivot rotation turns in the other order. The figures are
    // those the design files rely on; the pivot is then no longer a fixed point.
    k_Params_Decenter two = tilts(90, 90, 0);
    two.ZOF = 1;
    const Frames c(k_Type_CoordMode::BASIC, two, V::Zero(), M::Identity());
    EXPECT_LE(max_abs(pivot_rotation(1, two.ALPHA, two.BETA, 0) - rows(V(0, 1, 0), V(0, 0, -1), V(-1, 0, 0))),
              1e-15);
    // The pivot rotation takes (0, 0, 1) to (0, -1, 0), so the shift is (0, 0, 1) - (0, -1, 0) =
    // (0, 1, 1).
    EXPECT_LE((c.f.decenter_position.ref_at(0) - V(0, 1, 1)).norm(), 1e-15);
    EXPECT_LE(max_abs(c.f.decenter_rotation.ref_at(0) - rows(V(0, 1, 0), V(0, 0, 1), V(1, 0, 0))), 1e-15);
    // Local coordinates are R (p - t): p - t is (0, -1, 0), and the rows checked above turn that
    // into (-1, 0, 0) instead of the offset (0, 0, 1).
    EXPECT_LE((c.f.point_to_local(V(0, 0, 1), 0) - V(-1, 0, 0)).norm(), 1e-15);
}

TEST(SurfaceFrames, TransformsAndMediumFrames) {
    const V t(1, -2, 3);
    const M R = Rz(0.3) * Ry(1.1) * Rx(-0.7);
    // With mode NONE the surface frame equals the input frame, so t and R are directly the origin
    // and axes of the transforms.
    const Frames s(k_Type_CoordMode::NONE, k_Params_Decenter{}, t, R);
    const k_SurfCoord_Intrf& f = s.f;
    const V z_axis = R.row(2).transpose();
    EXPECT_LE(f.point_to_local(t, 0).norm(), 1e-15);
    EXPECT_LE((f.point_to_local(t + 3 * z_axis, 0) - V(0, 0, 3)).norm(), 1e-14);
    EXPECT_LE((f.dir_to_global(V(0, 0, 1), 0) - z_axis).norm(), 1e-15);
    EXPECT_LE((f.dir_to_local(z_axis, 0) - V(0, 0, 1)).norm(), 1e-15);
    const V p(0.3, 7, -4);
    EXPECT_LE((f.point_to_global(f.point_to_local(p, 0), 0) - p).norm(), 1e-14);

    // Blocks give what the single transforms give; an empty block is left alone.
    Eigen::Matrix3Xd block(3, 2);
    // Filled row by row, so the columns, which are the vectors, are (1, 2, 3) and (4, 5, 6); the
    // loop rebuilds them as g.
    block << 1, 4, 2, 5, 3, 6;
    // Copied first, because points_to_local overwrites its block in place.
    Eigen::Matrix3Xd dirs = block;
    f.points_to_local(block, 0);
    f.dirs_to_local(dirs, 0);
    for (int i = 0; i < 2; ++i) {
        const V g(1.0 + 3 * i, 2.0 + 3 * i, 3.0 + 3 * i);
        EXPECT_EQ(V(block.col(i)), f.point_to_local(g, 0));
        EXPECT_EQ(V(dirs.col(i)), f.dir_to_local(g, 0));
    }
    Eigen::Matrix3Xd none(3, 0);
    f.points_to_local(none, 0);
    f.dirs_to_local(none, 0);
    EXPECT_EQ(none.cols(), 0);

    // Medium frames: copies of another frame, or of this surface's.
    k_SurfCoord_Intrf g;
    // The flag false selects the GLS2 side and true GLS1. Position and rotation are copied
    // together.
    g.set_gls_frame(false, f.surface_position, f.surface_rotation);
    EXPECT_EQ(g.point_to_gls(false, p, 0), f.point_to_local(p, 0));
    EXPECT_EQ(g.dir_to_gls(false, p, 0), f.dir_to_local(p, 0));
    EXPECT_EQ(g.point_to_gls(true, p, 0), p);  // GLS1 untouched: identity
    g.set_frame(V(0, 0, 9), M::Identity(), 0);
    // Takes over the surface frame of g as it is now, hence after set_frame; p then reads (0.3, 7,
    // -13).
    g.reset_gls_frame(false);
    EXPECT_EQ(g.point_to_gls(false, p, 0), p - V(0, 0, 9));
}

TEST(SurfaceFrames, ZoomedDecenterWithSingleInput) {
    const Zooms zooms(2);
    k_SurfCoord_Intrf f;
    f.repos_mode.set(0, code(k_Type_CoordMode::BASIC));
    // Only the decenter gets a value per zoom position; the input frame stays single and is shared
    // by positions 0, 1 and 2.
    f.zoom_decenter();
    k_Params_Decenter r;
    r.Z = 5;
    // Selects the zoom position that set_decenter writes; the shifts at 0 and 2 stay zero.
    r.zoom = 1;
    f.set_decenter(r);
    EXPECT_EQ(f.surface_position.ref_at(0), V::Zero());
    EXPECT_EQ(f.surface_position.ref_at(1), V(0, 0, 5));

    // A single input origin written at position 0 refreshes every position.
    f.set_position(V(1, 1, 1), 0);
    EXPECT_EQ(f.surface_position.ref_at(0), V(1, 1, 1));
    EXPECT_EQ(f.surface_position.ref_at(1), V(1, 1, 6));
    EXPECT_EQ(f.outgoing_position.ref_at(2), V(1, 1, 1));

    // Dezooming the decenter to position 1 keeps the frames of position 1.
    f.dezoom_decenter(1);
    for (auto* m : {&f.decenter_position, &f.surface_position, &f.outgoing_position})
        EXPECT_TRUE(m->not_zoomed());
    // Input origin (1, 1, 1) plus the shift of 5 along z. The kept value is now the single one,
    // read at position 0.
    EXPECT_EQ(f.surface_position.ref_at(0), V(1, 1, 6));
    EXPECT_EQ(f.outgoing_position.ref_at(0), V(1, 1, 6));
}

TEST(SurfaceFrames, ZoomedInputDezoomsToOnePosition) {
    const Zooms zooms(2);
    k_SurfCoord_Intrf f;
    f.repos_mode.set(0, code(k_Type_CoordMode::BASIC));
    k_Params_Decenter r;
    r.X = 2;
    f.set_decenter(r);
    f.zoom_frames();
    // The decenter X = 2 is single and acts along the x axis of each position's own input frame.
    // At z = 2 that axis is (cos 0.2, 0, sin 0.2), giving about (1.960, 0, 20.397).
    for (std::uint64_t z = 0; z <= 2; ++z) f.set_frame(V(0, 0, 10.0 * z), Ry(0.1 * z), z);
    EXPECT_LE((f.surface_position.ref_at(2) - (V(0, 0, 20) + 2 * Ry(0.2).row(0).transpose())).norm(), 1e-14);

    f.dezoom_frames(2);
    for (auto* m : {&f.input_position, &f.surface_position, &f.outgoing_position}) EXPECT_TRUE(m->not_zoomed());
    EXPECT_TRUE(f.surface_rotation.not_zoomed());
    EXPECT_LE((f.surface_position.ref_at(0) - (V(0, 0, 20) + 2 * Ry(0.2).row(0).transpose())).norm(), 1e-14);
    // Exact, because doubling the double 0.1 gives the double 0.2 and no tilt takes part.
    EXPECT_EQ(f.surface_rotation.ref_at(0), Ry(0.2));
}

TEST(SurfaceFrames, ResetDecenterAndZoomErrors) {
    // Checked before the guard below is created, while the system still has a single position.
    k_SurfCoord_Intrf unzoomed;
    EXPECT_EQ(message_of([&] { unzoomed.zoom_frames(); }), "System not zoomed!");
    EXPECT_EQ(message_of([&] { unzoomed.zoom_decenter(); }), "System not zoomed!");

    const Zooms zooms(1);
    k_SurfCoord_Intrf f;
    f.repos_mode.set(0, code(k_Type_CoordMode::BEND));
    f.set_frame(V(4, 5, 6), Ry(0.4), 0);
    f.zoom_decenter();
    k_Params_Decenter r = tilts(20, 0, 0);
    r.zoom = 1;
    f.set_decenter(r);
    // Shows that the tilt did reach the outgoing frame at position 1, so the checks after the
    // reset have something to undo.
    EXPECT_NE(f.outgoing_rotation.ref_at(1), Ry(0.4));

    f.reset_decenter();
    for (auto* m : {&f.input_position, &f.decenter_position, &f.surface_position, &f.outgoing_position})
        EXPECT_TRUE(m->not_zoomed());
    for (auto* m : {&f.input_rotation, &f.decenter_rotation, &f.surface_rotation, &f.outgoing_rotation})
        EXPECT_TRUE(m->not_zoomed());
    EXPECT_EQ(f.decenter_rotation.ref_at(0), M::Identity());
    // The reset clears the decenter but keeps the input frame, so the surface and outgoing frames
    // fall back onto it.
    EXPECT_EQ(f.surface_position.ref_at(0), V(4, 5, 6));
    EXPECT_EQ(f.outgoing_rotation.ref_at(0), Ry(0.4));
}
