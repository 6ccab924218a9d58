// Gradient-index profiles against their closed forms.
#include <gtest/gtest.h>

#include "core/reaction.hpp"
#include "core/zoom_state.hpp"
#include "materials/glass_factory.hpp"
#include "materials/grin.hpp"
#include "test_support.hpp"

namespace {

// Builds a glass whose dispersion part is the same for both profiles, so only the gradient kind
// differs. The cache is brought up to date before the glass is handed out, as the tests read
// indices from it straight away.
std::shared_ptr<k_Glass> make(k_Type_GRIN kind) {
    k_Params_GlassInformation info;
    info.name = "GRIN1";
    info.grin = static_cast<std::int32_t>(kind);
    k_Params_GlassFactory p;
    p.dispersion = static_cast<std::int32_t>(k_Type_Dispersion::SELLMEIER);
    p.dispersion_data = {{1.03961212}, {0.231792344}, {1.01046945}, {0.00600069867},
                         {0.0200179144}, {103.560653}, {0.3}, {2.5}};
    auto g = k_GlassFactory().make_glass_from_params(info, p);
    g->update_cache();
    return g;
}

// Addresses a gradient parameter by offset: 0 is GP0, 1 is GP1 and so on. This relies on GP0
// having the enum value 197 and its successors being consecutive; renumbering k_Type_Params would
// make the tests write some other parameter.
void set(k_Glass& g, int i, std::uint64_t z, double v) {
    g.set_value(static_cast<k_Type_Params>(197 + i), z, k_Prm_Value(v));
}

}  // namespace

TEST(GrinRadial, Profile) {
    auto g = make(k_Type_GRIN::RADIAL);
    const std::complex<double> base = g->get_index(0, 0);
    // The expected values below are multiples of this index, so a base of zero would let them hold
    // trivially.
    ASSERT_GT(base.real(), 1.5);
    EXPECT_FALSE(g->is_homogeneous());
    EXPECT_EQ(g->get_grin_step(0), 0.1);
    EXPECT_EQ(g->get_N(), 2u);

    // get_index_gradient takes the position in its last argument and overwrites it with the
    // gradient, so each call needs a fresh vector.
    Eigen::Vector3d v(3, 4, 5);
    EXPECT_EQ(g->get_index_gradient(0, 0, v), base);  // b = 0: homogeneous
    EXPECT_EQ(v, Eigen::Vector3d::Zero());

    set(*g, 1, 0, -0.01);
    const double n0 = base.real();
    // The profile is n0 * s with s = 1 + b * (x^2 + y^2). For b = -0.01 and radius 5, s = 1 - 0.25
    // = 0.75, and the x slope is 2 * b * 5 * n0 = -0.1 * n0; z plays no part.
    struct Case { double x, y, n; Eigen::Vector3d grad; } cases[] = {
        {5, 0, 0.75 * n0, {-0.1 * n0, 0, 0}},
        {0, 5, 0.75 * n0, {0, -0.1 * n0, 0}},
        {3, 4, 0.75 * n0, {-0.06 * n0, -0.08 * n0, 0}},
        {10, 0, 0.0, {-0.2 * n0, 0, 0}},  // s exactly 0: regular gradient
        {20, 0, 0.0, {0, 0, 0}},          // s < 0: undefined
    };
    for (const Case& c : cases) {
        Eigen::Vector3d p(c.x, c.y, 7.0);
        const std::complex<double> n = g->get_index_gradient(0, 0, p);
        EXPECT_NEAR(n.real(), c.n, 1e-12) << c.x << "," << c.y;
        // Only the real part follows the profile; the imaginary part stays at the base value even
        // where the real index drops to 0.
        EXPECT_EQ(n.imag(), base.imag());
        EXPECT_NEAR((p - c.grad).norm(), 0.0, 1e-12) << c.x << "," << c.y;
    }
}

TEST(GrinMaxEye, Profile) {
    auto g = make(k_Type_GRIN::MAX_EYE);
    const double n0 = g->get_index(0, 0).real();
    EXPECT_EQ(g->get_N(), 3u);
    Eigen::Vector3d c(0, 0, 1);
    EXPECT_DOUBLE_EQ(g->get_index_gradient(0, 0, c).real(), n0);
    EXPECT_EQ(c, Eigen::Vector3d::Zero());
    // One unit off the centre (0, 0, 1) with R^2 = 1 the divisor is 2, giving n0 / 2 and the slope
    // -2 * n0 / 2^2 = -n0 / 2.
    Eigen::Vector3d r(1, 0, 1);
    EXPECT_DOUBLE_EQ(g->get_index_gradient(0, 0, r).real(), n0 / 2);
    EXPECT_NEAR((r - Eigen::Vector3d(-n0 / 2, 0, 0)).norm(), 0.0, 1e-12);
    // Off-axis, closed form n0 / (1 + rho^2 / R^2) with R = 2, z0 = -1.
    set(*g, 1, 0, -2.0);
    set(*g, 2, 0, -1.0);
    Eigen::Vector3d p(1, 2, 1);
    // The point lies (1, 2, 2) from the centre, so rho2 = 9 and f = 3.25; R enters only squared,
    // so its negative sign has no effect.
    const double rho2 = 1 + 4 + 4, f = 1 + rho2 / 4;
    EXPECT_NEAR(g->get_index_gradient(0, 0, p).real(), n0 / f, 1e-12);
    EXPECT_NEAR((p - Eigen::Vector3d(-2 * n0, -4 * n0, -4 * n0) / (4 * f * f)).norm(), 0.0, 1e-12);
    // R^2 below 1e-13: undefined everywhere.
    set(*g, 1, 0, 1e-7);
    // This is the centre itself, where a valid profile would return n0, so the zero comes from the
    // cutoff alone.
    Eigen::Vector3d q(0, 0, -1);
    EXPECT_EQ(g->get_index_gradient(0, 0, q).real(), 0.0);
    EXPECT_EQ(q, Eigen::Vector3d::Zero());
}

TEST(Grin, ParametersPerZoomPositionAndNoReactions) {
    sys_set_zooms(1);
    auto g = make(k_Type_GRIN::RADIAL);
    g->zoom_param(k_Type_Params::GP1);
    set(*g, 1, 1, -0.01);
    g->zoom_param(k_Type_Params::GP0);
    set(*g, 0, 1, 0.05);
    const double n0 = g->get_index(0, 0).real();
    Eigen::Vector3d a(5, 0, 0), b(5, 0, 0);
    // Position 0 keeps b = 0 and hence the plain index, while position 1 sees b = -0.01 at radius
    // 5.
    EXPECT_DOUBLE_EQ(g->get_index_gradient(0, 0, a).real(), n0);
    EXPECT_DOUBLE_EQ(g->get_index_gradient(0, 1, b).real(), 0.75 * n0);
    EXPECT_EQ(g->get_grin_step(1), 0.05);
    EXPECT_EQ(message_of([&] { g->set_reaction(k_Type_Params::GP1, k_Reaction{}); }),
              "Reactions not supported for material parameters.");
    g->set_label("G 0");
    // Never registered for reactions, yet varied and toleranced at every position.
    g->vary(k_Type_Params::GP1, 1);
    g->set_tol(k_Type_Params::GP1, 1, 0.001);
    EXPECT_TRUE(g->is_variable(k_Type_Params::GP1, 1));
    EXPECT_EQ(g->get_tol(k_Type_Params::GP1, 1), 0.001);
    g->freeze(k_Type_Params::GP1, 1);
    g->del_tol(k_Type_Params::GP1, 1);
    EXPECT_NE(g->get_info().find("RADIAL"), std::string::npos);
    EXPECT_NE(g->get_info().find("GP1"), std::string::npos);
    // The glass still holds zoomed parameters, so it is released before the system's zoom
    // positions are removed.
    g.reset();
    sys_dezoom_to(0);
}
