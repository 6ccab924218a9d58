// The ray at a surface: Snell refraction, the Fresnel power of a bare interface,
// total internal reflection, mirrors, gratings, coatings, the statuses that end a
// ray, and the per-ray budget (no allocation), against closed forms.
#include <gtest/gtest.h>

// The counting operator new and delete of the header pair malloc with free; g++
// cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cmath>
#include <limits>

#include "allocation_counter.hpp"
#include "film_fixture.hpp"
#include "interface_fixture.hpp"
#include "materials/glasses_in_use.hpp"

using namespace interface_fixture;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fresnel power reflectances of a bare interface, from their textbook form.
struct Fresnel {
    double cos_t, R_s, R_p;
    Fresnel(double n1, double n2, double a) {
        const double ci = std::cos(a * kDeg), si = std::sin(a * kDeg);
        const double st = n1 * si / n2;
        cos_t = std::sqrt(1.0 - st * st);
        const double rs = (n1 * ci - n2 * cos_t) / (n1 * ci + n2 * cos_t);
        const double rp = (n2 * ci - n1 * cos_t) / (n2 * ci + n1 * cos_t);
        R_s = rs * rs;
        R_p = rp * rp;
    }
};

// The components of a ray that a failed interface operation must leave alone.
void expect_unchanged(const k_Param_RayTrace& out, const k_Param_RayTrace& in) {
    EXPECT_EQ(out.state.type, in.state.type);
    EXPECT_TRUE(out.state.medium == in.state.medium);
    EXPECT_EQ(out.state.pos, in.state.pos);
    EXPECT_EQ(out.state.E, in.state.E);
    EXPECT_EQ(out.state.phase, in.state.phase);
    EXPECT_EQ(out.state.forward_sense, in.state.forward_sense);
}

void expect_near(const V& a, const V& b, double tol, const std::string& what) {
    EXPECT_LT((a - b).norm(), tol) << what << ": (" << a.transpose() << ") vs (" << b.transpose() << ")";
}

// A lossless mirror: the Jones matrix JM = identity in place of the coating.
void lossless(k_SurfRay_Intrf& s) {
    s.interaction.set(0, static_cast<unsigned long long>(k_Type_Interaction::REFLECT));
    s.use_jones.set(0, true);
}

}  // namespace

TEST(SurfaceInteraction, SnellAndFresnelPowerOfABareInterface) {
    const struct {
        double n1, n2;
    } pairs[] = {{1.0, 1.5}, {1.5, 1.0}, {1.0, 2.4}, {1.33, 1.0}};
    const double angles[] = {0.0, 15.0, 35.0, 40.0, 55.0, 80.0};
    int flip = 0;
    for (const auto& m : pairs) {
        k_SurfRay_Intrf s;
        set_media(s, m.n1, m.n2);
        for (double a : angles) {
            if (m.n1 * std::sin(a * kDeg) / m.n2 >= 1.0) continue;
            const Fresnel f(m.n1, m.n2, a);
            // Either sign of the normal describes the same surface.
            const k_DOE_Term term{V(0, 0, (++flip % 2) ? -1.0 : 1.0)};
            const cd phase = std::polar(1.0, 0.7);
            const Eigen::Vector3cd mixed = (s_field() + phase * p_field(a)) / std::sqrt(2.0);
            const struct {
                const char* name;
                Eigen::Vector3cd e;
                double T, R;
            } pols[] = {{"s", s_field(), 1.0 - f.R_s, f.R_s},
                        {"p", p_field(a), 1.0 - f.R_p, f.R_p},
                        {"mixed", mixed, 1.0 - (f.R_s + f.R_p) / 2.0, (f.R_s + f.R_p) / 2.0}};
            for (const auto& p : pols) {
                const std::string what = std::to_string(m.n1) + " -> " + std::to_string(m.n2) + " at " +
                                         std::to_string(a) + " " + p.name;
                const k_Param_RayTrace in = unit_ray("M1", m.n1, a, p.e);
                const k_Param_RayTrace t = s.refract(in, term);
                EXPECT_EQ(t.status, S::success) << what;
                EXPECT_EQ(t.state.type, k_Type_SegKind::T) << what;
                EXPECT_EQ(t.state.medium.str(), "M2") << what;
                EXPECT_TRUE(t.state.forward_sense) << what;
                EXPECT_EQ(t.state.pos, in.state.pos) << what;
                expect_near(t.state.dir, V(0, m.n1 * std::sin(a * kDeg) / m.n2, f.cos_t), 1e-15, what);
                EXPECT_NEAR(t.state.ncost.real(), m.n2 * f.cos_t, 1e-15) << what;
                EXPECT_NEAR(weight(t), p.T, 1e-13) << what;
                EXPECT_LE(std::abs(t.state.E.dot(t.state.dir.cast<cd>())), 1e-15) << what;
                EXPECT_NEAR(t.state.phase, 0.0, 1e-18) << what;  // real positive t_s, t_p

                const k_Param_RayTrace r = s.reflect(in, term);
                EXPECT_EQ(r.status, S::success) << what;
                EXPECT_NEAR(weight(r), p.R, 1e-13) << what;
                EXPECT_LE(std::abs(r.state.E.dot(r.state.dir.cast<cd>())), 1e-15) << what;
            }
        }
    }
}

// Close to the normal the sine of incidence must keep its precision: taken as
// sqrt(1 - cos^2) it loses about 1e-16 / theta^2 relative, which bends a ray
// 1e-4 off the normal by parts in 1e9 even between equal indices and shows in
// every focal length found from near-axis rays.
TEST(SurfaceInteraction, RaysNearTheNormalKeepSnellsLawToTheLastDigits) {
    const struct {
        double n1, n2;
    } pairs[] = {{1.5, 1.5}, {1.0, 1.5}, {1.6, 1.0}};
    for (const auto& m : pairs) {
        k_SurfRay_Intrf s;
        set_media(s, m.n1, m.n2);
        for (double theta : {1e-3, 1e-4, 1e-5, 1e-6}) {
            const V d(0.0, std::sin(theta), std::cos(theta));
            const k_Param_RayTrace t = s.refract(ray_at("M1", d), k_DOE_Term{V(0, 0, -1)});
            ASSERT_EQ(t.status, S::success);
            const double sin_t = m.n1 * std::sin(theta) / m.n2;
            EXPECT_NEAR(t.state.dir.y() / sin_t, 1.0, 1e-14)
                << m.n1 << " -> " << m.n2 << " at " << theta << " rad";
            EXPECT_NEAR(t.state.dir.z(), std::sqrt(1.0 - sin_t * sin_t), 3e-16);
        }
    }
}

TEST(SurfaceInteraction, TotalInternalReflectionFromGlassIntoAir) {
    const double critical = std::asin(1.0 / 1.5) / kDeg;
    ASSERT_NEAR(critical, 41.8103149, 1e-7);
    k_SurfRay_Intrf s;
    set_media(s, 1.5, 1.0);
    const k_DOE_Term term{V(0, 0, -1)};
    const struct {
        double a;
        S status;
    } cases[] = {{30.0, S::success}, {critical - 1e-4, S::success}, {critical + 1e-4, S::unexpected_TIR},
                 {60.0, S::unexpected_TIR}};
    for (const auto& c : cases) {
        const k_Param_RayTrace in = unit_ray("M1", 1.5, c.a, s_field());
        const k_Param_RayTrace out = s.refract(in, term);
        EXPECT_EQ(out.status, c.status) << c.a;
        if (c.status != S::success) {
            expect_unchanged(out, in);
            EXPECT_EQ(out.state.dir, in.state.dir);
        }
    }

    // A TIR_ONLY surface reflects what is totally reflected, all of it, and
    // refuses the rest.
    s.interaction.set(0, static_cast<unsigned long long>(k_Type_Interaction::TIR_ONLY));
    for (const Eigen::Vector3cd& e : {s_field(), p_field(60.0)}) {
        const k_Param_RayTrace in = unit_ray("M1", 1.5, 60.0, e);
        const k_Param_RayTrace r = s.reflect(in, term);
        EXPECT_EQ(r.status, S::success);
        EXPECT_EQ(r.state.type, k_Type_SegKind::R);
        EXPECT_EQ(r.state.medium.str(), "M1");
        EXPECT_FALSE(r.state.forward_sense);
        expect_near(r.state.dir, V(0, std::sin(60 * kDeg), -std::cos(60 * kDeg)), 1e-15, "TIR");
        EXPECT_NEAR(weight(r), 1.0, 1e-14);
    }
    const k_Param_RayTrace in = unit_ray("M1", 1.5, 30.0, s_field());
    const k_Param_RayTrace r = s.reflect(in, term);
    EXPECT_EQ(r.status, S::could_not_TIR);
    expect_unchanged(r, in);
}

TEST(SurfaceInteraction, PlaneMirrorsTurnTheAxisByTwiceTheirTilt) {
    k_SurfRay_Intrf s;
    set_media(s, 1.0, 1.0);
    lossless(s);
    for (double alpha : {0.0, 10.0, 30.0, 45.0}) {
        const double a = alpha * kDeg;
        const k_DOE_Term term{V(0, -std::sin(a), -std::cos(a))};
        k_Param_RayTrace in = ray_at("M1", V(0, 0, 1), V(0.5, -1, 0));
        in.state.E = Eigen::Vector3cd(cd(0.6, 0.2), cd(0.0, -0.5), 0.0);
        const k_Param_RayTrace r = s.reflect(in, term);
        EXPECT_EQ(r.status, S::success) << alpha;
        expect_near(r.state.dir, V(0, -std::sin(2 * a), -std::cos(2 * a)), 1e-15, "mirror");
        EXPECT_FALSE(r.state.forward_sense) << alpha;
        EXPECT_EQ(r.state.medium.str(), "M1") << alpha;
        EXPECT_EQ(r.state.pos, in.state.pos) << alpha;
        EXPECT_NEAR(r.state.E.squaredNorm(), in.state.E.squaredNorm(), 1e-15) << alpha;
        EXPECT_LE(std::abs(r.state.E.dot(r.state.dir.cast<cd>())), 1e-15) << alpha;
        // A second reflection puts the parity back.
        EXPECT_TRUE(s.reflect(r, k_DOE_Term{V(0, 0, 1)}).state.forward_sense);
    }

    // Between equal media and without coating or Jones matrix nothing is reflected.
    s.use_jones.set(0, false);
    const k_Param_RayTrace r = s.reflect(ray_at("M1", V(0, 0, 1)), k_DOE_Term{V(0, 0, -1)});
    EXPECT_EQ(r.status, S::success);
    EXPECT_EQ(r.state.E.squaredNorm(), 0.0);
}

TEST(SurfaceInteraction, GratingEquation) {
    const double lambda = vacuum_wl() / 1000.0;  // mm, meeting the model's absolute indices
    // Normal incidence, order 1, 100 lines/mm: sin = lambda g / n.
    for (double n2 : {1.0, 1.5}) {
        k_SurfRay_Intrf s;
        set_media(s, 1.0, n2);
        const k_DOE_Term term{V(0, 0, -1), V(0, 1, 0), 100.0, 1.0, 0.0};
        const k_Param_RayTrace t = s.refract(unit_ray("M1", 1.0, 0.0, s_field()), term);
        const double sine = lambda * 100.0 / n2;
        EXPECT_EQ(t.status, S::success);
        expect_near(t.state.dir, V(0, sine, std::sqrt(1 - sine * sine)), 1e-15, "normal incidence");
        // The diffracted ray carries the power of the undiffracted one.
        EXPECT_NEAR(weight(t), 1.0 - Fresnel(1.0, n2, 0.0).R_s, 1e-14);
    }

    // Oblique incidence and other orders: n2 sin(out) = n1 sin(in) + m lambda g.
    const struct {
        double n1, n2, a, m, g;
    } cases[] = {{1.0, 1.5, 20.0, 1.0, 600.0}, {1.0, 1.0, 10.0, -1.0, 1200.0}, {1.5, 1.0, 5.0, 2.0, 300.0}};
    for (const auto& c : cases) {
        k_SurfRay_Intrf s;
        set_media(s, c.n1, c.n2);
        const k_DOE_Term term{V(0, 0, -1), V(0, 1, 0), c.g, c.m, 3.0};
        const k_Param_RayTrace in = unit_ray("M1", c.n1, c.a, s_field());
        const double sine = (c.n1 * std::sin(c.a * kDeg) + c.m * lambda * c.g) / c.n2;
        const k_Param_RayTrace t = s.refract(in, term);
        EXPECT_EQ(t.status, S::success) << c.a;
        expect_near(t.state.dir, V(0, sine, std::sqrt(1 - sine * sine)), 1e-15, "transmission");
        EXPECT_NEAR(t.state.phase, lambda * 3.0, 1e-18);  // lambda times the phase in waves
        EXPECT_LE(std::abs(t.state.E.dot(t.state.dir.cast<cd>())), 1e-15);

        // Reflection grating: sin(out) = sin(in) + m lambda g / n1, back into n1.
        lossless(s);
        const k_Param_RayTrace r = s.reflect(in, term);
        const double rsine = std::sin(c.a * kDeg) + c.m * lambda * c.g / c.n1;
        EXPECT_EQ(r.status, S::success) << c.a;
        expect_near(r.state.dir, V(0, rsine, -std::sqrt(1 - rsine * rsine)), 1e-15, "reflection");
        EXPECT_NEAR(r.state.phase, lambda * 3.0, 1e-18);  // the same sign as transmitted
        EXPECT_FALSE(r.state.forward_sense);
    }

    // An order that cannot propagate: lambda g / n above 1.
    k_SurfRay_Intrf s;
    set_media(s, 1.0, 1.0);
    const k_Param_RayTrace in = unit_ray("M1", 1.0, 0.0, s_field());
    EXPECT_EQ(s.refract(in, k_DOE_Term{V(0, 0, -1), V(0, 1, 0), 1900.0, 1.0, 0.0}).status, S::success);
    const k_Param_RayTrace t = s.refract(in, k_DOE_Term{V(0, 0, -1), V(0, 1, 0), 2100.0, 1.0, 0.0});
    EXPECT_EQ(t.status, S::could_not_diffract);
    EXPECT_EQ(t.state.dir, in.state.dir);
    expect_unchanged(t, in);
}

// A grating in the system's own air (absolute index n_air): the wavelength is
// an air wavelength, so in air the grating equation reads sin(out) = sin(in) +
// m lambda g with lambda = 0.5 um, whatever n_air is. The wavefront a
// collimated beam leaves with is flat: the optical path from the plane normal
// to the incoming beam through the vertex, to the grating at (0, y, 0) and on
// to the plane normal to the outgoing beam through the vertex, is the same
// for every y, transmitted and reflected, at normal and oblique incidence.
TEST(SurfaceInteraction, GratingInTheSystemsAirLeavesAFlatWavefront) {
    const k_SurfRay_Intrf::Material air = glasses_in_use().find_glass("AIR");
    const double n_air = air_index(0, 0), lambda = kWl / 1000.0;
    ASSERT_GT(n_air, 1.0002);
    const struct {
        bool transmit;
        double a, m, g;
    } cases[] = {{true, 0.0, 1.0, 600.0},   {true, 20.0, -1.0, 300.0}, {false, 0.0, 1.0, 600.0},
                 {false, 20.0, 1.0, 600.0}, {false, 10.0, -2.0, 300.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.transmit ? "transmitted" : "reflected") << " at " << c.a);
        k_SurfRay_Intrf s;
        s.gls1_material.set(0, air);
        s.gls2_material.set(0, c.transmit ? Model_Medium::make("M2", 1.5) : air);
        s.update_medium(GLS1);
        s.update_medium(GLS2);
        if (!c.transmit) lossless(s);
        const double n_out = c.transmit ? 1.5 : n_air;
        // n_out sin(out) = n_air sin(in) + m (n_air lambda) g.
        const double sine = n_air * (std::sin(c.a * kDeg) + c.m * lambda * c.g) / n_out;
        if (c.a == 0.0) {
            EXPECT_NEAR(sine * n_out / n_air, 0.3, 1e-15);  // 600 lines/mm at 0.5 um
        }
        double first = 0.0;
        for (const double y : {-0.75, -0.25, 0.25, 0.75}) {
            const V P(0, y, 0);
            k_Param_RayTrace in = unit_ray("AIR", n_air, c.a, s_field());
            in.state.pos = P;
            in.state.phase = n_air * P.dot(in.state.dir);
            const k_DOE_Term term{V(0, 0, -1), V(0, 1, 0), c.g, c.m, c.m * c.g * y};
            const k_Param_RayTrace out = c.transmit ? s.refract(in, term) : s.reflect(in, term);
            ASSERT_EQ(out.status, S::success);
            const double cosine = std::sqrt(1.0 - sine * sine);
            expect_near(out.state.dir, V(0, sine, c.transmit ? cosine : -cosine), 1e-15, "direction");
            const double W = out.state.phase - n_out * P.dot(out.state.dir);
            if (y == -0.75) first = W;
            EXPECT_NEAR(W, first, 1e-12) << y;  // mm: some 2e-9 waves
        }
    }
}

TEST(SurfaceInteraction, RescalingWithoutARealRootIsAnArithmeticFault) {
    k_SurfRay_Intrf s;
    set_media(s, 1.0, 1.5);
    k_FilmQuery q;
    q.n_inc = 1.0;
    q.n_exit = 1.5;
    k_Param_RayTrace out = ray_at("M2", V(0, 0, 1));
    out.state.type = k_Type_SegKind::T;
    out.state.ncost = -1.0;
    s.grating_correction(out, q, k_DOE_Term{V(0, 0, -1)});
    EXPECT_EQ(out.status, S::arithmetic_fault);
    EXPECT_TRUE(out.state.E.allFinite());

    // redirect rescales the same way.
    k_Param_RayTrace in = ray_at("M1", V(0, 0, 1), V(0, 0, -1));
    in.state.ncost = -1.0;
    k_Param_RayTrace r = in;
    r.state.pos = V::Zero();
    s.redirect(in, r, V::Zero(), V::Zero());
    EXPECT_EQ(r.status, S::arithmetic_fault);
    EXPECT_TRUE(k_SurfRay_Intrf::is_finite_state(r.state));
}

TEST(SurfaceInteraction, RedirectCompletesAnOutgoingRay) {
    k_SurfRay_Intrf s;
    set_media(s, 1.0, 1.5);
    k_Param_RayTrace in = ray_at("M1", V(0, 0, 1), V(0, 0, -2));
    in.state.phase = 0.25;
    k_Param_RayTrace out = in;
    out.state.dir = V(0, 0.6, 0.8);
    out.state.pos = V(0, 0.6, 0.8);  // one unit past p2 = origin
    s.redirect(in, out, V::Zero(), V::Zero());
    EXPECT_EQ(out.status, S::success);
    EXPECT_EQ(out.state.type, k_Type_SegKind::T);
    EXPECT_EQ(out.state.medium.str(), "M2");
    EXPECT_NEAR(out.state.phase, 0.25 + 2.0 * 1.0 + 1.0 * 1.5, 1e-15);
    // The field along x is kept by the turn about x, and rescaled from n cos 1 to
    // 1.5 * 0.8.
    EXPECT_NEAR(out.state.ncost.real(), 1.2, 1e-15);
    EXPECT_NEAR(std::abs(out.state.E.x() - std::sqrt(1.0 / 1.2)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(out.state.E.y()) + std::abs(out.state.E.z()), 0.0, 1e-15);
}

TEST(SurfaceInteraction, NullIndexOfTheExitMedium) {
    k_SurfRay_Intrf s;
    set_media(s, 1.0, cd(0.0, 2.0));
    const k_Param_RayTrace in = unit_ray("M1", 1.0, 10.0, s_field());
    for (const k_Param_RayTrace& out : {s.refract(in, k_DOE_Term{V(0, 0, -1)}), s.reflect(in, k_DOE_Term{V(0, 0, -1)})}) {
        EXPECT_EQ(out.status, S::null_index);
        expect_unchanged(out, in);
    }
}

TEST(SurfaceInteraction, NonFiniteGeometryIsAnArithmeticFault) {
    k_SurfRay_Intrf s;
    set_media(s, 1.0, 1.5);
    const struct {
        const char* what;
        V normal, dir, pos;
    } cases[] = {{"normal", V(0, kNaN, -1), V(0, 0, 1), V::Zero()},
                 {"direction", V(0, 0, -1), V(0, kInf, 1), V::Zero()},
                 {"position", V(0, 0, -1), V(0, 0, 1), V(kNaN, 0, 0)}};
    for (const auto& c : cases) {
        const k_Param_RayTrace in = ray_at("M1", c.dir, c.pos);
        for (const k_Param_RayTrace& out : {s.refract(in, k_DOE_Term{c.normal}), s.reflect(in, k_DOE_Term{c.normal})}) {
            EXPECT_EQ(out.status, S::arithmetic_fault) << c.what;
            EXPECT_EQ(out.state.type, k_Type_SegKind::O) << c.what;
        }
    }
}

TEST(SurfaceInteraction, FilmStatusesEndTheRay) {
    k_SurfRay_Intrf s;
    k_FilmQuery q;
    q.xi_exit = 1.0;
    const struct {
        int film;
        S transmit, reflect;
    } cases[] = {{Film_Status::null_index, S::null_index, S::null_index},
                 {Film_Status::thick_metal, S::thick_metal_layer, S::success},
                 {Film_Status::thick_tir, S::thick_TIR_layer, S::success},
                 {Film_Status::evanescent, S::success, S::success},
                 {5, S::arithmetic_fault, S::arithmetic_fault},
                 {-1, S::arithmetic_fault, S::arithmetic_fault}};
    for (const auto& c : cases) {
        k_Param_RayTrace t, r;
        EXPECT_EQ(s.check_transmission(c.film, q, t), c.transmit == S::success) << c.film;
        EXPECT_EQ(t.status, c.transmit) << c.film;
        EXPECT_EQ(s.check_reflection(c.film, q, r), c.reflect == S::success) << c.film;
        EXPECT_EQ(r.status, c.reflect) << c.film;
    }
}

class SurfaceCoating : public film_fixture::FilmOptics {
protected:
    // The film fixture's wavelength, in place of the default, in vacuum as the
    // layers' absolute indices meet it.
    static double lambda_nm() { return vacuum_wl() * 1000.0; }
};

TEST_F(SurfaceCoating, QuarterWaveLayerReflectsNothingAtItsWavelength) {
    const double n1 = 1.0, n2 = 1.5, nl = std::sqrt(n1 * n2);
    k_SurfRay_Intrf s;
    set_media(s, n1, n2);
    s.film.set(0, film_fixture::make_stack({{nl, lambda_nm() / (4.0 * nl)}}));
    const k_DOE_Term term{V(0, 0, -1)};
    for (const Eigen::Vector3cd& e : {s_field(), Eigen::Vector3cd(0.0, 1.0, 0.0)}) {
        const k_Param_RayTrace in = unit_ray("M1", n1, 0.0, e);
        EXPECT_NEAR(weight(s.refract(in, term)), 1.0, 1e-14);
        EXPECT_NEAR(weight(s.reflect(in, term)), 0.0, 1e-28);
    }
    // A half-wave layer is absent at its wavelength: the bare interface's 4 %
    // come back.
    s.film.set(0, film_fixture::make_stack({{nl, lambda_nm() / (2.0 * nl)}}));
    EXPECT_NEAR(weight(s.reflect(unit_ray("M1", n1, 0.0, s_field()), term)), Fresnel(n1, n2, 0.0).R_s, 1e-14);
}

TEST_F(SurfaceCoating, ThickFilmMovesTheRay) {
    // One layer of index 2, 1000 nm (1e-3 mm) thick, on the GLS2 glass.
    const double d = 1e-3, nl = 2.0, a = 30.0;
    k_SurfRay_Intrf s;
    set_media(s, 1.0, 1.5);
    s.film.set(0, film_fixture::make_stack({{nl, d * 1e6}}));
    const k_DOE_Term term{V(0, 0, -1)};
    const double si = std::sin(a * kDeg);
    const double shift = d * si / std::sqrt(nl * nl - si * si);
    const k_Param_RayTrace in = unit_ray("M1", 1.0, a, s_field());

    const k_Param_RayTrace t = s.refract(in, term);
    EXPECT_EQ(t.status, S::success);
    expect_near(t.state.pos, V(0, shift, d), 1e-17, "transmitted");
    // Snell's law across the whole stack.
    EXPECT_NEAR(t.state.dir.y(), si / 1.5, 1e-15);
    // The path: the plane wave's phase where the ray leaves the layers, n1 sin i
    // times the walk along the surface ahead of where it met them.
    EXPECT_NEAR(t.state.phase, si * shift, 1e-18);
    const k_Param_RayTrace r = s.reflect(in, term);
    expect_near(r.state.pos, V(0, 2 * shift, 0), 1e-17, "reflected");
    EXPECT_NEAR(r.state.phase, 2 * si * shift, 1e-18);

    // TFD: every layer thicker by |c + k r^2| about (x0, y0); the shift with it,
    // the position along the normal not.
    s.film_deviation.set(0, Eigen::Vector4d(1.0, 2.0, 0.1, 0.5));
    EXPECT_DOUBLE_EQ(s.film_thickness_factor(V(2, 4, 7), 0), 2.6);
    k_Param_RayTrace at = in;
    at.state.pos = V(1, 2, 0);  // the centre: factor 0.1
    expect_near(s.refract(at, term).state.pos, V(1, 2 + 1.1 * shift, d), 1e-16, "deviation");
}

// The coating's phase is the phase of its complex amplitudes, carried by the
// field vector; the optical path keeps only the geometry (the walk along the
// surface inside the layers, n1 sin i per unit of it). Bare glass reflects
// with r_s < 0 at every angle and the field carries that sign, the path none;
// across a quarter-wave mirror's angles the path follows 2 n1 sin i sum(d_k
// tan t_k), with no jump, while the field's amplitude turns smoothly.
TEST_F(SurfaceCoating, CoatingPhaseLivesInTheFieldAndThePathIsContinuous) {
    const k_DOE_Term term{V(0, 0, -1)};
    {
        k_SurfRay_Intrf s;
        set_media(s, 1.0, 1.5);
        s.interaction.set(0, static_cast<unsigned long long>(k_Type_Interaction::REFLECT));
        for (const double a : {0.0, 30.0, 56.31, 70.0}) {
            k_Param_RayTrace in = unit_ray("M1", 1.0, a, s_field());
            in.state.phase = 2.0;
            const k_Param_RayTrace r = s.reflect(in, term);
            ASSERT_EQ(r.status, S::success) << a;
            EXPECT_EQ(r.state.phase, 2.0) << a;
            const double ci = std::cos(a * kDeg), ct = std::sqrt(1.0 - std::pow(std::sin(a * kDeg) / 1.5, 2));
            const double rs = (ci - 1.5 * ct) / (ci + 1.5 * ct);
            EXPECT_NEAR(std::abs(r.state.E.x() - rs * in.state.E.x()), 0.0, 1e-15) << a;
        }
    }
    // (H L)^7 H of 2.35 and 1.38, a quarter of the vacuum wavelength each, on
    // glass 1.5.
    film_fixture::Recipe mirror;
    for (int k = 0; k < 15; ++k) {
        const double n = k % 2 == 0 ? 2.35 : 1.38;
        mirror.push_back({n, lambda_nm() / (4.0 * n)});
    }
    k_SurfRay_Intrf s;
    set_media(s, 1.0, 1.5);
    s.interaction.set(0, static_cast<unsigned long long>(k_Type_Interaction::REFLECT));
    s.film.set(0, film_fixture::make_stack(mirror));
    cd last_rs = 0.0;
    for (int k = 0; k <= 20; ++k) {
        const double a = 0.25 * k, si = std::sin(a * kDeg);
        SCOPED_TRACE(testing::Message() << a << " degrees");
        double walk = 0.0;
        for (const auto& [n, nm] : mirror) walk += nm * 1e-6 * si / std::sqrt(std::norm(n) - si * si);
        const k_Param_RayTrace in = unit_ray("M1", 1.0, a, s_field());
        const k_Param_RayTrace r = s.reflect(in, term);
        ASSERT_EQ(r.status, S::success);
        EXPECT_NEAR(r.state.phase, 2.0 * si * walk, 1e-18);
        EXPECT_GT(weight(r), 0.99);
        const cd rs = r.state.E.x() / in.state.E.x();
        if (k > 0) {
            EXPECT_LT(std::abs(rs - last_rs), 0.01);
        }
        last_rs = rs;
    }
}

TEST_F(SurfaceCoating, ThickLayersAndJonesMatrix) {
    const k_DOE_Term term{V(0, 0, -1)};
    // A thick metal layer (the films' absorbing sign of k is negative) stops the
    // transmitted light and reflects most of it.
    {
        const cd metal(0.2, -5.0);
        k_SurfRay_Intrf s;
        set_media(s, 1.0, 1.5);
        s.film.set(0, film_fixture::make_stack({{metal, 1000.0}}));
        const k_Param_RayTrace in = unit_ray("M1", 1.0, 0.0, s_field());
        EXPECT_EQ(s.refract(in, term).status, S::thick_metal_layer);
        const cd r = (metal - 1.0) / (metal + 1.0);  // the metal as exit medium
        const k_Param_RayTrace out = s.reflect(in, term);
        EXPECT_EQ(out.status, S::success);
        EXPECT_NEAR(weight(out), std::norm(r), 1e-13);
    }
    // A thick gap of air between two glasses at 60 degrees: the wave does not get
    // through it; a TIR_ONLY surface reflects it although the glass beyond would
    // take it.
    {
        k_SurfRay_Intrf s;
        set_media(s, 1.5, 1.5);
        s.film.set(0, film_fixture::make_stack({{1.0, 1e6}}));
        const k_Param_RayTrace in = unit_ray("M1", 1.5, 60.0, s_field());
        EXPECT_EQ(s.refract(in, term).status, S::thick_TIR_layer);
        s.interaction.set(0, static_cast<unsigned long long>(k_Type_Interaction::TIR_ONLY));
        EXPECT_EQ(s.reflect(in, term).status, S::success);
        s.film.set(0, k_SurfRay_Intrf::Film());
        EXPECT_EQ(s.reflect(in, term).status, S::could_not_TIR);
    }
    // USE_JM: JM in place of the coating's amplitudes, the statuses kept.
    {
        k_SurfRay_Intrf s;
        set_media(s, 1.5, 1.0);
        s.film.set(0, film_fixture::make_stack({{1.38, 100.0}}));
        s.use_jones.set(0, true);
        Eigen::Matrix2cd swap;
        swap << 0.0, 1.0, 1.0, 0.0;
        s.jones.set(0, swap);
        k_Param_RayTrace in = ray_at("M1", V(0, 0, 1));
        const k_Param_RayTrace t = s.refract(in, term);
        EXPECT_EQ(t.status, S::success);
        expect_near(t.state.E.real(), V(0, 1, 0), 1e-15, "swapped");
        EXPECT_EQ(t.state.E.imag(), V::Zero());
        EXPECT_EQ(t.state.phase, 0.0);
        in.state.dir = tilted(60.0);
        EXPECT_EQ(s.refract(in, term).status, S::unexpected_TIR);
    }
}

TEST_F(SurfaceCoating, NoAllocationPerRay) {
    // Long medium names, a coating, a deviation, an apodization, a grating and a
    // gradient-index side: every operation on the ray path reads them in place.
    k_SurfRay_Intrf s;
    const std::string glass = "A-GLASS-WITH-A-NAME-LONGER-THAN-ANY-SMALL-STRING";
    s.gls1_material.set(0, Model_Medium::make("AN-AIR-WITH-A-NAME-LONGER-THAN-ANY-SMALL-STRING", 1.0));
    s.gls2_material.set(0, Model_Medium::make_grin(glass, 1.5, V(0, 0.01, 0)));
    s.update_medium(GLS1);
    s.update_medium(GLS2);
    s.film.set(0, film_fixture::make_stack({{1.38, 90.0}, {2.1, 60.0}}));
    s.film_deviation.set(0, Eigen::Vector4d(0, 0, 0.01, 0.001));
    s.apodization.set(0, Eigen::Vector4d(0, 0, 0.1, 0.1));
    const k_Param_RayTrace in = ray_at(s.medium_name(GLS1, 0), tilted(20.0), V(0.3, 0.2, 0));
    const k_DOE_Term term{V(0, 0, -1), V(0, 1, 0), 50.0, 1.0, 0.5};
    const auto run = [&] {
        k_Param_RayTrace t = s.refract(in, k_DOE_Term{V(0, 0, -1)});
        const k_Param_RayTrace d = s.refract(in, term);
        const k_Param_RayTrace r = s.reflect(in, term);
        k_Param_RayTrace out = in;
        s.redirect(in, out, in.state.pos, in.state.pos);
        const k_Grin_Path path = s.trace_grin(t);
        k_Param_RayTrace end = in;
        s.end_grin_path(end, V(0.3, 0.2, 0), V(0, 0, -1));
        return int(t.status) + int(d.status) + int(r.status) + int(out.status) + int(end.status) +
               int(path.size());
    };
    const int first = run();  // warms the process-wide objects up
    EXPECT_EQ(s.refract(in, k_DOE_Term{V(0, 0, -1)}).status, S::in_grin);
    const Allocation_Count count;
    const int again = run();
    const std::uint64_t made = count.made();
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(again, first);
}
