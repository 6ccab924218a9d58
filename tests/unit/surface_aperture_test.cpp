// Surface apertures: the defaults of each kind, containment of every outline,
// bounding boxes and sections, against the geometry of circles, ellipses,
// rectangles and hexagons.
#include <gtest/gtest.h>

// The counting operator new and delete of the header pair malloc with free; g++
// cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cmath>
#include <vector>

#include "allocation_counter.hpp"
#include "seq_list_aside.hpp"
#include "surfaces/surface_aperture.hpp"
#include "test_support.hpp"

namespace {

using A = k_Type_Aperture;
using P = k_Type_Params;
using V = Eigen::Vector3d;

// An aperture wired as a surface wires it: labelled parameters whose every write
// refreshes the cache. Aperture(a) is AUTO of radius a; the longer form one of
// the outlines of the edge cases: mode, sizes, centre, turn, OPEN, MX_APE 10.
struct Aperture {
    explicit Aperture(double aut_ape = 0.0) {
        const char* names[] = {"AUT_APE", "APE", "OPEN", "MX_APE", "SZX", "SZY", "DX", "DY", "ROT"};
        k_Zoom_Interface* members[] = {&a.aut_ape, &a.ape_mode, &a.open, &a.mx_ape, &a.szx,
                                       &a.szy,     &a.dx,       &a.dy,   &a.rot};
        for (int i = 0; i < 9; ++i) members[i]->set_label(std::string(names[i]) + " S 1");
        a.set_informers([this](const std::string&, std::uint64_t) {
            a.update_rotation();
            a.update_geometry();
        });
        if (aut_ape != 0.0) a.aut_ape.set(0, aut_ape);
    }
    Aperture(A m, double szx, double szy, double dx = 0, double dy = 0, double rot = 0, bool open = true,
             double mx = 10)
        : Aperture() {
        mode(m).set(P::MX_APE, mx).set(P::SZX, szx).set(P::SZY, szy).set(P::DX, dx).set(P::DY, dy).set(P::ROT, rot);
        opening(open);
    }
    Aperture& mode(A m) {
        a.ape_mode.set(0, static_cast<unsigned long long>(m));
        a.apply_ape_defaults();
        return *this;
    }
    Aperture& set(P code, double v) {
        a.set_value(code, 0, v);
        return *this;
    }
    Aperture& opening(bool on) {
        a.open.set(0, on);
        return *this;
    }
    bool has(double x, double y) const { return a.contains(V(x, y, 123.0), 0); }
    k_SurfApr_Intrf a;
};

const double corner = 2 / std::sqrt(3.0);  // 1.1547005383792517, the hexagon of apothem 1

}  // namespace

TEST(SurfaceAperture, NewAperture) {
    const k_SurfApr_Intrf a;
    EXPECT_EQ(a.get_semi_aperture(), 0.0);
    EXPECT_EQ(a.aperture_listing(), "");
    const k_Ape_Info i = a.get_ape_info();
    for (double v : {i.aut_ape, i.mx_ape, i.szx, i.szy, i.dx, i.dy, i.rot}) EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(i.open);
    EXPECT_EQ(i.ape, 0);
    EXPECT_EQ(a.rot60.row(1), Eigen::RowVector2d(0.8660254037844386, 0.5));
    // AUTO of radius 0 holds the vertex only.
    EXPECT_TRUE(a.contains(V(0, 0, 5), 0));
    EXPECT_FALSE(a.contains(V(1e-100, 0, 0), 0));
}

TEST(SurfaceAperture, EachKindStartsInsideTheAutomaticCircle) {
    struct Case {
        A mode;
        double szx, szy;
    } cases[] = {
        {A::CIR, 0, 7},                                    // the full disc
        {A::ELL, 7, 7},                                    // the circle as an ellipse
        {A::REC, 4.949747468305833, 4.949747468305833},    // the inscribed square
        {A::HEX, 0, 6.06217782649107},                     // corners on the circle
    };
    for (const Case& c : cases) {
        Aperture ap(7);
        ap.set(P::DX, 1).set(P::ROT, 30);  // given up by the change of kind
        ap.mode(c.mode);
        const k_Ape_Info i = ap.a.get_ape_info();
        EXPECT_EQ(i.szx, c.szx) << static_cast<int>(c.mode);
        EXPECT_EQ(i.szy, c.szy) << static_cast<int>(c.mode);
        EXPECT_EQ(i.mx_ape, 7.0);
        EXPECT_EQ(i.dx, 0.0);
        EXPECT_EQ(i.rot, 0.0);
        EXPECT_TRUE(i.open);
        EXPECT_EQ(i.ape, static_cast<int>(c.mode));
        EXPECT_EQ(ap.a.get_semi_aperture(), 7.0);
        EXPECT_EQ(ap.a.rot_matrix, Eigen::Matrix2d::Identity());
    }
    // The hexagon's corner lies on the circle (up to rounding).
    Aperture hex(7);
    hex.mode(A::HEX);
    EXPECT_NEAR(hex.a.szy.ref_at(0) * 2 / std::sqrt(3.0), 7.0, 1e-14);

    // Back to AUTO: every other setting is gone.
    Aperture back(7);
    back.mode(A::ELL).set(P::DY, 2).opening(false).mode(A::AUTO);
    const k_Ape_Info i = back.a.get_ape_info();
    for (double v : {i.mx_ape, i.szx, i.szy, i.dx, i.dy, i.rot}) EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(i.open);
    EXPECT_EQ(back.a.get_semi_aperture(), 7.0);
    EXPECT_EQ(back.a.aperture_listing(), "");
}

TEST(SurfaceAperture, Containment) {
    struct Case {
        const char* what;
        Aperture ap;
        double x, y;
        bool inside;
    } cases[] = {
        {"AUTO edge, inclusive", Aperture(5), 3, 4, true},
        {"AUTO beyond", Aperture(5), 3, 4.0001, false},
        {"CIR hole", Aperture(A::CIR, 2, 5), 1, 0, false},
        {"CIR ring", Aperture(A::CIR, 2, 5), 3, 0, true},
        {"CIR inner edge", Aperture(A::CIR, 2, 5), 0, -2, true},
        {"CIR beyond", Aperture(A::CIR, 2, 5), 6, 0, false},
        {"CIR obscured hole", Aperture(A::CIR, 2, 5, 0, 0, 0, false), 1, 0, true},
        {"CIR obscured ring", Aperture(A::CIR, 2, 5, 0, 0, 0, false), 3, 0, false},
        {"CIR obscured outside", Aperture(A::CIR, 2, 5, 0, 0, 0, false), 6, 0, true},
        {"CIR beyond MX_APE", Aperture(A::CIR, 2, 5, 0, 0, 0, false), 11, 0, false},
        {"CIR off centre", Aperture(A::CIR, 0, 1, 3, 4), 3.5, 4.5, true},
        {"CIR off centre, vertex", Aperture(A::CIR, 0, 1, 3, 4), 0, 0, false},
        {"ELL turned 90: long axis on y", Aperture(A::ELL, 2, 1, 0, 0, 90), 0, 1.9, true},
        {"ELL turned 90: short axis on x", Aperture(A::ELL, 2, 1, 0, 0, 90), 1.9, 0, false},
        {"ELL edge", Aperture(A::ELL, 2, 1), 2, 0, true},
        {"ELL degenerate", Aperture(A::ELL, 0, 1), 0, 0.5, false},
        {"REC diamond", Aperture(A::REC, 1, 1, 0, 0, 45), 1.4, 0, true},
        {"REC diamond beyond", Aperture(A::REC, 1, 1, 0, 0, 45), 1.42, 0, false},
        {"REC negative sizes act by magnitude", Aperture(A::REC, -1, -2), 0.9, 1.9, true},
        {"REC cut by MX_APE", Aperture(A::REC, 20, 20, 0, 0, 0, true, 10), 9, 9, false},
        {"REC obscuration", Aperture(A::REC, 1, 1, 0, 0, 0, false), 0.5, 0.5, false},
        {"HEX flat edge", Aperture(A::HEX, 0, 1), 0, 1, true},
        {"HEX beyond the flat edge", Aperture(A::HEX, 0, 1), 0, 1.01, false},
        {"HEX near the corner", Aperture(A::HEX, 0, 1), 1.15, 0, true},
        {"HEX beyond the corner", Aperture(A::HEX, 0, 1), 1.16, 0, false},
        {"HEX turned 30: corner on y", Aperture(A::HEX, 0, 1, 0, 0, 30), 0, 1.15, true},
        {"HEX turned 30: flat on x", Aperture(A::HEX, 0, 1, 0, 0, 30), 1.01, 0, false},
        {"HEX negative apothem", Aperture(A::HEX, 0, -1), 0, 0, false},
        {"HEX negative apothem, obscuring", Aperture(A::HEX, 0, -1, 0, 0, 0, false), 0, 0, true},
        {"HEX negative apothem, obscuring, edge of MX_APE", Aperture(A::HEX, 0, -1, 0, 0, 0, false), 6, 8, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.ap.has(c.x, c.y), c.inside) << c.what;

    // AUTO consults neither OPEN nor MX_APE.
    Aperture automatic(5);
    automatic.opening(false).set(P::MX_APE, 1);
    EXPECT_TRUE(automatic.has(3, 4));
    // An automatic circle that does not clip (any surface but the stop)
    // passes every point but NaN, its radius kept; it clips again when turned
    // back on, as a change of AUT_APE keeps the setting.
    automatic.a.set_auto_clipping(false);
    for (const double r : {5.1, 1e150, double(INFINITY)}) EXPECT_TRUE(automatic.has(r, -r)) << r;
    EXPECT_FALSE(automatic.has(NAN, 0));
    automatic.a.aut_ape.set(0, 2);
    EXPECT_TRUE(automatic.has(3, 4));
    EXPECT_EQ(automatic.a.get_semi_aperture(), 2.0);
    automatic.a.set_auto_clipping(true);
    EXPECT_FALSE(automatic.has(3, 4));
    EXPECT_TRUE(automatic.has(0, 2));

    // The corner itself, and no point that is not a number.
    const Aperture hex = Aperture(A::HEX, 0, 1);
    EXPECT_TRUE(hex.has(corner - 1e-15, 0));
    EXPECT_FALSE(hex.has(corner + 1e-12, 0));
    for (const Aperture* ap : {&cases[0].ap, &cases[6].ap, &cases[12].ap, &cases[20].ap, &cases[28].ap})
        EXPECT_FALSE(ap->has(NAN, 0));

    // The test allocates nothing.
    const Allocation_Count count;
    int n = 0;
    for (const Case& c : cases) n += c.ap.has(c.x, c.y);
    EXPECT_EQ(count.made(), 0u);
    EXPECT_GT(n, 0);
}

TEST(SurfaceAperture, AutomaticCirclePerZoomPosition) {
    // Each zoom position clips at a radius of its own once radii are given
    // (a stop that sees another beam at each position); an infinite radius
    // clips nothing there, and the positions beyond the radii given, like
    // every position before, clip at AUT_APE. Only the automatic circle
    // reads them.
    Aperture ap(5);
    EXPECT_FALSE(ap.a.set_clip_radii({}));
    EXPECT_TRUE(ap.a.set_clip_radii({2.5, double(INFINITY), 5}));
    EXPECT_FALSE(ap.a.set_clip_radii({2.5, double(INFINITY), 5}));
    const auto at = [&](double x, double y, std::uint64_t z) { return ap.a.contains(V(x, y, 0), z); };
    EXPECT_TRUE(at(0, 2.5, 0));
    EXPECT_FALSE(at(0, 2.6, 0));
    EXPECT_TRUE(at(1e150, 0, 1));
    EXPECT_FALSE(at(NAN, 0, 1));
    EXPECT_TRUE(at(3, 4, 2));
    EXPECT_FALSE(at(3, 4.01, 2));
    EXPECT_TRUE(at(3, 4, 3));
    EXPECT_FALSE(at(3, 4.01, k_max_zoom_index));
    // AUT_APE moves the positions that follow it, not those of their own.
    ap.a.aut_ape.set(0, 1);
    EXPECT_TRUE(at(0, 2.5, 0));
    EXPECT_FALSE(at(0, 1.1, 3));
    // Off, no position clips; on again, each as before.
    ap.a.set_auto_clipping(false);
    for (std::uint64_t z = 0; z < k_max_zoom_positions; ++z) EXPECT_TRUE(at(100, 0, z)) << z;
    ap.a.set_auto_clipping(true);
    EXPECT_FALSE(at(0, 2.6, 0));
    EXPECT_TRUE(at(100, 0, 1));
    // Another kind of aperture tests its own outline at every position.
    ap.mode(A::CIR);
    EXPECT_TRUE(at(0, 0.9, 1));
    EXPECT_FALSE(at(0, 1.1, 1));
}

TEST(SurfaceAperture, TurnAndBoundingBoxes) {
    const Aperture quarter = Aperture(A::ELL, 2, 1, 0, 0, 90);
    EXPECT_EQ(quarter.a.rot_matrix(0, 0), 6.123233995736766e-17);
    EXPECT_EQ(quarter.a.rot_matrix(0, 1), 1.0);
    EXPECT_EQ(quarter.a.rot_matrix(1, 0), -1.0);

    const double r2 = 1.414213562373095;
    struct Case {
        const char* what;
        Aperture ap;
        Eigen::Vector2d lo, hi;
    } cases[] = {
        {"AUTO", Aperture(-3), {-3, -3}, {3, 3}},
        {"REC diamond", Aperture(A::REC, 1, 1, 0, 0, 45), {-r2, -r2}, {r2, r2}},
        {"ELL turned 90", Aperture(A::ELL, 2, 1, 0, 0, 90), {-1, -2}, {1, 2}},
        {"ELL off centre", Aperture(A::ELL, 2, 1, 2, 0), {0, -1}, {4, 1}},
        {"ELL cut by MX_APE", Aperture(A::ELL, 2, 1, 9, 0), {7, -1}, {10, 1}},
        {"CIR outer circle", Aperture(A::CIR, 1, 3, 1, 1), {-2, -2}, {4, 4}},
        {"HEX circumscribed circle", Aperture(A::HEX, 0, 1, 0, 0, 30), {-corner, -corner}, {corner, corner}},
        {"obscuration: the MX_APE square", Aperture(A::REC, 1, 1, 0, 0, 0, false, -6), {-6, -6}, {6, 6}},
        {"outside the MX_APE square: crossed", Aperture(A::CIR, 0, 1, 20, 0), {19, -1}, {10, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_LE((c.ap.a.bounding_box.col(0) - c.lo).norm(), 1e-15) << c.what << "\n" << c.ap.a.bounding_box;
        EXPECT_LE((c.ap.a.bounding_box.col(1) - c.hi).norm(), 1e-15) << c.what << "\n" << c.ap.a.bounding_box;
    }
}

TEST(SurfaceAperture, Sections) {
    using L = std::vector<double>;
    struct Case {
        const char* what;
        Aperture ap;
        bool along_y;
        L section;
        double half_width;
    } cases[] = {
        {"CIR ring", Aperture(A::CIR, 2, 5), false, {-5, -2, 2, 5}, 5},
        {"CIR obscured ring", Aperture(A::CIR, 2, 5, 0, 0, 0, false), false, {-10, -5, -2, 2, 5, 10}, 10},
        {"CIR obscuration over the whole chord", Aperture(A::CIR, 12, 15, 0, 0, 0, false), false, {-10, 10}, 10},
        {"CIR obscuration over the left end", Aperture(A::CIR, 1, 3, -10, 0, 0, false), false, {-10, -9, -7, 10},
         10},
        {"ELL missed", Aperture(A::ELL, 1, 1, 0, 5), false, {}, 0},
        {"ELL missed, obscuring", Aperture(A::ELL, 1, 1, 0, 5, 0, false), false, {-10, 10}, 10},
        {"ELL turned 90 along y", Aperture(A::ELL, 2, 1, 0, 0, 90), true, {-2, 2}, 2},
        {"ELL off centre, obscuring", Aperture(A::ELL, 2, 1, 3, 0, 0, false), false, {-10, 1, 5, 10}, 10},
        {"REC diamond", Aperture(A::REC, 1, 1, 0, 0, 45), false, {-1.4142135623730951, 1.4142135623730951},
         1.4142135623730951},
        {"REC off centre along y", Aperture(A::REC, 1, 2, 0, 3), true, {1, 5}, 5},
        {"HEX to the corners", Aperture(A::HEX, 0, 1), false, {-corner, corner}, corner},
        {"HEX to the flat edges", Aperture(A::HEX, 0, 1), true, {-1, 1}, 1},
        {"HEX obscuring", Aperture(A::HEX, 0, 1, 0, 0, 0, false), true, {-10, -1, 1, 10}, 10},
        {"MX_APE 0: CIR", Aperture(A::CIR, 0, 3, 0, 0, 0, true, 0), false, {}, 0},
        {"MX_APE 0: ELL", Aperture(A::ELL, 2, 3, 0, 0, 0, true, 0), false, {}, 0},
        {"MX_APE 0: REC", Aperture(A::REC, 2, 3, 0, 0, 0, true, 0), false, {}, 0},
        {"MX_APE 0: HEX", Aperture(A::HEX, 0, 3, 0, 0, 0, true, 0), false, {}, 0},
        {"AUTO", Aperture(4), true, {-4, 4}, 4},
        {"AUTO of radius 0", Aperture(0), false, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        const L s = c.ap.a.section_extent(c.along_y);
        ASSERT_EQ(s.size(), c.section.size()) << c.what;
        for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i], c.section[i], 1e-14) << c.what << " " << i;
        EXPECT_NEAR(c.ap.a.section_half_width(c.along_y), c.half_width, 1e-14) << c.what;
    }
}

TEST(SurfaceAperture, IntervalGeometry) {
    using namespace Aperture_Geometry;
    using E = Eigen::Vector2d;
    using L = std::vector<double>;
    // Chords of a line through (1, 1) along x.
    EXPECT_LE((ellipse_chord(E(1, 1), E(1, 0), 2, 2) - E(-1 - std::sqrt(3.0), -1 + std::sqrt(3.0))).norm(), 1e-15);
    EXPECT_EQ(ellipse_chord(E(1, 1), E(1, 0), 2, 1e-14), E(0, 0));
    EXPECT_EQ(box_chord(E(1, 1), E(1, 0), 2, 2), E(-3, 1));
    EXPECT_EQ(box_chord(E(1, 3), E(1, 0), 2, 2), E(0, 0));    // parallel, outside
    EXPECT_EQ(box_chord(E(5, 0), E(1, 1), 1, 1), E(0, 0));    // crosses beside the box
    // Differences of intervals given in any order.
    EXPECT_EQ(interval_difference(E(4, 0), E(5, 6)), (L{0, 4}));      // apart
    EXPECT_EQ(interval_difference(E(0, 4), E(4, 6)), (L{0, 4}));      // touching
    EXPECT_EQ(interval_difference(E(1, 2), E(3, 0)), L{});            // inside
    EXPECT_EQ(interval_difference(E(0, 10), E(2, 3)), (L{0, 2, 3, 10}));
    EXPECT_EQ(interval_difference(E(0, 10), E(-1, 3)), (L{3, 10}));
    EXPECT_EQ(interval_difference(E(0, 10), E(8, 12)), (L{0, 8}));
    // Clipping drops degenerate intervals and what lies outside.
    EXPECT_EQ(interval_clip({-5, -2, 1, 1, 3, 20, 30, 40}, -4, 10), (L{-4, -2, 3, 10}));
    EXPECT_EQ(interval_clip({-5, 5}, 2, 2), L{});
}

TEST(SurfaceAperture, ForwardingByCode) {
    const Seq_List_Aside aside;  // the labels registered below are those of the system's S 1
    Aperture ap(5);
    ap.mode(A::REC);
    const P sizes[] = {P::MX_APE, P::DX, P::DY, P::SZX, P::SZY, P::ROT};
    for (int i = 0; i < 6; ++i) ap.a.set_value(sizes[i], 0, 1.5 + i);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ap.a.get_value(sizes[i], 0), 1.5 + i);
    EXPECT_EQ(ap.a.centre, Eigen::Vector2d(2.5, 3.5));
    EXPECT_EQ(ap.a.szy_sq, 5.5 * 5.5);
    // AUT_APE and OPEN are read through their members; other codes are neutral.
    for (P c : {P::AUT_APE, P::OPEN, P::APE, P::THI}) EXPECT_EQ(ap.a.get_value(c, 0), 0.0);
    ap.a.set_value(P::THI, 0, 9);
    ap.a.set_value(P::AUT_APE, 0, 9);
    EXPECT_EQ(ap.a.aut_ape.ref_at(0), 5.0);

    // SZX follows another parameter; the cache follows the reaction.
    ap.a.szx.register_id();
    ap.a.rot.register_id();
    k_Reactor<double> source(0.0);
    source.set_label("SRC S 9");
    source.register_id();
    ap.a.szx.setup_reaction(k_Reaction{"SRC S 9", 0, 0, 2.0, 1.0});
    EXPECT_TRUE(ap.a.szx.is_reacting(0));
    source.set(0, 3.0);
    EXPECT_EQ(ap.a.szx.ref_at(0), 7.0);
    EXPECT_EQ(ap.a.szx_sq, 49.0);
    EXPECT_NE(message_of([&] { ap.a.set_value(P::SZX, 0, 1.0); }).find("parameter is reacting!"), std::string::npos);

    // A change of kind drops the reaction.
    ap.mode(A::ELL);
    EXPECT_FALSE(ap.a.szx.is_reacting(0));
    ap.a.rot.setup_reaction(k_Reaction{"SRC S 9", 0, 0, 10.0, 0.0});
    EXPECT_EQ(ap.a.rot.ref_at(0), 30.0);
    ap.a.szx.unregister_id();
    ap.a.rot.unregister_id();
}

TEST(SurfaceAperture, Listing) {
    Aperture ap(5);
    ap.mode(A::CIR).opening(true);
    EXPECT_EQ(ap.a.aperture_listing(),
              "APE MODE: CIR\n"
              "\t      MX_APE         SZX         SZY          DX          DY         ROT        OPEN    AUT_APE\n"
              "\t           5           0           5           0           0           0           1           5");
    ap.opening(false).set(P::ROT, 12.5);
    EXPECT_EQ(ap.a.aperture_listing().substr(ap.a.aperture_listing().size() - 36), "        12.5           0           5");
}
