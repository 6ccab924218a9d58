// The ideal surface: its parameters and conjugates, imaging of object points
// onto their thin-lens images with equal optical path on every ray, parallel
// light into the focal plane and out of it, the statuses, the mapping run
// backwards, the per-ray computation against the construction with a probe
// sphere per ray, reflection, scaling and no allocation per ray.
#include <gtest/gtest.h>

// The counting operator new and delete of the header pair malloc with free; g++
// cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cmath>
#include <vector>

#include "allocation_counter.hpp"
#include "core/denizen_escort.hpp"
#include "materials/glasses_in_use.hpp"
#include "model_medium.hpp"
#include "shape_fixture.hpp"
#include "surfaces/ideal.hpp"

using namespace shape_test;

namespace {

// The ray at the point where the line from o along d meets the plane z = 0,
// with the optical path n |P - o| it travelled from o in the medium named.
k_Param_RayTrace from_point(const V& o, const V& d, double n, const char* medium) {
    const V u = d.normalized();
    const double t = -o.z() / u.z();
    k_Param_RayTrace r = ray_at(o + t * u, u);
    r.state.phase = n * t;
    r.state.medium = k_Medium_Name(medium);
    return r;
}

// The ideal surface built step by step, as an independent check: a sphere
// built, labelled and set per ray for each reference sphere, intersected as a
// surface of the ideal surface's frame.
k_Param_RayTrace literal_transmit(const k_Ideal& s, const k_Param_RayTrace& in) {
    k_Param_RayTrace out = in;
    if (std::abs(s.focal_length(in.zoom)) < s.efl_min) {
        out.status = S::arithmetic_fault;
        return out;
    }
    const auto [a, b] = s.reduced_conjugates(out);
    if (static_cast<int>(out.status) >= 7) return out;
    const k_Ideal_Reference G = s.reference_geometry(in, a, b);
    auto probe = std::make_shared<k_Sphere>();
    const k_DenizenEscort id(s.get_label());
    probe->set_label(id.get_item_id() + " " + std::to_string(id.get_position() + 101));
    auto fail = [&] {
        out.status = S::arithmetic_fault;
        return out;
    };
    probe->set_value(P::CUY, 0, G.curvature1);
    probe->set_frame(V::Zero(), rotation_onto_z(G.axis1), 0);
    k_Param_RayTrace r = in;
    if (r.state.dir.z() < 0) r.state.dir = -r.state.dir;
    V P1, P2, P3;
    if (static_cast<int>(probe->intersect(r, P1)) >= 7) return fail();
    r.state.pos = P1;
    r.state.dir = V(0, 0, 1);
    probe->set_value(P::CUY, 0, G.curvature2);
    probe->set_frame(V::Zero(), rotation_onto_z(G.axis2), 0);
    if (static_cast<int>(probe->intersect(r, P2)) >= 7) return fail();
    r.state.pos = P2;
    const V u = G.image_point.norm() < 9999999999999.0 ? V((G.image_point - P2).normalized()) : G.axis2;
    r.state.dir = u;
    out.state.dir = in.state.dir.z() * u.z() < 0 ? V(-u) : u;
    if (r.state.dir.z() < 0) r.state.dir = -r.state.dir;
    if (static_cast<int>(s.intersect_shape(r, P3)) >= 7) return fail();
    out.state.pos = P3;
    s.redirect(in, out, P1, P2);
    return out;
}

}  // namespace

class IdealSurface : public ShapeLists {
public:
    // The index of the system's air at the primary wavelength: EFL is the
    // focal length in that air, so a medium of absolute index n acts with n / air.
    static double air() { return air_index(0, 0); }
    // An ideal surface of focal length f and magnification m between media of
    // index n1 (GLS1, "M1") and n2 (GLS2, "M2"), with an aperture of 20.
    std::shared_ptr<k_Ideal> ideal(double f, double m, double n1 = 1.0, double n2 = 1.0) {
        const auto s = add_shape<k_Ideal>();
        const std::uint64_t pos = surfaces.size() - 1;
        set(pos, P::EFL, f);
        set(pos, P::MAG, m);
        s->gls1_material.set(0, Model_Medium::make("M1", n1));
        s->gls2_material.set(0, Model_Medium::make("M2", n2));
        s->aut_ape.set(0, 20.0);
        return s;
    }
    // Rays from the object point o to a grid of points of the plane: each must
    // leave towards the image point i (behind the lens when i.z > 0), with one
    // optical path from o to i for all. Returns that path.
    static double images(const k_Ideal& s, const V& o, const V& i, double n1, double n2, const char* in_medium = "M1") {
        std::vector<double> paths;
        for (double x = -8; x <= 8; x += 4) {
            for (double y = -8; y <= 8; y += 4) {
                const k_Param_RayTrace in = from_point(o, V(x, y, 0) - o, n1, in_medium);
                const k_Param_RayTrace out = s.transmit(in);
                EXPECT_EQ(out.status, S::success);
                const V to_image = i - out.state.pos;
                const double along = to_image.dot(out.state.dir);
                EXPECT_LT((to_image - along * out.state.dir).norm(), 1e-10 * (1 + to_image.norm()))
                    << x << " " << y;
                paths.push_back(out.state.phase + n2 * along);
            }
        }
        for (const double p : paths) EXPECT_NEAR(p, paths.front(), 1e-10 * std::abs(paths.front()));
        return paths.front();
    }
};

TEST_F(IdealSurface, ParametersAndConjugates) {
    const auto s = add_shape<k_Ideal>();
    EXPECT_EQ(s->surf_type, 8);
    EXPECT_EQ(s->kind_name(), "IDEAL");
    EXPECT_EQ(s->get_N(), 84u);
    EXPECT_EQ(s->prm_index(P::EFL), 82u);
    EXPECT_EQ(s->prm_index(P::MAG), 83u);
    EXPECT_EQ(s->prm_index(P::IGNR), 84u);
    EXPECT_EQ(number(0, P::EFL), 1.0);
    EXPECT_EQ(number(0, P::MAG), 0.0);
    EXPECT_EQ(s->object_distance.value_at(0), -1e13);
    EXPECT_EQ(s->image_distance.value_at(0), 1.0);
    const std::vector<P> active = s->get_active_params();
    const auto ignr = std::find(active.begin(), active.end(), P::IGNR);
    ASSERT_GE(ignr - active.begin(), 2);
    EXPECT_EQ(*(ignr - 2), P::MAG);
    EXPECT_EQ(*(ignr - 1), P::EFL);

    struct Case {
        double f, m, s, s_image;
    };
    const Case cases[] = {{50, 0, -1e13, 50},          {50, 1e-7, 1e13, 50},       {-50, 0, 1e13, -50},
                          {50, -1, -100, 100},        {50, -0.5, -150, 75},       {50, 1, 0, 0},
                          {50, 2, -25, -50},          {50, 2e6, -50, -1e13},      {50, -1e6, -50, 1e13},
                          {-40, -2e6, 40, -1e13}};
    for (const Case& c : cases) {
        set(0, P::EFL, c.f);
        set(0, P::MAG, c.m);
        EXPECT_EQ(s->object_distance.value_at(0), c.s) << c.f << " " << c.m;
        EXPECT_EQ(s->image_distance.value_at(0), c.s_image) << c.f << " " << c.m;
    }
}

TEST_F(IdealSurface, ConjugatesFollowTheZoomOfEflAndMag) {
    const Zooms zooms(2);
    const auto s = ideal(50, -1);
    s->zoom_param(P::MAG);
    set(0, P::MAG, -0.5, 1);
    EXPECT_FALSE(s->object_distance.not_zoomed());
    EXPECT_EQ(s->object_distance.value_at(0), -100.0);
    EXPECT_EQ(s->object_distance.value_at(1), -150.0);
    EXPECT_EQ(s->image_distance.value_at(1), 75.0);
    // EFL held once changes every position.
    set(0, P::EFL, 20.0);
    EXPECT_EQ(s->image_distance.value_at(0), 40.0);
    EXPECT_EQ(s->image_distance.value_at(1), 30.0);
    EXPECT_EQ(s->image_distance.value_at(2), 40.0);
    s->dezoom_param(P::MAG, 1);
    EXPECT_TRUE(s->object_distance.not_zoomed());
    EXPECT_TRUE(s->image_distance.not_zoomed());
    EXPECT_EQ(s->object_distance.value_at(0), -60.0);
}

// MAG -1 images the point at s = -2f onto s' = 2f, inverted; MAG -0.5 the point
// at -3f onto 1.5f at half the height. The points sit at the distances n s and
// n' s' reduced to the system's air: in air at -2f and 2f.
TEST_F(IdealSurface, ObjectPointsImageOntoTheirConjugates) {
    const double f = 40;
    {
        const auto s = add_shape<k_Ideal>();
        set(0, P::EFL, f);
        set(0, P::MAG, -1.0);
        s->aut_ape.set(0, 20.0);
        const double n_air = s->get_medium_index(true, 0, 0).real();
        const V o(3, -2, -2 * f);
        const double path = images(*s, o, V(-3, 2, 2 * f), n_air, n_air, "AIR");
        // Through the vertex the ray goes straight: the path is n |o| + n |i|.
        EXPECT_NEAR(path, 2 * n_air * o.norm(), 1e-10);
    }
    const auto half = ideal(f, -0.5);
    images(*half, V(4, 6, -3 * f / air()), V(-2, -3, 1.5 * f / air()), 1, 1);
    // Between media of index 1.2 and 1.6: the reduced distances.
    const auto media = ideal(f, -0.5, 1.2, 1.6);
    images(*media, V(4, 6, -3 * f * 1.2 / air()), V(-2, -3, 1.5 * f * 1.6 / air()), 1.2, 1.6);
}

// MAG 0: the rays of one direction d meet at (b dx/dz, b dy/dz, b), b = n' f / n_air,
// and leave the plane wavefront with one optical path.
TEST_F(IdealSurface, ParallelLightMeetsInTheFocalPlane) {
    const double f = 50, n2 = 1.5;
    const auto s = ideal(f, 0.0, 1.0, n2);
    for (const V& d : {V(0, 0, 1), V(0.1, -0.05, 1).normalized()}) {
        const double b = n2 * f / air();
        const V focus = (b / d.z()) * d;
        std::vector<double> paths;
        for (double x = -8; x <= 8; x += 4) {
            for (double y = -8; y <= 8; y += 4) {
                k_Param_RayTrace in = ray_at(V(x, y, 0), d);
                in.state.medium = k_Medium_Name("M1");
                in.state.phase = V(x, y, 0).dot(d);  // from the wavefront through the vertex
                const k_Param_RayTrace out = s->transmit(in);
                ASSERT_EQ(out.status, S::success);
                const V to_focus = focus - out.state.pos;
                const double along = to_focus.dot(out.state.dir);
                EXPECT_LT((to_focus - along * out.state.dir).norm(), 1e-10);
                paths.push_back(out.state.phase + n2 * along);
            }
        }
        for (const double p : paths) EXPECT_NEAR(p, paths.front(), 1e-10);
    }
}

// |MAG| >= 1e6: the object in the front focal plane, the image at infinity:
// every ray of an object point leaves along the line from it through the
// vertex, the wavefront plane. MAG 1: the conjugates are the vertex and every
// ray goes on unchanged.
TEST_F(IdealSurface, ImageAtInfinityAndUnitMagnification) {
    const double f = 50;
    const auto s = ideal(f, 2e6);
    const V o(5, -3, -f / air());
    const V w = (-o).normalized();
    std::vector<double> paths;
    for (double x = -8; x <= 8; x += 4) {
        for (double y = -8; y <= 8; y += 4) {
            const k_Param_RayTrace out = s->transmit(from_point(o, V(x, y, 0) - o, 1.0, "M1"));
            ASSERT_EQ(out.status, S::success);
            EXPECT_LT((out.state.dir - w).norm(), 1e-14);
            paths.push_back(out.state.phase - out.state.pos.dot(w));  // back to the plane through the vertex
        }
    }
    for (const double p : paths) EXPECT_NEAR(p, o.norm(), 1e-10);

    const auto unit = ideal(f, 1.0);
    const k_Param_RayTrace in = from_point(V(2, 1, -30), V(0.1, 0.2, 1), 1.0, "M1");
    const k_Param_RayTrace out = unit->transmit(in);
    ASSERT_EQ(out.status, S::success);
    EXPECT_LT((out.state.dir - in.state.dir).norm(), 1e-15);
    EXPECT_LT((out.state.pos - in.state.pos).norm(), 1e-13);
    EXPECT_NEAR(out.state.phase, in.state.phase, 1e-13);
}

TEST_F(IdealSurface, Statuses) {
    const auto s = ideal(0.0, 0.0);
    const k_Param_RayTrace in = from_point(V(0, 1, -10), V(0, 0.1, 1), 1.0, "M1");
    EXPECT_EQ(s->transmit(in).status, S::arithmetic_fault);
    set(0, P::EFL, 5e-7);
    EXPECT_EQ(s->transmit(in).status, S::arithmetic_fault);
    set(0, P::EFL, 10.0);
    EXPECT_EQ(s->transmit(in).status, S::success);
    k_Param_RayTrace grazing = ray_at(V(1, 0, 0), V(1, 0, 0));
    grazing.state.medium = k_Medium_Name("M1");
    const k_Param_RayTrace along = s->transmit(grazing);
    EXPECT_EQ(along.status, S::too_steep_aoi);
    EXPECT_EQ(along.state.dir, V(1, 0, 0));
    s->gls2_material.set(0, Model_Medium::make("M2", 0.0));
    EXPECT_EQ(s->transmit(in).status, S::null_index);
}

// A ray along -z from the image side (or one that meets a surface entered from
// GLS2) takes the conjugates the other way round: the image point is imaged
// back onto the object point, and the path from one to the other is the same.
TEST_F(IdealSurface, TheMappingRunsBackwards) {
    const double f = 40;
    const auto s = ideal(f, -0.5, 1.2, 1.6);
    const V o(4, 6, -3 * f * 1.2 / air()), i(-2, -3, 1.5 * f * 1.6 / air());
    const double forward = images(*s, o, i, 1.2, 1.6);
    EXPECT_NEAR(images(*s, i, o, 1.6, 1.2, "M2"), forward, 1e-9);
    // Entered from GLS2, the object space is GLS2's (index 1.6) on the +z side:
    // the forward case mirrored in the plane, and its way back.
    s->enter_from_gls1.set(0, false);
    const V mo(o.x(), o.y(), 3 * f * 1.6 / air()), mi(i.x(), i.y(), -1.5 * f * 1.2 / air());
    const double mirrored = images(*s, mo, mi, 1.6, 1.2, "M2");
    EXPECT_NEAR(images(*s, mi, mo, 1.2, 1.6, "M1"), mirrored, 1e-9);
}

// Per ray nothing is built: the reference spheres are intersected in their own
// frames. The result is that of the construction with a labelled probe sphere
// per ray, over magnifications of every kind, both signs of EFL and both
// senses of travel.
TEST_F(IdealSurface, SameRaysAsTheProbeSphereConstruction) {
    struct Lens {
        double f, m;
    };
    const Lens lenses[] = {{40, -1}, {40, -0.5}, {-30, 0.25}, {50, 0}, {50, 2}, {25, 3e6}, {60, 1}, {-20, -4}};
    struct Ray {
        V p, d;
    };
    const Ray rays[] = {{{0, 0, 0}, {0, 0, 1}},         {{3, -2, 0}, {0.1, 0.05, 1}}, {{-7, 4, 0}, {-0.2, 0.3, 1}},
                        {{5, 5, 0}, {0.02, -0.01, 1}},  {{-1, 8, 0}, {0.3, -0.1, -1}}, {{2, 0, 0}, {0, 0, -1}}};
    for (const Lens& l : lenses) {
        const auto s = ideal(l.f, l.m, 1.2, 1.5);
        for (const Ray& r : rays) {
            k_Param_RayTrace in = ray_at(r.p, r.d);
            in.state.medium = k_Medium_Name(r.d.z() > 0 ? "M1" : "M2");
            in.state.phase = 3.0;
            const k_Param_RayTrace mine = s->transmit(in);
            const k_Param_RayTrace literal = literal_transmit(*s, in);
            ASSERT_EQ(mine.status, literal.status) << l.f << " " << l.m << " " << r.p.transpose();
            EXPECT_LT((mine.state.pos - literal.state.pos).norm(), 1e-12) << l.f << " " << l.m;
            EXPECT_LT((mine.state.dir - literal.state.dir).norm(), 1e-13) << l.f << " " << l.m;
            EXPECT_NEAR(mine.state.phase, literal.state.phase, 1e-11) << l.f << " " << l.m;
            EXPECT_LT((mine.state.E - literal.state.E).norm(), 1e-13);
            EXPECT_EQ(mine.state.medium, literal.state.medium);
            EXPECT_EQ(mine.state.type, literal.state.type);
        }
    }
}

// The reference spheres find their points for a ray outside the sequential
// list too (the construction's probe, of aperture 0, refused every one).
TEST_F(IdealSurface, NonSequentialRaysAreImagedAlike) {
    const auto s = ideal(40, -0.5);
    for (const V& p : {V(3, -2, 0), V(-6, 1, 0)}) {
        k_Param_RayTrace in = ray_at(p, V(0.1, 0.05, 1));
        in.state.medium = k_Medium_Name("M1");
        const k_Param_RayTrace seq = s->transmit(in);
        in.sequential = false;
        const k_Param_RayTrace non_seq = s->transmit(in);
        ASSERT_EQ(non_seq.status, S::success);
        EXPECT_EQ(non_seq.state.pos, seq.state.pos);
        EXPECT_EQ(non_seq.state.dir, seq.state.dir);
        EXPECT_EQ(literal_transmit(*s, in).status, S::arithmetic_fault);
    }
}

TEST_F(IdealSurface, ReflectionCarriesNoField) {
    const auto s = ideal(40, -1, 1.0, 1.5);
    const k_Param_RayTrace in = from_point(V(0, 2, -10), V(0, 0.1, 1), 1.0, "M1");
    const k_Param_RayTrace out = s->reflect(in);
    ASSERT_EQ(out.status, S::success);
    EXPECT_EQ(out.state.type, k_Type_SegKind::R);
    EXPECT_EQ(out.state.E, Eigen::Vector3cd::Zero());
    EXPECT_NEAR(out.state.dir.z(), -in.state.dir.z(), 1e-15);
}

// A tracing worker's use: no heap allocation per ray.
TEST_F(IdealSurface, NoAllocationPerRay) {
    const auto s = ideal(40, -0.5, 1.2, 1.5);
    std::vector<k_Param_RayTrace> rays;
    for (const V& d : {V(0.1, 0.05, 1), V(0, 0, 1), V(-0.2, 0.1, -1)})
        rays.push_back(from_point(V(1, 2, d.z() > 0 ? -30 : 30), d, 1.2, d.z() > 0 ? "M1" : "M2"));
    k_Param_RayTrace out = s->transmit(rays.front());  // the process-wide wavelengths exist
    const Allocation_Count count;
    for (const k_Param_RayTrace& r : rays) {
        out = s->transmit(r);
        out = s->transmit_global(r);
    }
    EXPECT_EQ(count.made(), 0u);
    EXPECT_EQ(out.status, S::success);
}
