// The plain-surface table: which surfaces are plain, and what the table holds
// of each active surface per zoom position.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rays/plain_path.hpp"
#include "surfaces/conic.hpp"
#include "system/wavelength_list.hpp"
#include "trace_fixture.hpp"

namespace {

class PlainPath : public TraceFixture {
public:
    // A singlet of N150 between object and image: surfaces 1 and 2 refract.
    static void lens() {
        build_lens({{0.0, 10.0}, {0.02, 5.0, "N150"}, {-0.01, 10.0}, {0.0, 0.0}});
        open_apertures();
    }
    static k_Plain_Path table() {
        k_Plain_Path t;
        t.build(g_seq_surf_list.active_surfaces());
        return t;
    }
};

// One change to surface 1 each: whether it stays plain, and whether surface 2
// does (a tilt turns every later frame; the medium behind surface 1 is the one
// before surface 2).
TEST_F(PlainPath, EveryFeatureBeyondRefractionMakesASurfaceGeneral) {
    add_radial_grin(0.01);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool plain;
        bool next_plain;
    };
    const std::vector<Case> cases = {
        {"untouched", [] {}, true, true},
        {"decentred, not tilted", [] { set(1, P::REPOS, std::string("BASIC")), set(1, P::Y, 0.5); }, true, true},
        {"tilted", [] { set(1, P::REPOS, std::string("BASIC")), set(1, P::ALPHA, 2.0); }, false, false},
        {"mirror", [] { set(1, P::RFR, std::string("REFLECT")); }, false, true},
        {"Jones matrix", [] { set(1, P::USE_JM, true); }, false, true},
        {"grating", [] { set(1, P::DOE, std::string("LINEAR")); }, false, true},
        {"gradient index", [] { set(1, P::GLS2, std::string("GRAD")); }, false, false},
        {"conic shape", [] { g_seq_surf_list.del_denizen(1), insert<k_Conic>(1), set(1, P::CUY, 0.02); }, false,
         true},
    };
    for (const Case& c : cases) {
        fresh_system();
        lens();
        c.change();
        open_apertures();
        const k_Plain_Path t = table();
        ASSERT_EQ(t.size(0), 4u) << c.what;
        EXPECT_EQ(t.at(0, 1).plain, c.plain) << c.what;
        EXPECT_EQ(t.at(0, 2).plain, c.next_plain) << c.what;
        EXPECT_EQ(k_Plain_Path::is_plain(seq(1), 0, system_wavelengths().size()), c.plain) << c.what;
    }
}

// The entries of the singlet: frame origins at the vertices, curvature and
// radius, the media, the indices of the glass at every wavelength and their
// reciprocals.
TEST_F(PlainPath, EntriesHoldTheFrameTheShapeAndTheIndices) {
    lens();
    const k_Plain_Path t = table();
    ASSERT_EQ(t.zooms(), 1u);
    ASSERT_EQ(t.wavelengths(), system_wavelengths().size());
    const k_Plain_Surface& s1 = t.at(0, 1);
    const k_Plain_Surface& s2 = t.at(0, 2);
    EXPECT_EQ(s1.surface, &seq(1));
    // Global positions start at the first surface after the object.
    EXPECT_EQ(s1.position, V(0, 0, 0.0));
    EXPECT_EQ(s2.position, V(0, 0, 5.0));
    EXPECT_DOUBLE_EQ(s1.curvature, 0.02);
    EXPECT_DOUBLE_EQ(s1.radius, 50.0);
    EXPECT_DOUBLE_EQ(s2.radius, -100.0);
    EXPECT_FALSE(s1.plane);
    EXPECT_TRUE(t.at(0, 3).plane);
    EXPECT_EQ(s1.id, (k_Surf_ID{0, 1}));
    EXPECT_TRUE(s1.name(true) == std::string_view("AIR"));
    EXPECT_TRUE(s1.name(false) == std::string_view("N150"));
    // A ray in the glass is on the GLS2 side of the first face and on the GLS1
    // side (the side sequential light arrives from) of the second.
    EXPECT_FALSE(s1.side_of(s1.name(false)));
    EXPECT_TRUE(s1.side_of(s1.name(true)));
    EXPECT_TRUE(s2.side_of(s1.name(false)));
    EXPECT_FALSE(s2.side_of(s1.name(true)));
    const double air = seq(0).get_medium_index(false, 0, 0).real();
    for (std::uint64_t w = 0; w < t.wavelengths(); ++w) {
        // The model glass has index 1.5 relative to the air at every wavelength.
        EXPECT_NEAR(t.index(s1, w, false), 1.5 * air, 1e-12) << w;
        EXPECT_EQ(t.index(s1, w, true), seq(1).get_medium_index(true, w, 0).real());
        EXPECT_EQ(t.index(s2, w, true), t.index(s1, w, false));
        EXPECT_DOUBLE_EQ(t.inverse_index(s1, w, false) * t.index(s1, w, false), 1.0);
    }
}

// Per zoom position: the active surfaces only (an ignored one is left out), the
// curvature of each position, and only the positions asked for.
TEST_F(PlainPath, ZoomPositionsHoldTheirOwnActiveSurfaces) {
    lens();
    zooms(2);
    g_seq_surf_list.zoom_param(1, P::CUY);
    set(1, P::CUY, 0.03, 1);
    g_seq_surf_list.zoom_param(2, P::IGNR);
    set(2, P::IGNR, true, 2);
    const k_Plain_Path t = table();
    ASSERT_EQ(t.zooms(), 3u);
    EXPECT_EQ(t.size(0), 4u);
    EXPECT_EQ(t.size(1), 4u);
    EXPECT_EQ(t.size(2), 3u);
    EXPECT_DOUBLE_EQ(t.at(0, 1).curvature, 0.02);
    EXPECT_DOUBLE_EQ(t.at(1, 1).curvature, 0.03);
    EXPECT_EQ(t.at(2, 2).surface, &seq(3));
    EXPECT_EQ(t.size(3), 0u);  // no such position

    k_Plain_Path some;
    const std::vector<bool> wanted = {false, true};
    some.build(g_seq_surf_list.active_surfaces(), &wanted);
    EXPECT_EQ(some.size(0), 0u);
    EXPECT_EQ(some.size(1), 4u);
    EXPECT_EQ(some.size(2), 0u);
    EXPECT_DOUBLE_EQ(some.at(1, 1).curvature, 0.03);
}

// The tracer builds the table with every trace, of the rays' zoom positions;
// without the fused step and the batch it builds none.
TEST_F(PlainPath, TracerBuildsTheTableOfItsRays) {
    lens();
    zooms(1);
    k_Ray ray(start_at(0, V::Zero(), V(0, 0.01, 1)));
    ray.start.zoom = 1;
    ray.reset();
    std::vector<k_Ray*> rays{&ray};
    k_Tracer tracer;
    tracer.trace_rays(rays, true);
    EXPECT_EQ(tracer.plain_path().size(0), 0u);
    EXPECT_EQ(tracer.plain_path().size(1), 4u);
    tracer.fused = false;
    tracer.batch = false;
    tracer.trace_rays(rays, true);
    EXPECT_EQ(tracer.plain_path().zooms(), 0u);
}

}  // namespace
