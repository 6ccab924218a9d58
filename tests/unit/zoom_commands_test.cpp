// The zoom and tolerance commands through the real application, where Lua
// cannot look: how often the lists and the system zoom announce a copy, a
// restore or a perturbation; zoomed values that are no list parameters; the
// notifier switches and the deferral after a failure; a perturbation that a
// parameter refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/surface_system.hpp"
#include "commands/zoom_system.hpp"
#include "core/observer.hpp"
#include "core/reactor.hpp"
#include "core/undo_stack.hpp"
#include "core/variable_registry.hpp"
#include "core/zoom_state.hpp"
#include "core/zoom_value.hpp"
#include "materials/film_library.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"
#include "tests/unit/prompt_session.hpp"
#include "tests/unit/undo_round_trip.hpp"

namespace {

using Undo_UI::Zoom_System;
using Kind = k_Type_SystemData;

class ZoomCommands : public testing::Test {
protected:
    Prompt_Session& vrl = prompt_session();

    void SetUp() override { fresh_system(); }
    void TearDown() override { fresh_system(); }

    void fresh_system() {
        g_undo_stack->unpause_undo();
        if (g_num_zooms != 0) sys_dezoom_to(0);
        g_fields.reset();
        g_system_wavelengths.reset();
        g_system_settings.reset();
    }
    void ok(const std::string& line) {
        const Prompt_Result r = vrl.run(line);
        ASSERT_EQ(r.error, "") << line;
    }
    // The bare message of a failing line (the text before the traceback).
    std::string error_of(const std::string& line) {
        const std::string e = vrl.run(line).error;
        std::string first = e.substr(0, e.find('\n'));
        const std::string prefix = "runtime error: ";
        return first.rfind(prefix, 0) == 0 ? first.substr(prefix.size()) : first;
    }
    // Three positions; zoomed field and wavelength values with a tolerance each.
    void zoomed_design() {
        for (const char* line :
             {"set_zooms(3)", "ins_wl(2, 0.6)", "ins_fld(2, {x = 4, y = 8})", "zoom('Y F 1')", "set('Y F 1', 2, 2)",
              "set('Y F 1', 3, 3)", "zoom('WL W 2')", "set('WL W 2', 0.65, 3)", "set_tol('Y F 1', 0.5, 3)",
              "set_tol('X F 2', 0.25)", "zoom_pwl()", "set_pwl(2, 3)"})
            ok(line);
    }
};

// Counts the deliveries of one kind.
struct Listener {
    explicit Listener(Kind k) : observer([this](Kind) { ++calls; }) { observer.subscribe(k); }
    int calls = 0;
    k_Observer observer;
};

TEST_F(ZoomCommands, EveryChangedListAndTheSystemZoomAnnounceOnce) {
    zoomed_design();
    Listener fields(Kind::FIELD), waves(Kind::WAVELENGTH), zoom(Kind::SYSTEM_ZOOM);
    struct Case {
        const char* line;
        int fields, waves, zoom;
    };
    // A copy and each restore rewrite values of both lists at several positions;
    // a deletion itself announces the system zoom only; a perturbation the
    // fields it moves.
    const Case cases[] = {
        {"copy_zoom(1, 3)", 1, 1, 1}, {"undo()", 1, 1, 1},     {"redo()", 1, 1, 1},     {"undo()", 1, 1, 1},
        {"del_zoom(3)", 0, 0, 1},     {"undo()", 1, 1, 1},     {"sys_dezoom(2)", 0, 0, 1}, {"undo()", 1, 1, 1},
        {"touch()", 1, 0, 0},         {"undo()", 1, 0, 0},     {"redo()", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fields.calls = waves.calls = zoom.calls = 0;
        ok(c.line);
        EXPECT_EQ(fields.calls, c.fields);
        EXPECT_EQ(waves.calls, c.waves);
        EXPECT_EQ(zoom.calls, c.zoom);
    }
}

// The system's own zoomed values: the stop surface ("Stop Surface", no item
// address) and the internal paraxial image distance.
class System_Values : public ZoomCommands {
protected:
    k_Zoom_P<unsigned long long> stop{1};
    k_Zoom_P<double> pim{5.0};

    void SetUp() override {
        ZoomCommands::SetUp();
        zoomed_design();
        stop.set_label("Stop Surface");
        pim.set_label("___pim_dist___");
        for (auto* v : {static_cast<k_Zoom_Interface*>(&stop), static_cast<k_Zoom_Interface*>(&pim)}) v->zoom();
        for (std::uint64_t z = 0; z < 3; ++z) {
            stop.set(z, z + 1);
            pim.set(z, 5.0 + static_cast<double>(z));
        }
    }
    void TearDown() override {
        // The system's own source of the stop again, as the program installs it.
        Undo_UI::Surf_List_System::install_hooks();
        ZoomCommands::TearDown();
    }
    // The stop's memento: zoom state and every position's value.
    void keep_the_stop_by_its_memento() {
        Zoom_System::set_zoom_memento_source("stop", [this]() -> Zoom_System::Zoom_Memento {
            if (stop.not_zoomed()) return {};
            return [this, v = stop.get_values()] {
                if (stop.not_zoomed()) stop.zoom();
                for (std::uint64_t z = 0; z < v.size(); ++z) stop.set(z, v[z]);
            };
        });
    }
    std::string state() {
        std::string s = sys_zoom_listing() + "\n" + reactions_listing() + "\n" + tolerances_listing();
        for (unsigned long long v : stop.get_values()) s += " " + std::to_string(v);
        for (std::uint64_t z = 0; z <= g_num_zooms; ++z) s += " pwl " + std::to_string(g_system_wavelengths.pwl.get(z));
        return s;
    }
};

TEST_F(System_Values, AreLeftOutOfTheCaptureUnlessTheyHaveAMemento) {
    // Without a memento the commands and their undo work on the parameters and
    // leave the stop as the zoom step leaves it.
    const std::string before = state();
    ok("del_zoom(2)");
    EXPECT_EQ(stop.get_values(), (std::vector<unsigned long long>{1, 3}));
    ok("undo()");
    EXPECT_EQ(stop.get_values(), (std::vector<unsigned long long>{1, 3, 3}));
    stop.set(1, 2);
    EXPECT_EQ(state(), before);
    // The internal value is never captured: its deleted position stays lost.
    EXPECT_EQ(pim.get_values(), (std::vector<double>{5, 7, 7}));

    keep_the_stop_by_its_memento();
    for (const char* line : {"del_zoom(2)", "del_zoom(3)", "sys_dezoom(2)", "copy_zoom(1, 2)", "copy_zoom(3, 1)"}) {
        EXPECT_EQ(state(), before);
        expect_undo_round_trip(vrl, line, [this] { return state(); });
    }
    // Down to one position: the stop is single-valued; the undo zooms it again.
    ok("del_zoom(3)");
    ok("del_zoom(1)");
    EXPECT_TRUE(stop.not_zoomed());
    EXPECT_EQ(stop.get(0), 2u);
    ok("undo()");
    ok("undo()");
    EXPECT_EQ(state(), before);
}

TEST_F(System_Values, AFailedRestoreSwitchesEveryNotifierAndTheDeferralBack) {
    const auto failing = [] { return [] { throw APPception("stop memento failed"); }; };
    // The lists' part of the state: the stop of this fixture is no part of the
    // system, and its line of the zoom listing is left out.
    const auto lists = [] {
        std::string s = sys_zoom_listing();
        const std::size_t stop = s.find(" Stop Surface");
        if (stop != std::string::npos) s.erase(stop, s.find('\n', stop) + 1 - stop);
        s += "\n" + reactions_listing() + "\n" + tolerances_listing();
        for (std::uint64_t z = 0; z <= g_num_zooms; ++z) s += " pwl " + std::to_string(g_system_wavelengths.pwl.get(z));
        return s + "\n" + g_fields.listing();
    };
    Listener fields(Kind::FIELD);
    for (const char* line : {"copy_zoom(1, 3)", "del_zoom(2)", "sys_dezoom(3)"}) {
        SCOPED_TRACE(line);
        Zoom_System::set_zoom_memento_source("stop", failing);
        ok(line);
        const std::string before_undo = lists();
        fields.calls = 0;
        EXPECT_NE(error_of("undo()").find("stop memento failed"), std::string::npos);
        EXPECT_FALSE(g_notify_deferred);
        EXPECT_TRUE(g_fields.get_observer().enabled);
        EXPECT_TRUE(g_system_wavelengths.get_observer().enabled);
        // The system is put back as it was before the undo; what the failed
        // restore did and the putting back are announced, and later changes are.
        EXPECT_EQ(lists(), before_undo);
        EXPECT_GE(fields.calls, 1);
        fields.calls = 0;
        ok("set('X F 1', 1)");
        EXPECT_EQ(fields.calls, 1);
        // Back to the design.
        Zoom_System::set_zoom_memento_source("stop", nullptr);
        SetUp();
    }
    // A refused copy ends its deferral too.
    EXPECT_EQ(error_of("copy_zoom(1, 4)"), "Zoom position out of range!");
    EXPECT_FALSE(g_notify_deferred);
}

TEST_F(ZoomCommands, APerturbationThatAParameterRefusesChangesNothing) {
    film_library().film_add_recipe("AR", {"AIR", "AIR"}, {100, 50});
    ok("set_tol('X F 1', 0.5)");
    ok("set_tol('THI AR L 1', 1e6)");
    // About every second draw takes the thickness below 0: the whole
    // perturbation is refused before anything is written.
    int refused = 0;
    for (int i = 0; i < 64 && refused == 0; ++i) {
        const std::size_t records = g_undo_stack->size();
        const std::int32_t current = g_undo_stack->get_current();
        const std::string error = error_of("touch()");
        if (error.empty()) {
            ok("undo()");
            continue;
        }
        ++refused;
        EXPECT_EQ(error, "THI: AR L 1: thickness cannot be negative!");
        EXPECT_EQ(vrl.run("print(get('X F 1'), get('THI AR L 1'))").out, "0.0\t100.0\n");
        EXPECT_EQ(g_undo_stack->size(), records);
        EXPECT_EQ(g_undo_stack->get_current(), current);
    }
    EXPECT_EQ(refused, 1);
    ok("del_tol()");
    film_library().film_remove_all();
}

TEST_F(ZoomCommands, IdentifiersAreWholeAndSortedWhereTheListingsCutThem) {
    film_library().film_add_recipe("LONG_COATING", {"AIR", "AIR"}, {100, 50});
    for (const char* line : {"vary('THI LONG_COATING L 2')", "vary('Y F 1')", "set_tol('THI LONG_COATING L 1', 5)"})
        ok(line);
    EXPECT_EQ(vrl.run("print(table.concat(get_variator_ids(true), ','), table.concat(get_variator_ids(false), ','))").out,
              "THI LONG_COATING L 2,Y F 1\tTHI LONG_COATING L 1\n");
    EXPECT_EQ(vrl.run("list_vars() list_tols()").out,
              "           ID : Zs\nTHI LONG_COAT : 1 \n        Y F 1 : 1 \n"
              "           ID : Zs\nTHI LONG_COAT : 5\t\n");
    ok("freeze() del_tol()");
    film_library().film_remove_all();
}

}  // namespace
