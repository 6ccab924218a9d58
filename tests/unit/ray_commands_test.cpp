// The ray commands through the real Lua state on a singlet of index 1.5
// relative to air (radii 50 and -50, 5 thick, object 100 before it, stop at
// its front vertex, EPD 1), checked against hand traces: straight lines in
// air, Snell's law at the spheres, optical paths in the absolute indices
// (air's own index from air_index), the thick-lens focus and the Airy disc.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "first_order/ref_rays.hpp"
#include "lens_fixture.hpp"
#include "rays/ray_list.hpp"
#include "system/field_list.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {

using V = Eigen::Vector3d;

constexpr double c1 = 1.0 / 50.0, c2 = -1.0 / 50.0, thick = 5.0, n_glass = 1.5;

double sag(double c, double x, double y) {
    const double r2 = x * x + y * y;
    return c * r2 / (1.0 + std::sqrt(1.0 - c * c * r2));
}

// Vector Snell's law at a surface of unit normal N (either sense), index ratio eta.
V refract(const V& d, V N, double eta) {
    if (N.dot(d) < 0) N = -N;
    const double cosi = N.dot(d);
    return eta * d + (std::sqrt(1.0 - eta * eta * (1.0 - cosi * cosi)) - eta * cosi) * N;
}

class RayCommands : public LensFixture {
protected:
    // The application first: its start-up resets the whole system (the glasses
    // in use among it), as blank does, before the fixture adds its glasses.
    static void SetUpTestSuite() { prompt_session(); }
    Prompt_Session& vrl = prompt_session();

    ~RayCommands() override {
        std::unique_ptr<k_Ray> none;
        g_user_rays.set_last_ray(none);
        g_fields.reset();
    }
    void lens() {
        singlet(c1, c2, thick, "N150", 100.0, 95.0);
        ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();
    }
    void ok(const std::string& line) {
        const Prompt_Result r = vrl.run(line);
        ASSERT_EQ(r.error, "") << line;
    }
    // The message of the error the chunk raises ("(none)" when it succeeds).
    std::string error(const std::string& chunk) {
        return vrl.run("local ok, e = pcall(function() " + chunk + " end) io.write(ok and '(none)' or tostring(e))").out;
    }
    // The numbers the Lua expression gives (several results allowed).
    std::vector<double> numbers(const std::string& expr) {
        const Prompt_Result r = vrl.run("for _, v in ipairs({" + expr + "}) do io.write(string.format('%.17g ', v)) end");
        EXPECT_EQ(r.error, "") << expr;
        std::istringstream in(r.out);
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        return v;
    }
    V vec(const std::string& expr) {
        const std::vector<double> v = numbers(expr);
        if (v.size() != 3) {
            ADD_FAILURE() << expr << " gave " << v.size() << " numbers";
            return V::Zero();
        }
        return {v[0], v[1], v[2]};
    }
    double number(const std::string& expr) {
        const std::vector<double> v = numbers(expr);
        return v.size() == 1 ? v[0] : NAN;
    }
    std::string text(const std::string& expr) { return vrl.run("io.write(tostring(" + expr + "))").out; }
};

// The marginal ray through the rim of the entrance pupil (the stop, radius
// 0.5): a straight line from the axial object point to the front sphere, the
// refraction there, a straight line in the glass to the rear sphere.
TEST_F(RayCommands, MarginalRayFollowsTheHandTrace) {
    lens();
    EXPECT_EQ(text("trace_ray({}, {0, 1}, true).success"), "true");
    const V p = vec("ray_pos({}, 2)");
    EXPECT_NEAR(p.x(), 0.0, 1e-12);
    EXPECT_NEAR(p.y(), 0.5, 1e-4);
    EXPECT_NEAR(p.z(), sag(c1, p.x(), p.y()), 1e-12);
    EXPECT_EQ(vec("ray_pos({}, 'S 2')"), p);
    EXPECT_EQ(vec("ray_pos({}, 2, 2)"), p);

    const double n_air = number("air_index(1)");
    EXPECT_GT(n_air, 1.0002);
    const V object(0.0, 0.0, -100.0);  // in the frame of S 2
    const V d_in = (p - object).normalized();
    EXPECT_LT((vec("ray_dir({}, 2)") - d_in).norm(), 1e-12);
    EXPECT_NEAR(number("ray_opd({}, 1)"), n_air * (p - object).norm(), 1e-9);
    EXPECT_NEAR(number("ray_opd({}, 'S 1', 'S 2')"), n_air * (p - object).norm(), 1e-9);

    const V centre(0.0, 0.0, 1.0 / c1);
    const V d_out = refract(d_in, (p - centre).normalized(), 1.0 / n_glass);
    EXPECT_LT((vec("ray_dir_emergent({}, 2)") - d_out).norm(), 1e-12);
    const V q = vec("ray_pos({}, 'S 3', 'S 2')");  // the rear sphere's point, in the frame of S 2
    EXPECT_LT((q - p).cross(d_out).norm(), 1e-9);
    EXPECT_NEAR(q.z() - thick, sag(c2, q.x(), q.y()), 1e-12);
    EXPECT_NEAR(number("ray_opd({}, 2)"), n_glass * n_air * (q - p).norm(), 1e-9);
    EXPECT_NEAR(number("ray_opd({}, 2, 3)"), number("ray_opd({}, 2)"), 1e-12);
    EXPECT_LT((vec("ray_dir({}, 'S 3', 'S 2')") - d_out).norm(), 1e-12);
    EXPECT_NEAR(number("ray_opd({}, 1, 4)"),
                number("ray_opd({}, 1)") + number("ray_opd({}, 2)") + number("ray_opd({}, 3)"), 1e-9);
}

// A ray aimed at a point of the rear sphere lands there; a small pupil ray
// crosses the axis at the thick-lens back focus.
TEST_F(RayCommands, TargetedPointsAndTheParaxialFocus) {
    lens();
    ok("r = trace_ray({}, {0.3, -0.2}, 'S 3')");
    EXPECT_EQ(text("r.success"), "true");
    const V p = vec("ray_pos({}, 3)");
    EXPECT_NEAR(p.x(), 0.3, 1e-4);
    EXPECT_NEAR(p.y(), -0.2, 1e-4);
    EXPECT_NEAR(p.z(), sag(c2, p.x(), p.y()), 1e-12);

    const double power = (n_glass - 1.0) * (c1 - c2 + (n_glass - 1.0) * thick * c1 * c2 / n_glass);
    const double object_distance = 100.0;
    // The rear principal plane and the image of the object at 100 (Newton's
    // lens equation about the principal planes).
    const double f = 1.0 / power;
    const double h1 = -f * (n_glass - 1.0) * thick * c2 / n_glass;  // front principal point from S 2
    const double h2 = -f * (n_glass - 1.0) * thick * c1 / n_glass;  // rear principal point from S 3
    const double s = object_distance + h1;
    const double image_from_s3 = 1.0 / (power - 1.0 / s) + h2;
    ok("trace_ray({}, {0, 0.01}, true)");
    const V at = vec("ray_pos({}, 4)");
    const V dir = vec("ray_dir({}, 4)");
    const double crossing = 95.0 + at.z() - at.y() * dir.z() / dir.y();
    EXPECT_NEAR(crossing, image_from_s3, 1e-4);
}

// The chief ray of a 5 degree field goes through the centre of the stop.
TEST_F(RayCommands, ChiefRayThroughTheStopCentre) {
    lens();
    ok("ins_fld(2, {y = 5})");
    ASSERT_TRUE(g_ref_rays.has_first_order(0));
    EXPECT_LT(vec("ray_pos({f = 2, r = 'CH'}, 2)").head<2>().norm(), 1e-6);
    ok("trace_ray({f = 2}, {0, 0}, true)");
    EXPECT_LT(vec("ray_pos({}, 2)").head<2>().norm(), 1e-6);
    // From the object point at 100 tan 5 degrees below the axis, rising at 5 degrees.
    const double a = 5.0 * std::acos(-1.0) / 180.0;
    EXPECT_NEAR(vec("ray_pos({}, 1)").y(), -100.0 * std::tan(a), 1e-4);
    EXPECT_LT((vec("ray_dir({}, 2)") - V(0.0, std::sin(a), std::cos(a))).norm(), 1e-6);
}

// ray_info lists start + 2 nodes per surface reached, each in its surface's
// frame with a Jones vector; ray_endinfo gives the last one.
TEST_F(RayCommands, RayRecords) {
    lens();
    EXPECT_EQ(error("ray_info()"), "Ray not found!");  // the change dropped the last ray
    EXPECT_EQ(error("ray_endinfo({})"), "Ray not found!");
    ok("trace_ray({}, {0.2, 0.6}, true) i = ray_info() e = ray_endinfo()");
    EXPECT_EQ(text("#i.nodes"), "7");
    EXPECT_EQ(text("math.type(i.w) .. math.type(i.z) .. i.w .. i.z .. tostring(i.seq) .. tostring(i.error)"),
              "integerinteger11truenil");
    EXPECT_EQ(text("i.nodes[3].sur .. i.nodes[3].type .. i.nodes[4].type .. i.nodes[4].medium .. i.nodes[7].sur"),
              "S 2ITN150S 4");
    EXPECT_EQ(text("i.nodes[7].E[5] == 0 and i.nodes[7].E[6] == 0 and #i.nodes[7].E"), "6");
    EXPECT_EQ(text("math.type(i.nodes[1].pos[1]) .. math.type(i.nodes[1].phase) .. #i.nodes[1].ncost"), "floatfloat2");
    EXPECT_EQ(numbers("table.unpack(e.node[1].pos)"), numbers("table.unpack(i.nodes[7].pos)"));
    EXPECT_EQ(numbers("e.node[1].phase"), numbers("i.nodes[7].phase"));
    // A node's surface string names the surface again.
    EXPECT_EQ(vec("table.unpack(i.nodes[5].pos)"), vec("ray_pos({}, i.nodes[5].sur)"));
    EXPECT_NEAR(number("i.nodes[5].phase - i.nodes[4].phase"), number("ray_opd({}, 2)"), 1e-12);

    // A ray without segments has no path nodes, but a current state.
    k_Param_RayTrace start;
    start.state.sur = {0, 1};
    auto untraced = std::make_unique<k_Ray>(start);
    g_user_rays.set_last_ray(untraced);
    ok("i = ray_info() e = ray_endinfo()");
    EXPECT_EQ(text("#i.nodes .. ' ' .. #e.node .. ' ' .. e.node[1].sur"), "0 1 S 2");
}

// Refusals leave the last traced ray as it was; a pupil trace without first
// order cannot start (no reference start records).
TEST_F(RayCommands, RefusalsKeepTheLastRay) {
    lens();
    ok("trace_ray({}, {0.3, 0.1}, 'S 3')");
    const V before = vec("ray_pos({}, 3)");
    EXPECT_EQ(error("trace_ray({f = 0}, {0, 0}, 'S 2')"), "Targeted tracing must start from a field!");
    EXPECT_EQ(error("trace_ray({}, {0, 0, 0}, 'S 2')"), "Local position must provide X and Y position!");
    EXPECT_EQ(error("trace_ray({}, {0/0, 0}, 'S 2')"), "Local position must be finite!");
    EXPECT_EQ(error("trace_ray({}, {0, 0}, 'S 9')"),
              "While parsing surface id: surface position exceeds number of sequential surfaces!");
    EXPECT_EQ(error("trace_ray({f = 3}, {0, 0}, 'S 2')"), "Invalid ray identification parameters!");
    EXPECT_EQ(error("trace_ray({f = -1}, {0, 0}, true)"), "Invalid ray identification parameters!");
    EXPECT_EQ(error("trace_ray({w = 0}, {0, 0}, true)"), "Invalid ray identification parameters!");
    EXPECT_EQ(error("ray_pos({}, 0)"), "Surface info missing on ray path!");
    EXPECT_EQ(error("ray_pos({}, -1)"), "Surface info missing on ray path!");
    EXPECT_EQ(error("ray_pos({}, 2, 9)"), "Surface info missing on ray path!");
    EXPECT_EQ(error("ray_dir_emergent({}, 4)"), "Surface info missing on ray path!");
    EXPECT_EQ(error("ray_opd({}, 0)"), "While parsing surface id: surface position was zero!");
    EXPECT_EQ(error("ray_opd({}, -1)"), "While parsing surface id: surface position was zero!");  // "S 0" is read first
    EXPECT_EQ(error("ray_opd({}, -2, 2)"), "S -2 : Position invalid!");
    EXPECT_EQ(error("ray_opd({}, 4)"),
              "While parsing surface id: surface position exceeds number of sequential surfaces!");
    EXPECT_EQ(error("ray_pos({r = 9}, 2)"), "Ray not found!");
    EXPECT_EQ(vec("ray_pos({}, 3)"), before);

    g_ref_rays.fo_props[0].valid = false;
    EXPECT_EQ(error("trace_ray({}, {0, 1}, true)"), "Could not start: iterator_trouble");
    EXPECT_EQ(error("trace_ray({}, {0, 1}, false)"), "Could not start: iterator_trouble");
    EXPECT_EQ(vec("ray_pos({}, 3)"), before);
    g_ref_rays.fo_props[0].valid = true;
}

// The Airy disc 2.44 lambda0 F2 / (D n) of the thick lens (lambda0 = n lambda
// the vacuum wavelength of the primary air wavelength lambda in micrometres, D
// the entrance pupil 1, n the index of the air at the image: 2.44 lambda F2 /
// D), and an axial spot centred on the chief ray.
TEST_F(RayCommands, SpotDataOfTheAxialField) {
    lens();
    const double power = (n_glass - 1.0) * (c1 - c2 + (n_glass - 1.0) * thick * c1 * c2 / n_glass);
    const double lambda = number("get('WL W 1')");
    ok("s = spot_data()");
    EXPECT_NEAR(number("s.airy"), 2.44 * lambda * 1e-3 / power, 1e-9);
    EXPECT_EQ(text("s.rays == #s.spots and math.type(s.rays)"), "integer");
    EXPECT_LT(std::abs(number("s.chf2cen[1]")) + std::abs(number("s.chf2cen[2]")), 1e-9);
    EXPECT_EQ(numbers("s.rms"), numbers("spot_data({}).rms"));
    EXPECT_EQ(numbers("s.airy"), numbers("spot_data({sur = 'S 3', grid = 4}).airy"));
}

}  // namespace
