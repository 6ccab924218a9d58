/*
 * Compares the axes, Jones vectors and interpolated records of k_Ray_Frames with matrices worked
 * out by hand or computed a second way. A frame is first set to one of two constructions,
 * collimated or ray-local, and set_local_axes then fills to_local and its transpose to_global for
 * one ray direction. The field conversions go through those axes, whereas transform_param_record
 * is static and needs no frame. The settings test changes the global g_system_settings and resets
 * it at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include "core/params.hpp"
#include "ray_records/ray_frames.hpp"
#include "system/system_settings.hpp"

namespace {

// Sine and cosine of 30 degrees, and the 45 degree value that serves as both.
const double s30 = 0.5, c30 = std::sqrt(3.0) / 2.0, r45 = std::sqrt(0.5);

// The axes become rows, so multiplying by a global vector gives its components along them: with
// rows X, -Z and Y, the vector (0, 1, 0) becomes (0, 0, 1).
Eigen::Matrix3d rows(const Eigen::Vector3d& x, const Eigen::Vector3d& y, const Eigen::Vector3d& z) {
    Eigen::Matrix3d m;
    m << x.transpose(), y.transpose(), z.transpose();
    return m;
}

// The tolerance is absolute and bounds the largest entry error, which suits entries of order one;
// got and want must have equal shapes.
void expect_near(const Eigen::MatrixXd& got, const Eigen::MatrixXd& want, double tol = 1e-15) {
    EXPECT_LE((got - want).cwiseAbs().maxCoeff(), tol) << "got\n" << got << "\nwant\n" << want;
}

k_Ray_Frames frame(bool collimated) {
    k_Ray_Frames f;
    f.init(collimated);
    return f;
}

TEST(RayFrames, RaylocalAxes) {
    using V = Eigen::Vector3d;
    // Away from the y axis the expected x is Y × dir at unit length: (s30, 0, c30) gives (c30, 0,
    // -s30). Along y that product vanishes, so two rows pin the choice made there: +X for +y and
    // -X for -y.
    const struct { V dir; Eigen::Matrix3d to_local; } cases[] = {
        {V(0, 0, 1), Eigen::Matrix3d::Identity()},
        {V(0, 1, 0), rows(V(1, 0, 0), V(0, 0, -1), V(0, 1, 0))},
        {V(0, -1, 0), rows(V(-1, 0, 0), V(0, 0, -1), V(0, -1, 0))},
        {V(0, 0, -1), rows(V(-1, 0, 0), V(0, 1, 0), V(0, 0, -1))},
        {V(0, 0, 3), Eigen::Matrix3d::Identity()},  // normalised first
        {V(s30, 0, c30), rows(V(c30, 0, -s30), V(0, 1, 0), V(s30, 0, c30))},
    };
    for (const auto& c : cases) {
        k_Ray_Frames f = frame(false);
        f.set_local_axes(c.dir);
        expect_near(f.to_local, c.to_local);
        expect_near(f.to_global, c.to_local.transpose());
    }
    // A skew direction: orthonormal right-handed axes, x horizontal, z the ray.
    k_Ray_Frames f = frame(false);
    const V d = V(0.3, -0.4, 0.5).normalized();
    f.set_local_axes(d);
    expect_near(f.to_local * f.to_local.transpose(), Eigen::Matrix3d::Identity(), 1e-15);
    // A mirrored set of axes would pass the orthonormality check too, but with determinant -1.
    EXPECT_NEAR(f.to_local.determinant(), 1.0, 1e-15);
    EXPECT_NEAR(f.to_local(0, 1), 0.0, 1e-16);
    expect_near(f.to_local.row(2).transpose(), d);
}

// Axes asked for again, after others, in either construction, are bit for bit
// those a thread that made none before makes.
TEST(RayFrames, AxesAskedForAgainAreThoseMadeAnew) {
    using V = Eigen::Vector3d;
    // The same direction is asked for in both constructions, so axes kept for one must not be
    // handed out for the other.
    const V tilted = V(0.3, -0.4, 0.5).normalized(), other = V(s30, 0, c30);
    // (collimated, direction)
    std::vector<std::pair<bool, V>> asks = {
        {true, tilted}, {true, tilted}, {false, tilted}, {true, tilted}, {true, other}, {true, tilted},
        {false, other}, {false, other}, {true, V(0, 0, 1)}, {true, V(-0.0, 0, 1)}, {false, V(0, 0, -1)},
    };
    // More directions in turn than a thread keeps, each asked for again.
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 7; ++k) asks.emplace_back(true, V(0.01 * k, -0.02 * k, 1).normalized());
    for (const auto& [collimated, dir] : asks) {
        k_Ray_Frames f = frame(collimated);
        f.set_local_axes(dir);
        k_Ray_Frames fresh = frame(collimated);
        // A new thread starts with no axes of its own, and join makes its result complete before
        // the comparison. The copy d is needed because C++17 lambdas cannot capture a structured
        // binding by name.
        std::thread([&fresh, d = dir] { fresh.set_local_axes(d); }).join();
        EXPECT_EQ(f.to_local, fresh.to_local) << collimated << " " << dir.transpose();
        EXPECT_EQ(f.to_global, fresh.to_global) << collimated << " " << dir.transpose();
    }
}

TEST(RayFrames, CollimatedAxesAreTheSmallestRotationOntoTheAxis) {
    k_Ray_Frames f = frame(true);
    // Rotation by 30 degrees about (0, -1, 0), written out.
    const Eigen::Matrix3d about_minus_y = rows({c30, 0, -s30}, {0, 1, 0}, {s30, 0, c30});
    const Eigen::Vector3d forward(s30, 0, c30);
    f.set_local_axes(forward);
    expect_near(f.to_local, about_minus_y);
    expect_near(f.to_global, about_minus_y.transpose());
    expect_near(f.to_local * forward, Eigen::Vector3d(0, 0, 1));

    // The turn goes to the nearer end of the axis, so it stays within 90 degrees. Here the third
    // row (-s30, 0, c30) times the ray gives -0.25 - 0.75 = -1.
    const Eigen::Vector3d backward(s30, 0, -c30);  // about +y by 30 degrees, onto -z
    f.set_local_axes(backward);
    expect_near(f.to_local, about_minus_y.transpose());
    expect_near(f.to_local * backward, Eigen::Vector3d(0, 0, -1));

    // Along the axis, either way, the global axes, even after a tilted direction.
    for (const Eigen::Vector3d& axial : {Eigen::Vector3d(0, 0, 1), Eigen::Vector3d(0, 0, -1)}) {
        f.set_local_axes(forward);
        f.set_local_axes(axial);
        // Unlike the ray-local construction, which reverses x for (0, 0, -1), this one leaves both
        // axial directions unturned.
        EXPECT_EQ(f.to_local, Eigen::Matrix3d::Identity());
        EXPECT_EQ(f.to_global, Eigen::Matrix3d::Identity());
    }
}

// The way back of a collimated frame is the rotation by the opposite angle
// about the same axis, to the bit, over directions spread round the axis and
// from it to the plane across it.
TEST(RayFrames, CollimatedFramesTurnBackByTheOppositeRotation) {
    k_Ray_Frames f = frame(true);
    for (int i = 1; i < 200; ++i)
        for (int j = 0; j < 36; ++j) {
            // Tilts run from 0.0075 to 1.4925 radians, short of a right angle, and turns go round
            // in steps of 10 degrees. Starting i at 1 avoids tilt 0, where w below would have no
            // length to divide by.
            const double tilt = 1.5 * i / 200.0, turn = j * M_PI / 18.0;
            for (const double z : {1.0, -1.0}) {
                const Eigen::Vector3d d(std::sin(tilt) * std::cos(turn), std::sin(tilt) * std::sin(turn),
                                        z * std::cos(tilt));
                f.set_local_axes(d);
                // This is d × Z, the axis that carries d onto +z; for a backward ray its sign
                // flips, so that the same positive angle carries d onto -z.
                Eigen::Vector3d w(d.y(), -d.x(), 0.0);
                w /= w.norm();
                if (z < 0.0) w = -w;
                const double theta = std::acos(std::fabs(d.z()));
                const Eigen::Matrix3d back = Eigen::AngleAxisd(-theta, w).toRotationMatrix();
                // Equality is exact, so rewriting the arithmetic above in an algebraically equal
                // form can change a last bit and fail here.
                ASSERT_EQ(f.to_global, back) << "tilt " << tilt << ", turn " << turn << ", z " << z;
            }
        }
}

TEST(RayFrames, JonesVectorsGoBetweenLocalAndGlobal) {
    for (const bool collimated : {true, false}) {
        k_Ray_Frames f = frame(collimated);
        k_Param_RayTrace r;
        f.apply_to_param(r, Eigen::Vector2cd(1.0, 0.0));
        expect_near(r.state.E.real(), Eigen::Vector3d(1, 0, 0));
        expect_near(r.state.E.imag(), Eigen::Vector3d::Zero());
        Eigen::Vector3cd local;
        f.apply_to_state(r, local);
        expect_near(local.real(), Eigen::Vector3d(1, 0, 0));

        // A tilted ray: the field stays transverse and comes back as given.
        r.state.dir = Eigen::Vector3d(0.3, -0.4, 0.5).normalized();
        const Eigen::Vector2cd jones(std::complex<double>(0.6, 0.1), std::complex<double>(0.0, -0.79));
        f.apply_to_param(r, jones);
        // Eigen's complex dot conjugates its first operand, which does not matter for the
        // magnitude taken here.
        EXPECT_LE(std::abs(r.state.E.dot(r.state.dir.cast<std::complex<double>>())), 1e-15);
        f.apply_to_state(r, local);
        EXPECT_LE(std::abs(local(0) - jones(0)), 1e-15);
        EXPECT_LE(std::abs(local(1) - jones(1)), 1e-15);
        // The third local component lies along the ray, so a transverse field must leave nothing
        // in it.
        EXPECT_LE(std::abs(local(2)), 1e-15);
    }
}

TEST(RayFrames, ConstructionFollowsThePolarisationPlaneSetting) {
    k_Ray_Frames f = frame(false);
    // A planted wrong entry shows that init_from_settings puts the identity back and does not
    // merely set the flag.
    f.to_local(0, 1) = 7.0;
    f.init_from_settings();
    EXPECT_TRUE(f.collimated);
    EXPECT_EQ(f.to_local, Eigen::Matrix3d::Identity());
    g_system_settings.set_value(0, k_Type_Params::POL_PLANE, 0, std::string("RAYLOCAL"));
    f.init_from_settings();
    EXPECT_FALSE(f.collimated);
    g_system_settings.reset();
}

TEST(RayFrames, InterpolatedRecordsTurnTheDirectionAndTheField) {
    k_Param_RayTrace a, b;
    a.state.pos = Eigen::Vector3d(0, 0, 0);
    a.state.dir = Eigen::Vector3d(0, 0, 2);
    a.state.E = Eigen::Vector3cd(1.0, 0.0, 0.0);
    a.state.phase = 3.5;
    a.wl = 2;
    b.state.pos = Eigen::Vector3d(4, -2, 8);
    b.state.dir = Eigen::Vector3d(3, 0, 0);

    // The directions are 90 degrees apart, so a fraction of 0.5 turns by 45 degrees about Z × X =
    // Y and takes the field from X to (r45, 0, -r45). Position is interpolated linearly, while
    // phase and wl are those of a.
    k_Param_RayTrace m = k_Ray_Frames::transform_param_record(a, b, 0.5);
    expect_near(m.state.dir, Eigen::Vector3d(r45, 0, r45));
    expect_near(m.state.E.real(), Eigen::Vector3d(r45, 0, -r45));
    expect_near(m.state.pos, Eigen::Vector3d(2, -1, 4));
    EXPECT_EQ(m.state.phase, 3.5);
    EXPECT_EQ(m.wl, 2u);

    m = k_Ray_Frames::transform_param_record(a, b, 0.0);
    EXPECT_EQ(m.state.dir, Eigen::Vector3d(0, 0, 1));
    m = k_Ray_Frames::transform_param_record(a, b, 1.0);
    expect_near(m.state.dir, Eigen::Vector3d(1, 0, 0));
    expect_near(m.state.pos, b.state.pos);
    // The fraction is not clamped: 2.0 turns by 2 × 90 = 180 degrees, which reverses a.
    m = k_Ray_Frames::transform_param_record(a, b, 2.0);  // beyond b
    expect_near(m.state.dir, Eigen::Vector3d(0, 0, -1));

    k_Param_RayTrace same = b;
    same.state.dir = Eigen::Vector3d(0, 0, 5);
    // Parallel directions define no turning axis, so the field must come back exactly and the
    // direction merely normalised, despite the lengths 2 and 5.
    m = k_Ray_Frames::transform_param_record(a, same, 0.5);
    EXPECT_EQ(m.state.dir, Eigen::Vector3d(0, 0, 1));
    EXPECT_EQ(m.state.E, a.state.E);

    // Opposite directions turn about X × a, or Y × a when a lies along x.
    k_Param_RayTrace back = b;
    back.state.dir = Eigen::Vector3d(0, 0, -1);
    // Half of the 180 degrees about X × Z = -Y takes Z to -X.
    m = k_Ray_Frames::transform_param_record(a, back, 0.5);
    expect_near(m.state.dir, Eigen::Vector3d(-1, 0, 0));
    k_Param_RayTrace along_x = a, against_x = b;
    along_x.state.dir = Eigen::Vector3d(1, 0, 0);
    against_x.state.dir = Eigen::Vector3d(-1, 0, 0);
    // X × a would vanish here, so the axis is Y × X = -Z, and 90 degrees about it takes X to -Y.
    m = k_Ray_Frames::transform_param_record(along_x, against_x, 0.5);
    expect_near(m.state.dir, Eigen::Vector3d(0, -1, 0));
}

}  // namespace
