// Surface media: medium kinds and names, the side rule, index look-ups through the
// frames, and propagation through absorbing media, against closed forms.
#include <gtest/gtest.h>

// The counting operator new and delete of the header pair malloc with free; g++
// cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cmath>
#include <valarray>

#include <Eigen/Geometry>

#include "allocation_counter.hpp"
#include "core/zoom_state.hpp"
#include "materials/absorption.hpp"
#include "materials/dispersion.hpp"
#include "materials/glass.hpp"
#include "materials/thermal_expansion.hpp"
#include "model_medium.hpp"
#include "seq_list_aside.hpp"
#include "surfaces/surface_media.hpp"
#include "test_support.hpp"

namespace {

using V = Eigen::Vector3d;
using S = k_Type_RayStatus;
const bool GLS1 = true, GLS2 = false;

// The system's zoom positions while the test's surfaces give their media the
// labels of the system's surfaces (the system's list set aside meanwhile).
struct Zooms {
    explicit Zooms(std::uint64_t n) { sys_set_zooms(n); }
    ~Zooms() { sys_dezoom_to(0); }
    const Seq_List_Aside aside;
};

k_Param_RayTrace ray_in(const std::string& medium, V pos = V::Zero(), V dir = V(0, 0, 1), std::uint64_t zoom = 0) {
    k_Param_RayTrace r;
    r.zoom = zoom;
    r.state.medium = k_Medium_Name(medium);
    r.state.pos = pos;
    r.state.dir = dir;
    return r;
}

// A side's material as a reaction-registered parameter, so that it can be zoomed
// and written at every position.
void label_material(k_Reactor<k_SurfRay_Intrf::Material>& m, const std::string& label) {
    m.set_label(label);
    m.register_id();
}

// GLS2 zoomed, with a glass of the given name and index at position 1.
void zoom_gls2_with(k_SurfRay_Intrf& s, const std::string& name, double n) {
    label_material(s.gls2_material, "GLS2 S 1");
    s.gls2_material.zoom();
    s.gls2_material.set(1, Model_Medium::make(name, n));
    s.update_medium(GLS2);
}

}  // namespace

TEST(SurfaceMedia, NewSurface) {
    const k_SurfRay_Intrf s;
    for (bool side : {GLS1, GLS2}) {
        EXPECT_EQ(s.material_at(side, 0)->get_name(), "AIR");
        EXPECT_EQ(s.medium_name(side, 0), "AIR");
        EXPECT_EQ(s.medium_kind(side, 0), 0u);
        EXPECT_FALSE(s.has_grin_medium(side));
    }
    EXPECT_EQ(s.gls1_suffix.ref_at(0), "");
    EXPECT_EQ(s.gls2_suffix.ref_at(0), "");
    EXPECT_FALSE(s.film.ref_at(0));
    EXPECT_EQ(s.interaction.ref_at(0), 0u);
    EXPECT_FALSE(s.film_on_gls1.value_at(0));
    EXPECT_FALSE(s.use_jones.value_at(0));
    EXPECT_EQ(s.jones.ref_at(0), Eigen::Matrix2cd::Identity());
    EXPECT_EQ(s.film_deviation.ref_at(0), Eigen::Vector4d::Zero());
    EXPECT_EQ(s.apodization.ref_at(0), Eigen::Vector4d::Zero());
    EXPECT_TRUE(s.enter_from_gls1.value_at(0));
    EXPECT_TRUE(s.bare_stack.layers.empty());
    EXPECT_EQ(s.surf_id, (k_Surf_ID{0, 0}));
}

TEST(SurfaceMedia, ValueConstructorLooksUpEveryNameFirst) {
    const k_SurfRay_Intrf s("AIR", "AIR", "", 1);
    EXPECT_EQ(s.interaction.ref_at(0), 1u);
    EXPECT_FALSE(s.film.ref_at(0));
    EXPECT_EQ(message_of([] { k_SurfRay_Intrf("AIR", "NO-SUCH", "", 0); }), "Glass not found: NO-SUCH!");
    EXPECT_EQ(message_of([] { k_SurfRay_Intrf("AIR", "AIR", "NO-FILM", 0); }), "Film not found: NO-FILM!");
}

TEST(SurfaceMedia, KindsAndNamesOfEachMedium) {
    struct Case {
        const char* what;
        std::shared_ptr<const k_Material_Interface> medium;
        k_Surf_ID id;
        const char* suffix;
        unsigned long long kind;
        const char* name;
    } cases[] = {
        {"solid", Model_Medium::make("N15", 1.5), {0, 2}, "", 0, "N15"},
        {"gas", Model_Medium::make("HE", 1.00003, 0, k_Type_Matter::GAS), {0, 2}, "_S2_", 0, "HE"},
        {"grin, own body", Model_Medium::make_grin("G", 1.6, V(0, 0, 0.01)), {0, 2}, "", 1, "G_S3_"},
        {"grin, shared body", Model_Medium::make_grin("G", 1.6, V(0, 0, 0.01)), {0, 2}, "_S2_", 1, "G_S2_"},
        {"uniaxial", Model_Medium::make("CALCITE", 1.66, 0, k_Type_Matter::UNIAXIAL), {1, 0}, "", 2, "CALCITE_N1_"},
    };
    for (const Case& c : cases) {
        k_SurfRay_Intrf s;
        s.set_surface_id(c.id);
        s.gls2_material.set(0, c.medium);
        s.update_medium(GLS2);
        if (*c.suffix != '\0') s.set_medium_suffix(GLS2, c.suffix, 0);
        EXPECT_EQ(s.medium_kind(GLS2, 0), c.kind) << c.what;
        EXPECT_EQ(s.medium_name(GLS2, 0), c.name) << c.what;
        EXPECT_EQ(s.has_grin_medium(GLS2), c.kind != 0) << c.what;
        EXPECT_EQ(s.grin_medium_label(GLS2, 0), c.name) << c.what;
        EXPECT_EQ(s.medium_name(GLS1, 0), "AIR") << c.what;
    }

    // A body named after its surface follows the surface's identifier.
    k_SurfRay_Intrf s;
    s.gls1_material.set(0, Model_Medium::make_grin("G", 1.6, V::Zero()));
    s.update_medium(GLS1);
    EXPECT_EQ(s.medium_name(GLS1, 0), "G_S1_");
    s.set_surface_id({1, 6});
    EXPECT_EQ(s.medium_name(GLS1, 0), "G_N7_");
}

TEST(SurfaceMedia, ZoomedMaterialZoomsKindAndName) {
    const Zooms zooms(2);
    k_SurfRay_Intrf s;
    s.set_surface_id({0, 4});
    label_material(s.gls1_material, "GLS1 S 4");
    s.gls1_material.zoom();
    s.gls1_material.set(1, Model_Medium::make_grin("G", 1.6, V::Zero()));
    s.gls1_material.set(2, Model_Medium::make("N15", 1.5));
    s.update_medium(GLS1);
    EXPECT_FALSE(s.gls1_kind.not_zoomed());
    EXPECT_FALSE(s.gls1_medium.not_zoomed());
    const char* names[] = {"AIR", "G_S5_", "N15"};
    for (std::uint64_t z = 0; z <= 2; ++z) {
        EXPECT_EQ(s.medium_kind(GLS1, z), z == 1 ? 1u : 0u) << z;
        EXPECT_EQ(s.medium_name(GLS1, z), names[z]) << z;
    }
    EXPECT_TRUE(s.has_grin_medium(GLS1));

    s.gls1_material.dezoom(1);
    s.update_medium(GLS1);
    EXPECT_TRUE(s.gls1_kind.not_zoomed());
    EXPECT_TRUE(s.gls1_medium.not_zoomed());
    EXPECT_EQ(s.medium_kind(GLS1, 2), 1u);
    EXPECT_EQ(s.medium_name(GLS1, 2), "G_S5_");

    // A zoomed suffix alone zooms the name.
    s.set_medium_suffix(GLS1, "", 0);
    s.gls1_suffix.zoom();
    s.set_medium_suffix(GLS1, "_S2_", 2);
    EXPECT_EQ(s.medium_name(GLS1, 0), "G_S5_");
    EXPECT_EQ(s.medium_name(GLS1, 2), "G_S2_");
    EXPECT_EQ(message_of([&] { s.set_medium_suffix(GLS1, "_S1_", 3); }), " : Zoom position out of range!");
}

TEST(SurfaceMedia, SideRule) {
    k_SurfRay_Intrf s;
    // The same name on both sides: the arrival flag decides.
    EXPECT_EQ(s.ray_side(ray_in("AIR")), GLS1);
    s.enter_from_gls1.set(0, false);
    EXPECT_EQ(s.ray_side(ray_in("AIR")), GLS2);

    s.enter_from_gls1.set(0, true);
    s.gls2_material.set(0, Model_Medium::make("N15", 1.5));
    s.update_medium(GLS2);
    EXPECT_EQ(s.ray_side(ray_in("AIR")), GLS1);
    EXPECT_EQ(s.ray_side(ray_in("N15")), GLS2);
    EXPECT_EQ(s.ray_side(ray_in("ELSEWHERE")), GLS2);  // not the arrival side's medium

    // The direction form, for a ray meeting the surface whose normal is +z:
    // moving against the normal it must come from the arrival side.
    const V n(0, 0, 1);
    struct Case {
        const char* medium;
        V dir;
        bool matches;
    } cases[] = {
        {"AIR", V(0, 0, -1), true}, {"N15", V(0, 0, -1), false}, {"N15", V(0, 0.6, 0.8), true},
        {"AIR", V(0, 0, 1), false}, {"AIR", V(1, 0, 0), true},   {"N15", V(0, 1, 0), true},
        {"ELSEWHERE", V(1, 0, 0), false}, {"AIR", V(NAN, 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.ray_matches_side(ray_in(c.medium, V::Zero(), c.dir), n), c.matches)
            << c.medium << " " << c.dir.transpose();
}

TEST(SurfaceMedia, RayMediumAgainstEachSideAtEachZoom) {
    // GLS1 holds one name at every position, GLS2 a different name at the middle
    // one: the ray's medium is a side's medium exactly when the texts agree.
    const Zooms zooms(2);
    k_SurfRay_Intrf s;
    zoom_gls2_with(s, "N15", 1.5);
    for (const char* medium : {"AIR", "N15", "ELSEWHERE"})
        for (std::uint64_t z = 0; z <= 2; ++z)
            for (const bool side : {GLS1, GLS2})
                EXPECT_EQ(s.is_medium(k_Medium_Name(medium), side, z), s.medium_name(side, z) == medium)
                    << medium << " " << z << " " << side;
}

TEST(SurfaceMedia, CrossingIntoEachKindOfMedium) {
    k_SurfRay_Intrf s;
    s.set_surface_id({0, 2});
    struct Case {
        std::shared_ptr<const k_Material_Interface> far;
        const char* name;
        S status;
    } cases[] = {
        {Model_Medium::make("N15", 1.5), "N15", S::success},
        {Model_Medium::make_grin("G", 1.6, V::Zero()), "G_S3_", S::in_grin},
        {Model_Medium::make("CALCITE", 1.66, 0, k_Type_Matter::UNIAXIAL), "CALCITE_S3_", S::in_biref},
    };
    for (const Case& c : cases) {
        s.gls2_material.set(0, c.far);
        s.update_medium(GLS2);
        k_Param_RayTrace r = ray_in("AIR");
        r.status = S::out_of_ape;
        {
            const Allocation_Count count;
            s.cross_medium(r);
            EXPECT_EQ(count.made(), 0u) << c.name;
        }
        EXPECT_EQ(r.state.medium, std::string_view(c.name));
        EXPECT_EQ(r.status, c.status) << c.name;
        s.cross_medium(r);
        EXPECT_EQ(r.state.medium, std::string_view("AIR"));
        EXPECT_EQ(r.status, S::success);
    }
}

TEST(SurfaceMedia, CrossingAfterTheSystemZoomChanges) {
    // The names a ray takes stay right when the system's zoom positions are
    // inserted, copied or deleted under a zoomed medium.
    const Zooms zooms(1);
    k_SurfRay_Intrf s;
    zoom_gls2_with(s, "A-LONG-GLASS-NAME-BEYOND-ANY-SMALL-STRING-BUFFER", 1.7);
    sys_ins_zoom(0);      // positions: AIR, AIR, LONG
    sys_copy_zoom(0, 2);  // LONG, AIR, LONG
    ASSERT_EQ(g_num_zooms, 2u);
    const std::string long_name = "A-LONG-GLASS-NAME-BEYOND-ANY-SMALL-STRING-BUFFER";
    const std::string expected[] = {long_name, "AIR", long_name};
    for (std::uint64_t z = 0; z <= 2; ++z) {
        k_Param_RayTrace r = ray_in("AIR", V::Zero(), V(0, 0, 1), z);
        const Allocation_Count count;
        s.cross_medium(r);
        EXPECT_EQ(count.made(), 0u) << z;
        EXPECT_EQ(r.state.medium, std::string_view(expected[z])) << z;
    }
}

TEST(SurfaceMedia, IndexAtAPointOfAGradientMedium) {
    // n(p) = 1.6 + g . p in the medium frame. The surface frame is (t, R), the
    // medium frame (tm, Rm); a point q of the surface frame is the global point
    // t + R^T q and the medium point Rm (t + R^T q - tm).
    const V g(0.01, -0.02, 0.03);
    k_SurfRay_Intrf s;
    const V t(1, 2, 3), tm(-4, 0, 5);
    const Eigen::Matrix3d R = Eigen::AngleAxisd(0.4, V(1, 1, 0).normalized()).toRotationMatrix().transpose();
    const Eigen::Matrix3d Rm = Eigen::AngleAxisd(-1.1, V(0, 1, 2).normalized()).toRotationMatrix().transpose();
    s.set_frame(t, R, 0);
    k_Zoom_P<V> mt(tm);
    k_Zoom_P<Eigen::Matrix3d> mR(Rm);
    s.set_gls_frame(GLS2, mt, mR);
    s.gls2_material.set(0, Model_Medium::make_grin("G", {1.6, 1e-4}, g));
    s.update_medium(GLS2);
    s.gls1_material.set(0, Model_Medium::make("N15", {1.5, 2e-5}));
    s.update_medium(GLS1);

    const V q(0.5, -0.25, 0.1);
    const V medium_point = Rm * (t + R.transpose() * q - tm);
    k_Param_RayTrace r = ray_in("G", q);
    {
        const Allocation_Count count;
        const std::complex<double> n2 = s.get_ray_index(r, GLS2);
        EXPECT_EQ(count.made(), 0u);
        EXPECT_NEAR(n2.real(), 1.6 + g.dot(medium_point), 1e-15);
        EXPECT_EQ(n2.imag(), 1e-4);
    }
    EXPECT_EQ(s.get_ray_index(r, GLS1), std::complex<double>(1.5, 2e-5));

    // A global position: the point goes straight into the medium frame, and the
    // scratch comes back holding the gradient; a homogeneous side leaves it.
    const V p(3, -1, 2);
    r.state.pos = p;
    V scratch(7, 7, 7);
    EXPECT_NEAR(s.get_ray_index_local(r, scratch, GLS2).real(), 1.6 + g.dot(Rm * (p - tm)), 1e-15);
    EXPECT_EQ(scratch, g);
    scratch = V(7, 7, 7);
    EXPECT_EQ(s.get_ray_index_local(r, scratch, GLS1), std::complex<double>(1.5, 2e-5));
    EXPECT_EQ(scratch, V(7, 7, 7));
}

TEST(SurfaceMedia, PropagationThroughAnAbsorbingGlass) {
    // A glass of internal (power) transmittance 0.9 over 10 mm: its table holds
    // the amplitude sqrt(0.9). Over 5 mm the power falls by 0.9^(5/10).
    auto glass = std::make_shared<k_Glass>(
        [] {
            k_Params_GlassInformation i;
            i.name = "ABS";
            return i;
        }(),
        std::make_unique<k_Sellmeier_Dispersion>(std::valarray<double>{1.25, 1e-30, 1e-30, 1e-30, 1e-30, 1e-30, 0.3, 2.5}),
        std::make_unique<k_Quad_CTE>(),
        std::make_unique<k_Ord_lerp_Absorber>(std::valarray<double>{0.3, 2.5},
                                              std::valarray<double>{std::sqrt(0.9), std::sqrt(0.9)}, 10.0),
        0);
    ASSERT_EQ(glass->update_cache(), k_Type_MaterialStatus::SUCCESS);
    k_SurfRay_Intrf s;
    s.gls2_material.set(0, glass);
    s.update_medium(GLS2);
    const double n = glass->get_index(0, 0).real();
    EXPECT_NEAR(n, 1.5, 1e-3);  // Sellmeier B1 = 1.25: 1.5 relative to air

    k_Param_RayTrace r = ray_in("ABS", V(0, 3, 4), V(0, 0.6, 0.8));
    r.state.E = Eigen::Vector3cd(1, std::complex<double>(0, 1), 0) / std::sqrt(2.0);
    r.state.phase = 2.0;
    {
        const Allocation_Count count;
        s.propagate_from(r, V::Zero());
        EXPECT_EQ(count.made(), 0u);
    }
    EXPECT_NEAR(r.state.phase, 2.0 + 5 * n, 1e-13);
    EXPECT_NEAR(r.state.E.norm(), 0.974004, 1e-6);           // amplitude
    EXPECT_NEAR(r.state.E.squaredNorm(), 0.948683, 1e-6);    // power
    EXPECT_NEAR(r.state.E.squaredNorm(), std::pow(0.9, 0.5), 1e-14);
    EXPECT_EQ(r.status, S::success);

    // Behind its previous point the ray takes the path back.
    s.propagate_from(r, V(0, 6, 8));
    EXPECT_NEAR(r.state.phase, 2.0, 1e-13);
    EXPECT_NEAR(r.state.E.squaredNorm(), 1.0, 1e-14);

    // Across the direction (no sense of travel) nothing changes.
    s.propagate_from(r, V(5, 3, 4));
    EXPECT_NEAR(r.state.phase, 2.0, 1e-13);

    // The straight path to a point: one state, an I node, the path added.
    const std::vector<k_Param_RayTrace> path = s.straight_path(r, V(0, 3.6, 4.8));
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].state.type, k_Type_SegKind::I);
    EXPECT_EQ(path[0].state.pos, V(0, 3.6, 4.8));
    EXPECT_NEAR(path[0].state.phase, 2.0 + n, 1e-13);
    EXPECT_EQ(r.state.pos, V(0, 3, 4));
}

TEST(SurfaceMedia, PropagationInAMediumOfIndexN) {
    k_Param_RayTrace r = ray_in("AIR");
    k_SurfRay_Intrf::propagate_medium(r, 4.0, 1.5, 0.0);
    EXPECT_EQ(r.state.phase, 6.0);
    EXPECT_EQ(r.state.E, Eigen::Vector3cd(1, 0, 0));
    EXPECT_EQ(r.status, S::success);

    // A length or index that is not finite is an arithmetic fault, never a
    // success carrying NaN.
    for (double L : {NAN, INFINITY}) {
        k_Param_RayTrace bad = ray_in("AIR");
        k_SurfRay_Intrf::propagate_medium(bad, L, 1.0, -0.1);
        EXPECT_EQ(bad.status, S::arithmetic_fault) << L;
    }
    k_SurfRay_Intrf s;
    k_Param_RayTrace nan_dir = ray_in("AIR", V(0, 0, 1), V(NAN, 0, 0));
    s.propagate_from(nan_dir, V::Zero());
    EXPECT_EQ(nan_dir.status, S::arithmetic_fault);
}

TEST(SurfaceMedia, MovesTakeTheMediaAndRenameThem) {
    k_SurfRay_Intrf a;
    a.set_surface_id({0, 5});
    a.gls2_material.set(0, Model_Medium::make_grin("G", 1.6, V::Zero()));
    a.update_medium(GLS2);
    a.interaction.set(0, 1);
    a.enter_from_gls1.set(0, false);
    ASSERT_EQ(a.medium_name(GLS2, 0), "G_S6_");

    k_SurfRay_Intrf b(std::move(a));
    EXPECT_EQ(b.surf_id, (k_Surf_ID{0, 0}));
    EXPECT_EQ(b.medium_name(GLS2, 0), "G_S1_");
    EXPECT_EQ(b.medium_kind(GLS2, 0), 1u);
    EXPECT_EQ(b.interaction.ref_at(0), 1u);
    EXPECT_FALSE(b.enter_from_gls1.value_at(0));

    k_SurfRay_Intrf c;
    c.set_surface_id({1, 1});
    c = std::move(b);
    EXPECT_EQ(c.surf_id, (k_Surf_ID{1, 1}));
    EXPECT_EQ(c.medium_name(GLS2, 0), "G_N2_");
    EXPECT_EQ(c.interaction.ref_at(0), 1u);
}
