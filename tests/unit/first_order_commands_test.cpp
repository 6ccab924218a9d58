// First order from Lua, the image-thickness tie to the paraxial image and the
// reference rays' aiming switches, through the real application's Lua state
// on lenses built in the real lists. Expected figures are the thick-lens
// closed forms in air: powers p1 = (n - 1) c1, p2 = -(n - 1) c2,
// phi = p1 + p2 - p1 p2 t / n, principal planes h1 = p2 t / (n phi) behind the
// front vertex and h2 = -p1 t / (n phi) from the rear vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "base/exceptions.hpp"
#include "commands/ref_switch_system.hpp"
#include "first_order/ref_rays.hpp"
#include "tests/unit/lua_lens_fixture.hpp"
#include "tests/unit/surface_state_text.hpp"

namespace {

// The singlet: n 1.5, R1 +80, R2 -80, t 4, object 100 before it, stop at the
// front vertex, image plane 66 behind it.
constexpr double n = 1.5, t = 4.0, p1 = 0.5 / 80.0, p2 = 0.5 / 80.0;
const double phi = p1 + p2 - p1 * p2 * t / n, f = 1.0 / phi;
const double h1 = p2 * t / (n * phi), h2 = -p1 * t / (n * phi);
// The image of an object d before the front vertex, from the rear vertex.
double image_distance(double d) { return h2 + 1.0 / (1.0 / f - 1.0 / (d + h1)); }

}  // namespace

class FirstOrderCommands : public LuaLensFixture {
public:
    static void build_singlet() { singlet(1.0 / 80.0, -1.0 / 80.0, t, "N150", 100.0, 66.0); }
    static double thi(std::uint64_t pos) { return std::get<double>(g_seq_surf_list.get_value(pos, P::THI, 0)); }
    static std::string thi_state(std::uint64_t pos) {
        std::ostringstream s;
        s << std::setprecision(17);
        write_prm_state(s, g_seq_surf_list.get_prm_state(pos, P::THI));
        return s.str();
    }
    // The finite differences resolve the image distance to some parts in 1e9.
    static void expect_image_at(std::uint64_t pos, double d) {
        EXPECT_NEAR(thi(pos), image_distance(d), 1e-8 * image_distance(d));
    }
};

// first_order() against the thick-lens figures: focal lengths, back and front
// focal distances, principal and nodal planes (air on both sides), the pupils
// of a stop at the front vertex, and the same table for first_order(1).
TEST_F(FirstOrderCommands, ZoomTableHoldsTheThickLensFigures) {
    build_singlet();
    const std::string text = out(
        "local t = first_order() "
        "for _, k in ipairs{'F1', 'F2', 'PP1', 'NP1', 'PP2', 'NP2', 'm_ENP', 'Ref_ENP'} do "
        "io.write(string.format('%.17g ', t[k])) end "
        "for _, k in ipairs{'ENP_POS', 'ENP_DIR', 'XP_POS', 'XP_DIR'} do "
        "for i = 1, 3 do io.write(string.format('%.17g ', t[k][i])) end end "
        "io.write(tostring(t.ENP_POS[4] == nil and t.XP_POS[4] == nil and t.Ref_XP == nil), ' ') "
        "local u = first_order(1) for k, x in pairs(t) do "
        "if type(x) == 'table' then for i = 1, 3 do assert(u[k][i] == x[i], k) end "
        "else assert(u[k] == x, k) end end");
    // Three-component pupil axes, no reference exit pupil.
    EXPECT_NE(text.find(" true "), std::string::npos) << text;
    const std::vector<double> v = numbers(text);
    ASSERT_EQ(v.size(), 20u);
    const double tol = 1e-9 * f;
    EXPECT_NEAR(v[0], -f, tol);
    EXPECT_NEAR(v[1], f, tol);
    EXPECT_NEAR(v[1] + v[4], f + h2, tol);   // back focal distance
    EXPECT_NEAR(v[0] + v[2], -(f - h1), tol);  // front focal point from the front vertex
    EXPECT_NEAR(v[2], h1, tol);
    EXPECT_NEAR(v[3], h1, tol);
    EXPECT_NEAR(v[4], h2, tol);
    EXPECT_NEAR(v[5], h2, tol);
    EXPECT_NEAR(v[6], 1.0, 1e-7);  // the stop is the entrance pupil
    EXPECT_EQ(v[7], 1.0);          // EPD 1
    // Entrance pupil at the front vertex, exit pupil its image through the
    // rear surface: 1 / xp = p2 + n / u with u = -t, on the axis.
    const double xp = 1.0 / (p2 + n / -t);
    const std::vector<double> axes{0, 0, 0, 0, 0, 1, 0, 0, xp, 0, 0, 1};
    for (std::size_t i = 0; i < axes.size(); ++i) EXPECT_NEAR(v[8 + i], axes[i], 1e-6) << i;
}

// Zoom positions outside the system; a zoom position without first order:
// errors from first_order, texts from the listing.
TEST_F(FirstOrderCommands, ZoomOutOfRangeAndNoFirstOrder) {
    build_singlet();
    EXPECT_EQ(error_of("first_order(0)"), "Zoom position out of range!");
    EXPECT_EQ(error_of("first_order(2)"), "Zoom position out of range!");
    EXPECT_EQ(out("io.write(qv___list_fir(0))"), "Error: zoom position out of range!");
    EXPECT_EQ(out("list_fo(2)"), "Error: zoom position out of range!\n");
    // Field heights with an object at infinity: no chief ray starts, not
    // even the axial point's.
    set(0, P::THI, 1e10);
    g_fields.set_value(0, P::FTYP, 0, std::string("HEIGHT"));
    ASSERT_FALSE(g_ref_rays.has_first_order(0));
    EXPECT_EQ(error_of("first_order()"), "First order properties were not estimated!");
    EXPECT_EQ(out("list_fo()"), "Error: first order properties were not estimated!\n");
}

// The listing at the console's precision (4): labels right-aligned in 13
// columns, a blank line before the pupils, one line break added by list_fo;
// the numbers are the closed forms written the same way.
TEST_F(FirstOrderCommands, ListingOfTheSinglet) {
    build_singlet();
    const double xp = 1.0 / (p2 + n / -t), m_xp = n * xp / -t;
    std::ostringstream e;
    e << std::setprecision(4);
    e << "First order properties (ray and surface local) for zoom 1:\nFO:\n"
      << "        F1 = " << -f << "\n        F2 = " << f << "\n     m_ENP = 1\n      m_XP = " << m_xp
      << "\n   ENP_POS = 0\n       PP1 = " << h1 << "\n       NP1 = " << h1 << "\n    XP_POS = " << xp
      << "\n       PP2 = " << h2 << "\n       NP2 = " << h2 << "\n\n   Ref ENP = 1\n   ENP POS = 0, 0, 0\n"
      << "   ENP DIR = 0, 0, 1\n    XP POS = 0, 0, " << xp << "\n    XP DIR = 0, 0, 1\n";
    EXPECT_EQ(out("list_fo()"), e.str());
    EXPECT_EQ(out("list_fo(1)"), e.str());
}

// The tie: THI before the image takes the paraxial image distance and follows
// it; a second tie fails and records nothing; undo gives THI back exactly,
// its variable mark and tolerance included; redo ties again.
TEST_F(FirstOrderCommands, TieFollowsTheParaxialImageAndUndoRestoresThi) {
    build_singlet();
    g_seq_surf_list.get_denizen(2)->vary(P::THI, 0);
    const std::string before = thi_state(2);
    g_seq_surf_list.get_denizen(2)->freeze(P::THI, 0);
    g_seq_surf_list.get_denizen(2)->set_tol(P::THI, 0, 0.25);
    const std::string toleranced = thi_state(2);
    ok("pim_reaction(true)");
    expect_image_at(2, 100.0);
    set(0, P::THI, 150.0);
    expect_image_at(2, 150.0);

    const std::string stack = undo_listing();
    const std::string tied = thi_state(2);
    EXPECT_EQ(error_of("pim_reaction(true)"), "THI S 3 : Cannot setup reaction, destination already reacting!");
    EXPECT_EQ(undo_listing(), stack);
    EXPECT_EQ(thi_state(2), tied);

    ok("undo()");
    EXPECT_EQ(thi_state(2), toleranced);
    EXPECT_EQ(thi(2), 66.0);
    ok("redo()");
    expect_image_at(2, 150.0);
    ok("undo()");
    EXPECT_EQ(thi_state(2), toleranced);

    // A variable mark is dropped by the tie and back with its undo.
    g_seq_surf_list.get_denizen(2)->del_tol(P::THI, 0);
    g_seq_surf_list.get_denizen(2)->vary(P::THI, 0);
    ASSERT_EQ(thi_state(2), before);
    ok("pim_reaction(true, 1)");
    ok("undo()");
    EXPECT_EQ(thi_state(2), before);
}

// The untie keeps THI's last value and stops the following; undo ties again.
// Its refusals: nothing to untie, a reaction to another parameter, a zoom
// position THI does not hold, zoom positions outside the system.
TEST_F(FirstOrderCommands, UntieAndRefusals) {
    build_singlet();
    EXPECT_EQ(error_of("pim_reaction(false)"), "THI S 3 : Cannot delete reaction, already not reacting!");
    ok("pim_reaction(true)");
    ok("pim_reaction(false)");
    const double kept = thi(2);
    EXPECT_NEAR(kept, image_distance(100.0), 1e-8 * kept);
    set(0, P::THI, 150.0);
    EXPECT_EQ(thi(2), kept);
    ok("undo()");
    expect_image_at(2, 150.0);
    ok("redo()");

    g_seq_surf_list.set_reaction(2, P::THI, {"THI S 0", 0, 0, 0.5, 0.0});
    const std::string stack = undo_listing();
    EXPECT_EQ(error_of("pim_reaction(false)"), "THI is not reacting for ideal image distance!");
    EXPECT_EQ(undo_listing(), stack);
    EXPECT_EQ(error_of("pim_reaction(true, 0)"), "Zoom position out of range!");
    EXPECT_EQ(error_of("pim_reaction(true, 2)"), "Zoom position out of range!");
    zooms(1);
    EXPECT_EQ(error_of("pim_reaction(false, 2)"), "THI is not zoomed");
    EXPECT_EQ(error_of("pim_reaction(true, 2)"),
              "THI S 3 : Cannot setup reaction, higher zoom needed but not zoomed!");
    EXPECT_EQ(undo_listing(), stack);
}

// A surface before the image that is ignored at a zoom position: the tie at
// that position goes to the nearest active surface before it, and the image
// lands on the paraxial image although the ignored surface's thickness (6)
// still lies between them; at a position where it is active, to it.
TEST_F(FirstOrderCommands, TieSkipsIgnoredSurfaces) {
    build_lens({{0.0, 100.0}, {1.0 / 80.0, t, "N150"}, {-1.0 / 80.0, 60.0}, {0.0, 6.0}, {0.0, 0.0}}, 1);
    zooms(1);
    for (std::uint64_t pos : {2, 3}) g_seq_surf_list.zoom_param(pos, P::THI);
    g_seq_surf_list.zoom_param(3, P::IGNR);
    set(3, P::IGNR, true, 0);
    ok("pim_reaction(true)");
    ok("pim_reaction(true, 2)");
    const auto reacting = [](std::uint64_t pos, std::uint64_t z) {
        return g_seq_surf_list.get_denizen(pos)->is_reacting(P::THI, z);
    };
    EXPECT_TRUE(reacting(2, 0));
    EXPECT_FALSE(reacting(3, 0));
    EXPECT_FALSE(reacting(2, 1));
    EXPECT_TRUE(reacting(3, 1));
    const double ignored = std::get<double>(g_seq_surf_list.get_value(3, P::THI, 0));
    ASSERT_EQ(ignored, 6.0);
    EXPECT_NEAR(thi(2) + ignored, image_distance(100.0), 1e-8 * image_distance(100.0));
    EXPECT_NEAR(g_seq_surf_list.get_glb_position(4, 0).z() - g_seq_surf_list.get_glb_position(2, 0).z(),
                image_distance(100.0), 1e-8 * image_distance(100.0));
    EXPECT_NEAR(std::get<double>(g_seq_surf_list.get_value(3, P::THI, 1)), image_distance(100.0) - 60.0,
                1e-8 * image_distance(100.0));
}

// The switches: their start values, undo and redo of each setting (also one
// that keeps the value), no record while undo is paused, and the binding
// layer's refusal of other arguments.
TEST_F(FirstOrderCommands, AimingSwitchesAreUndoable) {
    build_singlet();
    EXPECT_EQ(out("io.write(tostring(iterate_all_chiefs()), ' ', tostring(iterate_marginals()))"), "true false");
    ok("iterate_marginals(true)");
    EXPECT_TRUE(g_ref_rays.get_marginal_flag());
    ok("undo()");
    EXPECT_FALSE(g_ref_rays.get_marginal_flag());
    ok("redo()");
    EXPECT_TRUE(g_ref_rays.get_marginal_flag());
    ok("undo()");

    // Set to what it is, a switch changes nothing and records nothing.
    const std::string stack = undo_listing();
    ok("iterate_all_chiefs(true)");
    EXPECT_EQ(undo_listing(), stack);
    EXPECT_TRUE(g_ref_rays.get_chief_flag());

    const std::string paused = undo_listing();
    ok("pause_undo() iterate_all_chiefs(false) unpause_undo()");
    EXPECT_FALSE(g_ref_rays.get_chief_flag());
    EXPECT_EQ(undo_listing(), paused);
    ok("iterate_all_chiefs(true)");
    EXPECT_EQ(out("for _, c in ipairs{{iterate_all_chiefs, 1}, {iterate_marginals, 'yes'}} do "
                  "io.write(select(2, pcall(c[1], c[2])), '\\n') end"),
              "iterate_all_chiefs: argument 1 (on) must be a boolean, got 1; use iterate_all_chiefs() or "
              "iterate_all_chiefs(on)\n"
              "iterate_marginals: argument 1 (on) must be a boolean, got 'yes'; use iterate_marginals() or "
              "iterate_marginals(on)\n");
    EXPECT_TRUE(g_ref_rays.get_chief_flag());
    EXPECT_EQ(out("io.write(select('#', iterate_all_chiefs(true)))"), "0");
}

// A switch whose recomputation fails goes back to its old value and records
// nothing; the failure goes on.
TEST_F(FirstOrderCommands, AFailedSwitchPutsItBack) {
    bool flag = false;
    std::vector<bool> calls;
    auto set = [&](bool v) {
        calls.push_back(v);
        flag = v;
        if (v) throw APPception("recomputation failed");
    };
    const std::string stack = undo_listing();
    g_undo_stack->command_text = "switch";
    EXPECT_THROW(Undo_UI::Ref_Switch_System::undoable_switch(set, [&] { return flag; }, true), APPception);
    EXPECT_FALSE(flag);
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(undo_listing(), stack);
}

// ref_status writes the diagnostics and one line break: a healthy singlet has
// empty sections; a chief ray that cannot start is named with its slot.
TEST_F(FirstOrderCommands, RefStatusTexts) {
    build_singlet();
    EXPECT_EQ(out("ref_status()"),
              "F1 PWL ray errors:\n\nRemaining rays errors:\nZ01:\nDiagnostic errors:\n\n");
    EXPECT_EQ(out("io.write(select('#', ref_status()))"), out("ref_status()") + "0");
    set(0, P::CUY, 0.02);
    g_fields.set_value(0, P::FTYP, 0, std::string("HEIGHT"));
    g_fields.set_value(0, P::Y, 0, 100.0);
    EXPECT_EQ(out("ref_status()"), g_ref_rays.status_text() + "\n");
    EXPECT_NE(out("ref_status()").find("CH F01 W01 Z01: failed to start.\n"), std::string::npos);
}
