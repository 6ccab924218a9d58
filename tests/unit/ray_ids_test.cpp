// Surfaces, rays, f/z/w selections and local positions named by Lua values,
// read against a singlet in the real lists.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.hpp"
#include "commands/ray_ids.hpp"
#include "first_order/ray_ident.hpp"
#include "first_order/ref_rays.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/ray_list.hpp"
#include "system/field_list.hpp"
#include "system/field_point.hpp"
#include "system/wavelength_list.hpp"
#include "test_support.hpp"
#include "trace_fixture.hpp"

namespace {

using namespace Undo_UI;

// Shared ground for tests of the parsers that turn Lua values into ray, surface, field, zoom and
// wavelength indexes. The parsers read global lists, so a test first shapes these lists, with
// lens() or by inserting wavelengths and fields, and only then parses. Lua positions mostly count
// from 1 and the C++ indexes from 0, which is why the expected values are often one less than the
// text.
class RayIds : public TraceFixture {
public:
    lua::State L;

    // Only Lua's base library is opened, so the expressions handed to table() have to get by with
    // literals and operators, such as 0/0 for a NaN.
    RayIds() { L.open_library(LUA_GNAME, luaopen_base); }
    ~RayIds() override {
        g_ref_rays.live = false;
        g_user_rays.reset_user_rays();
        std::unique_ptr<k_Ray> none;
        // Passing an empty pointer drops the last single ray, which a bare find_ray("{}") would
        // otherwise still answer in a later test.
        g_user_rays.set_last_ray(none);
        // Two tests insert a second wavelength and make it primary; without the reset, an absent
        // "w" would go on reading 1 in tests that expect 0.
        g_system_wavelengths.reset();
    }
    // Object 100 before a singlet of radii 80 and -80 (N150, 4 thick), the
    // stop at its front vertex, image 66 behind it; reference rays computed.
    static void lens() {
        singlet(1.0 / 80.0, -1.0 / 80.0, 4.0, "N150", 100.0, 66.0);
        // The reference rays belong to the system as it stands at this call, so it has to come
        // after the singlet is built.
        g_ref_rays.update_all();
        ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();
    }
    // A Lua value made by an expression; it stays on the stack.
    lua::Table table(const std::string& expr) {
        // The prefix turns a bare expression into a chunk that leaves its value on top of the
        // stack, where index -1 finds it. The value need not be a table: a test passes 42 this
        // way.
        L.safe_script("return " + expr);
        return lua::Table(L, -1);
    }
};

// The number in an id is a position counted from 1 in its list. The lens has object, front, rear
// and image surface, so "S 4" is index 3 and "S 5" is the first position refused.
TEST_F(RayIds, SurfaceIdStrings) {
    lens();  // four sequential surfaces, no non-sequential one
    struct Case {
        const char* id;
        k_Surf_ID sur;
    };
    // The third and fourth cases show that a word before the surface, here THI, is skipped and
    // that the type letter may be lower case.
    for (const Case& c : {Case{"S 1", {0, 0}}, Case{"S 4", {0, 3}}, Case{"THI S 2", {0, 1}}, Case{"s 3", {0, 2}}})
        EXPECT_EQ(parse_surface_id(c.id), c.sur) << c.id;
    struct Refusal {
        const char* id;
        const char* message;
    };
    // The order of the checks shows in the W cases: "W 0" is refused for its zero position, and
    // only "W 1" gets as far as the unknown type. "N 1" fails because the lens has no
    // non-sequential surface.
    for (const Refusal& r : {
             Refusal{"S 0", "While parsing surface id: surface position was zero!"},
             Refusal{"N 0", "While parsing surface id: surface position was zero!"},
             Refusal{"W 0", "While parsing surface id: surface position was zero!"},
             Refusal{"S 5", "While parsing surface id: surface position exceeds number of sequential surfaces!"},
             // A negative position is never taken as an index.
             Refusal{"S -1", "S -1 : Position invalid!"},
             Refusal{"N 1", "While parsing surface id: surface position exceeds number of non-sequential surfaces!"},
             Refusal{"W 1", "While parsing surface id: unrecognized surface type!"},
             Refusal{"F 1", "While parsing surface id: unrecognized surface type!"},
         })
        EXPECT_EQ(message_of<std::exception>([&] { parse_surface_id(r.id); }), r.message) << r.id;
    EXPECT_EQ(message_of<std::exception>([] { parse_surface_id(""); }), "Empty ID string!");
}

TEST_F(RayIds, RayTables) {
    g_system_wavelengths.ins_denizen(1, {});
    g_system_wavelengths.set_pwl(1, 0);  // so that an absent "w" reads 1, not 0
    struct Case {
        const char* table;
        k_Ray_ID id;  // ray, wavelength, zoom, field
        bool user;
    };
    // The indexes are unsigned, so a value below the first position wraps instead of failing here:
    // w = 0 becomes 0 - 1 = UINT64_MAX, and f = -1 becomes UINT64_MAX - 1. Parsing a ray table
    // does not check ranges; find_ray answers nullptr for such indexes.
    const std::uint64_t huge = UINT64_MAX;
    // An explicit f = 0 selects user rays, where r counts from 1, so r = 3 gives index 2; for a
    // reference ray r = 3 would stay 3. An absent f also gives field 0, so only the returned flag
    // tells the two apart. With w given, zoom position 9 passes as index 8, because no primary
    // wavelength has to be looked up for it.
    for (const Case& c : {
             Case{"{}", {0, 1, 0, 0}, false},
             Case{"{r = 'yp'}", {3, 1, 0, 0}, false},
             Case{"{r = 'Ch'}", {0, 1, 0, 0}, false},
             Case{"{r = 1}", {1, 1, 0, 0}, false},  // XP: a reference number is not shifted
             Case{"{w = 2}", {0, 1, 0, 0}, false},
             Case{"{w = 1, f = 3, r = 'XM'}", {2, 0, 0, 2}, false},
             Case{"{f = 0, r = 3}", {2, 1, 0, 0}, true},
             Case{"{f = 0}", {0, 1, 0, 0}, true},
             Case{"{f = 0, r = 1}", {0, 1, 0, 0}, true},
             Case{"{f = 2.0, r = 'CH'}", {0, 1, 0, 1}, false},  // a float of integral value is the integer
             Case{"{r = 2.0}", {2, 1, 0, 0}, false},
             Case{"{f = 0.0, r = 2}", {1, 1, 0, 0}, true},
             Case{"{r = -1}", {huge, 1, 0, 0}, false},
             Case{"{f = -1}", {0, 1, 0, huge - 1}, false},
             Case{"{z = 9, w = 1}", {0, 0, 8, 0}, false},
             Case{"{w = 0}", {0, huge, 0, 0}, false},
         }) {
        // A fresh id for each case keeps an index set by one table from hiding a key that the next
        // one fails to fill in.
        k_Ray_ID id;
        EXPECT_EQ(parse_ray_table(table(c.table), id), c.user) << c.table;
        EXPECT_EQ(id, c.id) << c.table;
    }
    struct Refusal {
        const char* table;
        const char* message;
    };
    // Ray names ignore case but keys do not, so R is an unknown key. A string is looked up as a
    // name and never converted, so '3' is refused although 3 would be a ray number.
    for (const Refusal& r : {
             Refusal{"{r = 2.5}", "the key r must be an integer, got 2.5"},
             Refusal{"{f = 2.5}", "the key f must be an integer, got 2.5"},
             Refusal{"{w = '2'}", "the key w must be an integer, got '2'"},
             Refusal{"{z = true}", "the key z must be an integer, got true"},
             Refusal{"{r = true}", "the key r must be a ray name or an integer, got true"},
             Refusal{"{r = {}}", "the key r must be a ray name or an integer, got a table"},
             Refusal{"{r = '3'}", "Ray id string not recognized!"},
             Refusal{"{r = 'CHX'}", "Ray id string not recognized!"},
             // Every key is read before the primary wavelength of the zoom
             // position is looked up, and the ray's name is looked up after it.
             Refusal{"{z = 9, r = 2.5}", "the key r must be an integer, got 2.5"},
             Refusal{"{z = 9, r = 'CHX'}", "PWL : Zoom position out of range!"},
             Refusal{"{z = 0}", "PWL : Zoom position out of range!"},
             Refusal{"{R = 'CH'}", "unrecognized key R in the ray table"},
         }) {
        k_Ray_ID id;
        EXPECT_EQ(message_of<std::exception>([&] { parse_ray_table(table(r.table), id); }), r.message) << r.table;
    }
}

// An empty table, or a value that is no table, means the last single ray. A key such as r or f
// switches to the reference rays, or with f = 0 to the user rays, and an index that names no ray
// gives nullptr instead of an exception.
TEST_F(RayIds, FindRayNamesTheLastTracedReferenceOrUserRay) {
    lens();
    EXPECT_EQ(find_ray(table("{}")), nullptr);  // nothing traced yet
    // The trace is run for its side effect: it leaves its ray as the last single ray, which the
    // lookups below must return by identity.
    k_Ray_Ident({0, 0, 0, 0}).trace_ray_to_surface({0.1, 0.2}, {0, 2});
    const k_Ray* last = g_user_rays.get_last_ray();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(find_ray(table("{}")), last);
    EXPECT_EQ(find_ray(table("42")), last);  // not a table
    EXPECT_EQ(find_ray(table("{r = 'YM'}")), g_ref_rays.get_ref_ray({4, 0, 0, 0}));
    // The comparison above would also hold if both lookups gave nullptr, so the ray's existence is
    // checked separately. The names CH, XP, XM, YP and YM stand for 0 to 4, which makes r = 5 the
    // first number past them.
    EXPECT_NE(find_ray(table("{r = 'YM'}")), nullptr);
    EXPECT_EQ(find_ray(table("{r = 5}")), nullptr);
    EXPECT_EQ(find_ray(table("{r = -1}")), nullptr);
    EXPECT_EQ(find_ray(table("{f = 2}")), nullptr);
    EXPECT_EQ(find_ray(table("{f = -1}")), nullptr);
    EXPECT_EQ(find_ray(table("{f = 0}")), nullptr);  // no user ray

    k_Param_RayTrace start;
    start.state.sur = {0, 0};
    g_user_rays.reset_user_rays();  // shaped to the system
    // Two user rays make r = 2 the last valid position (index 1) and r = 3 the first one past the
    // end.
    g_user_rays.add_user_ray(start, 0);
    g_user_rays.add_user_ray(start, 0);
    EXPECT_EQ(find_ray(table("{f = 0, r = 2}")), g_user_rays.get_user_ray({1, 0, 0, 0}));
    EXPECT_NE(find_ray(table("{f = 0, r = 2}")), nullptr);
    EXPECT_EQ(find_ray(table("{f = 0, r = 1}")), find_ray(table("{f = 0}")));
    EXPECT_EQ(find_ray(table("{f = 0, r = 3}")), nullptr);
}

TEST_F(RayIds, TargetStarts) {
    lens();
    k_Ray_ID id;
    // The value (9, 9) is a marker: it must be overwritten on success and, in the refusals below,
    // still be there afterwards.
    Eigen::Vector2d xy(9, 9);
    parse_target_start(table("{r = 'XP'}"), table("{1.5, -2}"), id, xy);
    EXPECT_EQ(xy, Eigen::Vector2d(1.5, -2.0));
    EXPECT_EQ(id, (k_Ray_ID{1, 0, 0, 0}));
    struct Refusal {
        const char* rays;
        const char* position;
        const char* message;
    };
    // The case with f = 0 has a bad position too, yet the message is about the field: user rays
    // are ruled out before the position is read. In Lua 0/0 is a NaN and -1/0 is minus infinity,
    // so both reach the finiteness check as numbers.
    for (const Refusal& r : {
             Refusal{"{}", "{1, 2, 3}", "Local position must provide X and Y position!"},
             Refusal{"{}", "{1}", "Local position must provide X and Y position!"},
             Refusal{"{}", "{}", "Local position must provide X and Y position!"},
             Refusal{"{}", "{0/0, 1}", "Local position must be finite!"},
             Refusal{"{}", "{1, -1/0}", "Local position must be finite!"},
             Refusal{"{f = 0}", "{'x'}", "Targeted tracing must start from a field!"},
             // a table of rows is no position
             Refusal{"{}", "{{1, 2}}", "Local position must provide X and Y position!"},
             Refusal{"{}", "{{0}, {0.5}}", "Local position must provide X and Y position!"},
             Refusal{"{}", "{1, {2}}", "Local position must provide X and Y position!"},
         }) {
        k_Ray_ID fresh;
        Eigen::Vector2d out(9, 9);
        EXPECT_EQ(message_of<std::exception>([&] { parse_target_start(table(r.rays), table(r.position), fresh, out); }), r.message)
            << r.position;
        // A refused position must leave the caller's point as it was, so the output may be written
        // only after the checks have passed.
        EXPECT_EQ(out, Eigen::Vector2d(9, 9));
    }
}

// Unlike a ray table, this selection is checked against the system: f = 0 is an error, not a user
// ray, and z = 5 is refused even when w is given. A negative position is reported as 0, as for w =
// -2.
TEST_F(RayIds, FieldZoomWavelengthTables) {
    g_system_wavelengths.ins_denizen(1, {});
    g_system_wavelengths.set_pwl(1, 0);
    // The list may already hold fields, so filling starts at its present size and stops at three;
    // f = 3 is then the last valid position and f = 4 the first refused.
    for (std::uint64_t i = g_fields.size(); i < 3; ++i) g_fields.ins_denizen(i, std::make_shared<k_DenField>());
    // One more zoom position makes two, so z = 2 is valid and z = 3 is not. The case {f = 3, z =
    // 2} expects wavelength index 1, so the second wavelength has to be primary there as well.
    zooms(1);
    struct Case {
        const char* table;
        std::uint64_t field, zoom, wl;
    };
    // An integral float is the integer.
    for (const Case& c : {Case{"{}", 0, 0, 1}, Case{"{f = 3, z = 2}", 2, 1, 1}, Case{"{w = 1, f = 2.0}", 1, 0, 0},
                          Case{"{z = 2.0, w = 2}", 0, 1, 1}}) {
        const k_FZW r = parse_fwz(table(c.table));
        EXPECT_EQ(r.field, c.field) << c.table;
        EXPECT_EQ(r.zoom, c.zoom) << c.table;
        EXPECT_EQ(r.wl, c.wl) << c.table;
    }
    // Every index the system does not have, and every value that is no
    // integer, is refused.
    for (const auto& [t, message] : std::vector<std::pair<const char*, std::string>>{
             {"{z = 3}", "PWL : Zoom position out of range!"},
             {"{z = 5, w = 2}", "PWL : Zoom position out of range!"},
             {"{f = 4}", " F 4 : Position out of range!"},
             {"{f = 0}", " F 0 : Position invalid!"},
             {"{w = 3}", " W 3 : Position out of range!"},
             {"{w = -2}", " W 0 : Position invalid!"},
             {"{f = 2.5}", "the key f must be an integer, got 2.5"},
             {"{z = '1'}", "the key z must be an integer, got '1'"},
             {"{w = {}}", "the key w must be an integer, got a table"},
             {"{f = 1e300}", "the key f must be an integer, got 1e+300"},
         })
        EXPECT_EQ(message_of<std::exception>([&] { parse_fwz(table(t)); }), message) << t;
}

TEST_F(RayIds, AnalysisOptions) {
    lens();
    // Without a "sur" key the option falls back to the last sequential surface, here the image at
    // index 3.
    EXPECT_EQ(read_sur_option(table("{}")), (k_Surf_ID{0, 3}));
    // A whole number names the sequential surface at that position, as "S n".
    EXPECT_EQ(read_sur_option(table("{sur = 3}")), (k_Surf_ID{0, 2}));
    EXPECT_EQ(read_sur_option(table("{sur = 3.0}")), (k_Surf_ID{0, 2}));
    EXPECT_EQ(read_sur_option(table("{sur = 'S 2'}")), (k_Surf_ID{0, 1}));
    // A whole number outside the list gets the same messages as the matching "S n" string, while a
    // fraction, a boolean or a NaN is refused earlier as being neither an id nor a position.
    for (const auto& [t, message] : std::vector<std::pair<const char*, std::string>>{
             {"{sur = 'S 0'}", "While parsing surface id: surface position was zero!"},
             {"{sur = 0}", "While parsing surface id: surface position was zero!"},
             {"{sur = 5}", "While parsing surface id: surface position exceeds number of sequential surfaces!"},
             {"{sur = 2.5}", "the key sur must be a surface id or number, got 2.5"},
             {"{sur = true}", "the key sur must be a surface id or number, got true"},
             {"{sur = 0/0}", "the key sur must be a surface id or number, got nan"},
         })
        EXPECT_EQ(message_of<std::exception>([&] { read_sur_option(table(t)); }), message) << t;
    EXPECT_EQ(read_sym_option(table("{}")), k_Type_Symmetry::NONE);
    // The type is checked before the name, so a number gets the message about strings and not the
    // one about an unknown symmetry.
    EXPECT_EQ(message_of<std::exception>([&] { read_sym_option(table("{sym = 1}")); }),
              "the key sym must be a string, got 1");
    EXPECT_EQ(read_sym_option(table("{sym = 'rot'}")), k_Type_Symmetry::ROT);
    EXPECT_EQ(message_of<std::exception>([&] { read_sym_option(table("{sym = 'XY'}")); }),
              "While parsing symmetry: unrecognized symmetry type!");
}

// Nodes of a traced ray in their surfaces' frames: the points on the two
// spheres lie on them (sag c r^2 / (1 + sqrt(1 - c^2 r^2)) from their vertices),
// the rear one at the targeted point, and the field is a transverse Jones
// vector of the same power.
TEST_F(RayIds, PathNodesInTheirSurfacesFrames) {
    lens();
    ASSERT_EQ(k_Ray_Ident({0, 0, 0, 0}).trace_ray_to_surface({0.4, -0.3}, {0, 2}), k_Type_RayStatus::success);
    const k_Ray& ray = *g_user_rays.get_last_ray();
    const std::vector<k_Ray_State> path = ray_path_states(&ray);
    // Seven nodes are the start plus two for each of the three surfaces that follow the object.
    ASSERT_EQ(path.size(), 7u);  // start, then leaving and reaching S2, S3, S4
    int on_spheres = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // The node borrows everything but its state from the ray's start record, because
        // ray_state_to_local takes a whole record and not a bare state.
        k_Param_RayTrace node = ray.start;
        node.state = path[i];
        const k_Param_RayTrace local = ray_state_to_local(node);
        // The comparison is exact on purpose: the component along the ray must be zero, not merely
        // small. The power check below then shows that nothing was lost in dropping from three
        // components to two.
        EXPECT_EQ(local.state.E[2], std::complex<double>(0.0, 0.0));
        EXPECT_NEAR(local.state.E.squaredNorm(), path[i].E.squaredNorm(), 1e-12) << i;
        EXPECT_NEAR(local.state.dir.norm(), 1.0, 1e-12);
        EXPECT_EQ(local.state.sur, path[i].sur);
        const std::uint64_t s = path[i].sur.list_index;
        if (s == 1 || s == 2) {
            // The rear sphere curves the other way, so its sag is negative. At the target (0.4,
            // -0.3), r^2 is 0.25 and z is about -0.25 / 160 = -0.00156.
            const double c = s == 1 ? 1.0 / 80.0 : -1.0 / 80.0;
            const double r2 = local.state.pos.head<2>().squaredNorm();
            EXPECT_NEAR(local.state.pos.z(), c * r2 / (1.0 + std::sqrt(1.0 - c * c * r2)), 1e-12) << i;
            ++on_spheres;
        }
        if (i == 4) {  // reaching the rear sphere
            EXPECT_EQ(s, 2u);
            // The tolerance is far wider than the 1e-12 used for the sag: the aim only iterates
            // until it is close to the target, whereas the point it reaches lies on the sphere to
            // rounding.
            EXPECT_LT((local.state.pos.head<2>() - Eigen::Vector2d(0.4, -0.3)).norm(), 1e-3);
        }
    }
    // Two nodes on the front and two on the rear sphere; the count makes sure that the checks
    // inside the condition really ran.
    EXPECT_EQ(on_spheres, 4);
    k_Param_RayTrace end = ray.start;
    end.state = path.back();
    EXPECT_EQ(ray_path_states(&ray).back().pos, path.back().pos);  // the ray is not touched

    // Only the surface id is changed, so the refusal can come from nothing else. Index 9 is past
    // the four sequential surfaces, and {1, 0} asks for a non-sequential surface that the lens
    // does not have.
    end.state.sur = {0, 9};
    EXPECT_EQ(message_of<std::exception>([&] { ray_state_to_local(end); }), "Surface on ray path not found!");
    end.state.sur = {1, 0};
    EXPECT_EQ(message_of<std::exception>([&] { ray_state_to_local(end); }), "Surface on ray path not found!");
}

}  // namespace
