// User rays from Lua (add_ray, del_ray, num_of_user_rays, reset_user_rays) and
// first order along a node's ray (first_order(node, end_surface)), through the
// real application's Lua state on lenses built in the real lists. Rays in the
// default system (three planes, THI 1 on the first two) go straight, so their
// traces are exact: a start (x, y) with slopes (sx, sy) meets the image plane
// at (x + 2 sx, y + 2 sy).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "rays/ray_list.hpp"
#include "tests/unit/lua_lens_fixture.hpp"

class UserRayCommands : public LuaLensFixture {
public:
    ~UserRayCommands() override { g_user_rays.reset_user_rays(); }
    // User ray k (0-based) of wavelength 1, zoom position 1, traced.
    static const k_Ray& user_ray(std::uint64_t k) {
        const k_Ray* r = g_user_rays.get_user_ray({k, 0, 0, 0});
        EXPECT_NE(r, nullptr);
        return *r;
    }
    std::string count(const std::string& args) { return out("io.write(num_of_user_rays(" + args + "))"); }
};

// Added, counted, traced and deleted; the wrappers leave no global behind and
// none of the commands records undo.
TEST_F(UserRayCommands, AddedCountedTracedAndDeleted) {
    const std::string stack = undo_listing();
    ok("add_ray{pos = {1, 2}, dir = {0.1, 0}}");
    EXPECT_EQ(count("1"), "1");
    const k_Ray& r = user_ray(0);
    EXPECT_EQ(r.status, k_Type_RayStatus::success);
    EXPECT_EQ(r.current.sur, (k_Surf_ID{0, 2}));
    EXPECT_NEAR(r.current.pos.x(), 1.2, 1e-12);
    EXPECT_NEAR(r.current.pos.y(), 2.0, 1e-12);
    EXPECT_NEAR(r.start.state.dir.x(), 0.1 / std::sqrt(1.01), 1e-15);
    EXPECT_NEAR(r.start.state.dir.z(), 1.0 / std::sqrt(1.01), 1e-15);
    EXPECT_EQ(r.start.state.medium.str(), "AIR");

    ok("add_ray{pos = {2, 0}} add_ray{pos = {{3}, {0}}, w = 1, z = 1}");
    EXPECT_EQ(count("1, 1"), "3");
    ok("del_ray(2, 1)");
    EXPECT_EQ(count("1"), "2");
    EXPECT_EQ(user_ray(1).start.state.pos.x(), 3.0);
    // Numbers beyond the store are refused, and change nothing.
    EXPECT_EQ(error_of("del_ray(7, 1)"), "User ray 7 : Position out of range, W 1 has 2 user rays at zoom position 1!");
    EXPECT_EQ(error_of("del_ray(0, 1)"), "User ray 0 : Position out of range, W 1 has 2 user rays at zoom position 1!");
    EXPECT_EQ(error_of("del_ray(1, 99)"), " W 99 : Position out of range!");
    EXPECT_EQ(error_of("del_ray(1, 1, 2)"), "Zoom position out of range!");
    EXPECT_EQ(error_of("num_of_user_rays(99)"), " W 99 : Position out of range!");
    EXPECT_EQ(error_of("num_of_user_rays(1, 2)"), "Zoom position out of range!");
    EXPECT_EQ(count("1"), "2");
    EXPECT_EQ(out("io.write(tostring(rawget(_G, 'zpos')))"), "nil");
    ok("reset_user_rays()");
    EXPECT_EQ(count("1"), "0");
    EXPECT_EQ(undo_listing(), stack);
}

// Nodes that are refused, and the store left as it was.
TEST_F(UserRayCommands, NodeRefusals) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"{}", "While parsing user ray node: position table is missing!"},
        {"{pos = 5}", "[string \"add_ray{pos = 5}\"]:1: add_ray: the key pos must be a table, got 5; use add_ray(node)"},
        {"{pos = {1}}", "While parsing user ray node: position table is empty or too small!"},
        {"{pos = {{1, 2}}}", "While parsing user ray node: position table is empty or too small!"},
        {"{pos = {0, 0}, dir = {1}}", "While parsing user ray node: direction table is empty or too small!"},
        {"{pos = {0, 0}, jv = {{1, 0}}}", "While parsing user ray node: Jones vector table is empty or too small!"},
        {"{pos = {0, 0}, jv = {{1}, {0}}}", "While parsing user ray node: Jones vector table is empty or too small!"},
        {"{pos = {0, 0}, z = 2, w = 1}", "Zoom position exceeds system zooms!"},
        {"{pos = {0, 0}, w = 9}", "Ray data inconsistant, user ray generation failed!"},
        {"{pos = {0, 0}, sur = 'S 0'}", "While parsing surface id: surface position was zero!"},
        {"{pos = {0, 0}, sur = 'N 1'}",
         "While parsing surface id: surface position exceeds number of non-sequential surfaces!"},
        // A misspelt key is refused before anything is read, not taken as absent
        // (a direction along the axis, the default surface...).
        {"{pos = {0, 0}, direction = {0.1, 0}}", "While parsing user ray node: unrecognized key direction!"},
        {"{pos = {0, 0}, Z = 2}", "While parsing user ray node: unrecognized key Z!"},
        {"{Pos = {0, 0}}", "While parsing user ray node: unrecognized key Pos!"},
    };
    for (const auto& [node, message] : cases) EXPECT_EQ(error_of(std::string("add_ray") + node), message) << node;
    // Without "w" a zoom position beyond the system fails in the primary
    // wavelength's look-up.
    const std::string e = error_of("add_ray{pos = {0, 0}, z = 2}");
    EXPECT_EQ(e.substr(e.size() - 29), ": Zoom position out of range!") << e;
    EXPECT_EQ(count("1"), "0");
}

// The Jones vector along the ray's local axes, normalised; a slope turns the
// field with the ray (transverse to it).
TEST_F(UserRayCommands, JonesVectorsBecomeUnitTransverseFields) {
    ok("add_ray{pos = {0, 0}} add_ray{pos = {0, 0}, jv = {{3, 0}, {4, 0}}} "
       "add_ray{pos = {0, 0}, jv = {{0, 1}, {0, 0}}} add_ray{pos = {0, 0}, dir = {0.1, 0.2}}");
    using c = std::complex<double>;
    const std::vector<Eigen::Vector3cd> fields{
        {1.0, 0.0, 0.0}, {0.6, 0.8, 0.0}, {c(0.0, 1.0), 0.0, 0.0}};
    for (std::uint64_t k = 0; k < fields.size(); ++k)
        EXPECT_LT((user_ray(k).start.state.E - fields[k]).norm(), 1e-15) << k;
    const k_Param_RayTrace& s = user_ray(3).start;
    EXPECT_NEAR(s.state.E.norm(), 1.0, 1e-15);
    EXPECT_LT(std::abs(s.state.E.dot(s.state.dir.cast<c>())), 1e-15);
}

// After a mirror a sequential start runs backwards along its local axis; a
// non-sequential one keeps the node's sense.
TEST_F(UserRayCommands, StartAfterAMirrorRunsBackwards) {
    set(1, P::RFR, std::string("REFLECT"));
    ok("add_ray{pos = {0, 0}, dir = {0.1, 0}, sur = 'S 3'} "
       "add_ray{pos = {0, 0}, dir = {0.1, 0}, sur = 'S 3', seq = false}");
    const double a = 0.1 / std::sqrt(1.01), b = 1.0 / std::sqrt(1.01);
    EXPECT_LT((g_user_rays.get_user_rays({0, 0, 0, 0})[0]->start.state.dir - Eigen::Vector3d(a, 0, -b)).norm(), 1e-15);
    EXPECT_LT((g_user_rays.get_user_rays({0, 0, 0, 0})[1]->start.state.dir - Eigen::Vector3d(a, 0, b)).norm(), 1e-15);
}

// first_order(node, end) on the thick singlet (n 1.5, R1 +80, R2 -80, t 4):
// from the front vertex to the rear vertex both sections give the thick-lens
// figures; a slope with the default Jones vector is a consistent node; the
// refusals.
TEST_F(UserRayCommands, FirstOrderAlongANodesRay) {
    const double n = 1.5, t = 4.0, p = 0.5 / 80.0;
    const double phi = 2 * p - p * p * t / n, f = 1.0 / phi, h1 = p * t / (n * phi), h2 = -h1;
    singlet(1.0 / 80.0, -1.0 / 80.0, t, "N150", 100.0, 66.0);
    const char* dump =
        "local function dump(t) for i = 1, 10 do io.write(string.format('%.17g %.17g ', t.FO[i][1], t.FO[i][2])) "
        "end for i = 1, 4 do for j = 1, 3 do io.write(string.format('%.17g ', t.REF[i][j])) end end end ";
    for (const char* call : {"first_order({pos = {0, 0}}, 0)", "first_order({pos = {0, 0}, sur = 'S 2'}, 3)"}) {
        const std::vector<double> v = numbers(out(std::string(dump) + "dump(" + call + ")"));
        ASSERT_EQ(v.size(), 32u) << call;
        const double tol = 1e-9 * f;
        for (int axis = 0; axis < 2; ++axis) {
            EXPECT_NEAR(v[0 + axis], -f, tol) << call;
            EXPECT_NEAR(v[2 + axis], f, tol) << call;
            EXPECT_NEAR(v[10 + axis], h1, tol) << call;  // PP1 from the start surface
            EXPECT_NEAR(v[12 + axis], h1, tol) << call;  // NP1
            EXPECT_NEAR(v[16 + axis], h2, tol) << call;  // PP2 from the end surface
            EXPECT_NEAR(v[18 + axis], h2, tol) << call;  // NP2
        }
        // The base ray runs along the axis: start and end directions +z.
        for (int r : {1, 3})
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(v[20 + 3 * r + j], j == 2 ? 1.0 : 0.0, 1e-12) << call;
    }
    EXPECT_EQ(out("io.write(#first_order({pos = {0, 1}, dir = {0.02, 0}}, 0).FO)"), "10");

    const std::vector<std::pair<const char*, const char*>> cases{
        {"first_order({pos = {0, 0}}, 4)", "Raytrace failed during ABCD matrix construction!"},
        {"first_order({pos = {0, 0}, sur = 'S 3'}, 2)", "Raytrace failed during ABCD matrix construction!"},
        {"first_order({pos = {0, 0}, w = 9}, 0)", "Node parameters are inconsistent!"},
        {"first_order({pos = {0, 0}, z = 2, w = 1}, 0)", "Zoom position exceeds system zooms!"},
        {"first_order({}, 0)", "While parsing user ray node: position table is missing!"},
        {"first_order({pos = {0, 1}, surf = 'S 3'}, 0)", "While parsing user ray node: unrecognized key surf!"},
    };
    for (const auto& [line, message] : cases) EXPECT_EQ(error_of(line), message) << line;
}
