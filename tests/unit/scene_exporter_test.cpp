// The lens scene: surface sections and lathes against the sag of a sphere, the
// object surface left out for a distant object, axis marks along each
// surface's own axes, ray lines through the traced points.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/scene_exporter.hpp"
#include "first_order/ref_rays.hpp"
#include "ray_records/ray.hpp"
#include "rays/ray_list.hpp"
#include "surfaces/toric.hpp"
#include "system/field_list.hpp"
#include "trace_fixture.hpp"

namespace {

using V = Eigen::Vector3d;

class SceneExporter : public TraceFixture {
public:
    ~SceneExporter() override {
        g_ref_rays.live = false;
        g_user_rays.reset_user_rays();
        g_fields.reset();
    }
    // Object 10 before a sphere of radius 100 (semi-aperture 5), image 10 behind.
    static void sphere_scene() {
        build_lens({{0.0, 10.0}, {0.01, 10.0}, {0.0, 0.0}}, 1);
        // The reference rays of this system (a near object), then left alone.
        g_ref_rays.update_all();
        g_ref_rays.live = false;
        g_seq_surf_list.set_auto_aperture(1, 5.0);
    }
};

// Lathe profile: radii i h / 20 = i / 4 and the sag R - sqrt(R^2 - r^2), last
// 100 - sqrt(9975); the YZ curve is the same sag through the whole width.
TEST_F(SceneExporter, SphereProfilesFollowTheSag) {
    sphere_scene();
    k_Exporter E;
    EXPECT_TRUE(E.get_lathes().empty());  // YZ: no lathes
    E.set_section(k_Type_Symmetry::ROT);
    EXPECT_EQ(E.section, 0);
    const auto lathes = E.get_lathes();
    const Export_Helpers::Params_Lathe* L = nullptr;
    for (const auto& l : lathes)
        if (l.ape_info.aut_ape == 5.0) L = &l;
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(L->points.size(), 21u);
    for (std::size_t i = 0; i < 21; ++i) {
        const double r = i / 4.0;
        EXPECT_NEAR(L->points[i].x(), r, 1e-12);
        EXPECT_NEAR(L->points[i].y(), 100.0 - std::sqrt(1e4 - r * r), 1e-10);
    }
    EXPECT_NEAR(L->points[20].y(), 0.1250782228, 1e-10);
    EXPECT_TRUE(L->position.isZero(1e-12));  // the sphere is the drawing frame
    EXPECT_TRUE(E.get_yz_lathes().empty());

    E.set_section(k_Type_Symmetry::YZ);
    bool found = false;
    for (const auto& c : E.get_curves()) {
        if (std::abs(c.points.front().y() + 5.0) > 1e-9) continue;
        found = true;
        EXPECT_NEAR(c.points.back().y(), 5.0, 1e-9);
        EXPECT_EQ(c.color, (Export_Helpers::Color{255, 255, 255}));
        for (const V& p : c.points) {
            EXPECT_EQ(p.x(), 0.0);
            EXPECT_NEAR(p.z(), 100.0 - std::sqrt(1e4 - p.y() * p.y()), 1e-10);
        }
    }
    EXPECT_TRUE(found);
}

// Marks of length 0.25 from each vertex along its local x (red) and y (green,
// labelled 1-based); a tilted surface's marks turn with it.
TEST_F(SceneExporter, AxisMarksFollowEachSurfacesAxes) {
    sphere_scene();
    set(2, P::REPOS, std::string("BASIC"));
    set(2, P::ALPHA, 30.0);
    k_Exporter E;
    const auto marks = E.get_axis_marks();
    ASSERT_EQ(marks.size(), 6u);  // object, sphere, image
    EXPECT_EQ(marks[3].id, "S 2");
    EXPECT_EQ(marks[2].id, "");
    EXPECT_EQ(marks[2].color, (Export_Helpers::Color{255, 0, 0}));
    EXPECT_EQ(marks[3].color, (Export_Helpers::Color{0, 255, 0}));
    EXPECT_TRUE((marks[2].points[1] - V(0.25, 0, 0)).isZero(1e-12));
    EXPECT_TRUE((marks[3].points[1] - V(0, 0.25, 0)).isZero(1e-12));
    EXPECT_TRUE((marks[0].points[0] - V(0, 0, -10)).isZero(1e-12));
    // The image plane 10 behind, tilted 30 degrees about its x axis.
    const V o = marks[4].points[0], y = marks[5].points[1] - o;
    EXPECT_TRUE((o - V(0, 0, 10)).isZero(1e-12));
    EXPECT_TRUE((marks[4].points[1] - o - V(0.25, 0, 0)).isZero(1e-12));
    EXPECT_NEAR(y.norm(), 0.25, 1e-12);
    EXPECT_NEAR(std::abs(y.y()), 0.25 * std::cos(M_PI / 6), 1e-12);
    EXPECT_NEAR(std::abs(y.z()), 0.25 * std::sin(M_PI / 6), 1e-12);
    EXPECT_EQ(y.x(), 0.0);
}

// An object at infinity: no marks, curve or lathe for it, and ray lines begin
// at the first lens surface.
TEST_F(SceneExporter, AnObjectAtInfinityIsNotDrawn) {
    build_lens({{0.0, 1e10}, {0.01, 10.0, "N150"}, {0.0, 100.0}, {0.0, 0.0}}, 1);
    g_ref_rays.update_all();
    ASSERT_TRUE(g_ref_rays.get_zoom_flag(0)) << g_ref_rays.status_text();
    k_Exporter E;
    const auto marks = E.get_axis_marks();
    ASSERT_EQ(marks.size(), 6u);
    EXPECT_EQ(marks[1].id, "S 2");
    E.update_zoom();  // removes nothing more
    EXPECT_EQ(E.get_axis_marks().size(), 6u);
    const auto rays = E.get_reference_ray_lines();
    ASSERT_EQ(rays.size(), 3u);  // CH, YP, YM
    for (const auto& r : rays) {
        EXPECT_NEAR(r.points.front().z(), 0.0, 2e-3);  // on the first surface, not far away
        EXPECT_EQ(r.points.size(), 3u);                 // first, second and image surface
        EXPECT_EQ(r.color, (Export_Helpers::Color{255, 60, 60}));
    }
    // The marginal ray YP enters parallel at the pupil radius.
    EXPECT_NEAR(std::abs(rays[1].points.front().y()), 0.5, 1e-6);

    E.set_fan_density(2);
    EXPECT_EQ(E.get_reference_ray_lines().size(), 3u + 4u);
    E.set_section(k_Type_Symmetry::NONE);
    EXPECT_EQ(E.get_reference_ray_lines().size(), 5u + 8u);
}

}  // namespace

namespace {

// A departure within 0.001 of the arrival before it adds no vertex, one
// farther away does; a far object's first segment from the object surface is
// left out.
TEST_F(SceneExporter, RayLinesJoinSegmentsAndSkipAFarObject) {
    k_Exporter E;
    E.frame_origin = V(0, 0, -1);
    E.frame_rotation = Eigen::Matrix3d::Identity();
    k_Ray ray{k_Param_RayTrace{}};
    ray.segments.resize(2);
    ray.segments[0].before.pos = V(0, 0, 0);
    ray.segments[0].before.sur = {0, 0};
    ray.segments[0].after.pos = V(0, 0, 1);
    ray.segments[1].after.pos = V(0, 0, 2);
    ray.segments[1].before.sur = {0, 1};
    struct Case {
        double gap;
        bool far;
        std::vector<V> points;
    };
    const Case cases[] = {
        {0.0005, false, {V(0, 0, 1), V(0, 0, 2), V(0, 0, 3)}},
        {0.002, false, {V(0, 0, 1), V(0, 0, 2), V(0, 0.002, 2), V(0, 0, 3)}},
        {0.002, true, {V(0, 0.002, 2), V(0, 0, 3)}},
    };
    for (const Case& c : cases) {
        ray.segments[1].before.pos = V(0, c.gap, 1);
        E.far_object = c.far;
        k_Exporter::Lines out;
        E.add_ray_line(out, &ray, 13);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].color, (Export_Helpers::Color{255, 255, 30}));  // 13 mod 11
        ASSERT_EQ(out[0].points.size(), c.points.size()) << c.gap << c.far;
        for (std::size_t i = 0; i < c.points.size(); ++i) EXPECT_TRUE((out[0].points[i] - c.points[i]).isZero(1e-12));
    }
    k_Exporter::Lines out;
    E.add_ray_line(out, nullptr, 0);
    ray.segments.clear();
    E.add_ray_line(out, &ray, 0);
    EXPECT_TRUE(out.empty());
}

// 130 user rays: the first 125 are drawn, coloured by wavelength 0.
TEST_F(SceneExporter, AtMost125UserRaysAreDrawn) {
    sphere_scene();
    g_user_rays.reset_user_rays();  // shaped to the system
    for (int i = 0; i < 130; ++i) g_user_rays.add_user_ray(start_at(0, V(0, 0.01 * i, 0), V(0, 0, 1)), 0);
    k_Exporter E;
    const auto lines = E.get_user_ray_lines();
    ASSERT_EQ(lines.size(), 125u);
    EXPECT_EQ(lines[0].color, (Export_Helpers::Color{255, 60, 60}));
    // Ray i runs parallel to the axis at height 0.01 i, from the object (z -10).
    EXPECT_TRUE((lines[124].points.front() - V(0, 1.24, -10)).isZero(1e-9));
    EXPECT_NEAR(lines[124].points.back().y(), 1.24, 1e-9);
}

// A toric surface's yz-lathe ends in its X radius, 0 for a flat x section.
TEST_F(SceneExporter, ToricLathesEndInTheXRadius) {
    sphere_scene();
    insert<k_Toric>(2);
    g_seq_surf_list.set_auto_aperture(2, 5.0);
    k_Exporter E;
    E.set_section(k_Type_Symmetry::NONE);
    for (const double cx : {0.0, 0.02}) {
        set(2, P::CUX, cx);
        const auto yz = E.get_yz_lathes();
        ASSERT_EQ(yz.size(), 1u);
        ASSERT_EQ(yz[0].points.size(), 22u);
        EXPECT_EQ(yz[0].points.back(), Eigen::Vector2d(cx == 0.0 ? 0.0 : 50.0, 0.0));
    }
    // The toric (10 behind the sphere) has no lathe of revolution.
    for (const auto& l : E.get_lathes()) EXPECT_FALSE(l.ape_info.aut_ape == 5.0 && std::abs(l.position.z() - 10) < 1e-9);
}

}  // namespace
