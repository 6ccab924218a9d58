// The item and parameter commands through the real application, with several
// zoom positions (set through the core): every undo brings back the whole state
// the command found, every redo the state it made; a failed command leaves
// neither a change nor a record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/denizen_system.hpp"
#include "core/denizen.hpp"
#include "core/reactor.hpp"
#include "core/variable_registry.hpp"
#include "core/zoom_state.hpp"
#include "materials/film_library.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"
#include "tests/unit/prompt_session.hpp"
#include "tests/unit/undo_round_trip.hpp"

namespace {

// Everything the commands can change, at every zoom position.
std::string whole_state() {
    std::string s;
    const std::uint64_t shown = g_display_zoom;
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) {
        g_display_zoom = z;
        s += g_system_wavelengths.listing() + "\n" + g_fields.listing() + "\n" + g_system_settings.listing() + "\n";
    }
    g_display_zoom = shown;
    return s + sys_zoom_listing() + "\n" + reactions_listing() + "\n" + variables_listing() + "\n" +
           tolerances_listing();
}

class Commands : public testing::Test {
protected:
    Prompt_Session& vrl = prompt_session();

    void SetUp() override { fresh_system(0); }
    void TearDown() override { fresh_system(0); }

    // A fresh system with last zoom index n.
    void fresh_system(std::uint64_t n) {
        g_undo_stack->unpause_undo();
        if (g_num_zooms != 0) sys_dezoom_to(0);
        g_fields.reset();
        g_system_wavelengths.reset();
        g_system_settings.reset();
        if (n != 0) sys_set_zooms(n);
    }
    void ok(const std::string& line) {
        const Prompt_Result r = vrl.run(line);
        ASSERT_EQ(r.error, "") << line;
    }
    // The bare message of a failing line (the text before the traceback).
    std::string error_of(const std::string& line) {
        const std::string e = vrl.run(line).error;
        const auto cut = e.find('\n');
        std::string first = e.substr(0, cut);
        const std::string prefix = "runtime error: ";
        return first.rfind(prefix, 0) == 0 ? first.substr(prefix.size()) : first;
    }

    // Three zoom positions, two wavelengths, two fields: Y F 1 zoomed with
    // 1, 2, 3, a variable at positions 1 and 3, a tolerance 0.5 at position 2,
    // following X F 2 at position 3; X F 1 follows Y F 1 at position 2; the
    // primary wavelength is 2 at position 2; the pressure is zoomed.
    void zoomed_design() {
        fresh_system(2);
        for (const char* line :
             {"ins_wl(2, 0.6)", "ins_fld(2, {x = 4, y = 8})", "zoom('Y F 1')", "set('Y F 1', 1, 1)",
              "set('Y F 1', 2, 2)", "set('Y F 1', 3, 3)", "vary('Y F 1', 1)", "vary('Y F 1', 3)",
              "set_tol('Y F 1', 0.5, 2)", "set_reaction('Y F 1', 'X F 2', 0.5, 1, 3, 1)",
              "set_reaction('X F 1', 'Y F 1', 2, 0, 1, 2)", "zoom_pwl()", "set_pwl(2, 2)", "vary('X F 2')",
              "set_tol('X F 2', 0.25)", "zoom('PRE')", "set('PRE', 0.8, 2)"})
            ok(line);
    }
};

TEST_F(Commands, UndoAndRedoRestoreTheWholeStateAtEveryZoomPosition) {
    struct Case {
        const char* line;
        bool changes;
        bool records = true;
    };
    const Case cases[] = {
        {"zoom('Y F 2')", true},
        {"zoom('Y F 1')", false, false},  // already zoomed: its values stay, nothing is recorded
        {"dezoom('Y F 1', 2)", true},
        {"dezoom('Y F 1', 1)", true},  // X F 1 follows position 2: that reaction goes, and comes back
        {"dezoom('X F 2')", false, false},
        {"set('Y F 1', 7, 2)", true},
        {"set('Y F 2', 9)", true},
        {"vary('Y F 1', 1)", false, false},  // already a variable: it stays one, nothing is recorded
        {"vary('Y F 1', 2)", true},
        {"freeze('Y F 1', 1)", true},
        {"freeze('Y F 1', 2)", false},  // not a variable: undo must not make it one
        {"set_tol('Y F 1', 0.9, 2)", true},  // replaces 0.5: undo brings 0.5 back
        {"set_tol('Y F 1', 0.1, 1)", true},
        {"del_tol('Y F 1', 2)", true},
        {"del_tol('Y F 1', 1)", false},
        {"set_reaction('Y F 1', 'Y F 2', 1, 0, 1, 1)", true},  // freezes position 1: undo varies it again
        {"set_reaction('Y F 2', 'Y F 1', 1, 0, 1, 3)", true},
        {"del_reaction('Y F 1', 3)", true},
        {"del_reaction('X F 1')", true},
        {"freeze()", true},
        {"del_tol()", true},
        {"dezoom_pwl(2)", true},
        {"set_pwl(1, 2)", true},
        {"set_pwl(2, 3)", true},
        {"del('F 2')", true},  // a reaction source and a follower: both come back
        {"del('W 1')", true},
        {"ins_fld(1, {y = 4})", true},
        {"ins_wl(1, 0.7)", true},
        {"set_label('F 2', 'edge')", true},
        {"set('FTYP', 'height')", true},
        {"set('POL_STATE', {0, 1, 0, 0})", true},
        // The lists' own parameters.
        {"zoom('TEM')", true},
        {"zoom('FTYP')", true},
        {"zoom('USE_XZ')", true},
        {"dezoom('PRE', 2)", true},
        {"set('PRE', 0.7, 3)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        zoomed_design();
        const std::string before = whole_state();
        const std::size_t records = g_undo_stack->size();
        const Prompt_Result r = vrl.run(c.line);
        if (!r.error.empty()) {
            EXPECT_EQ(whole_state(), before);
            continue;
        }
        const std::string after = whole_state();
        EXPECT_EQ(after != before, c.changes);
        if (!c.records) {
            EXPECT_EQ(g_undo_stack->size(), records);
            continue;
        }
        ASSERT_EQ(g_undo_stack->size(), std::min<std::size_t>(records + 1, k_UndoStack::max_records));
        ok("undo()");
        EXPECT_EQ(whole_state(), before);
        ok("redo()");
        EXPECT_EQ(whole_state(), after);
        ok("undo()");
        EXPECT_EQ(whole_state(), before);
    }
    // Already zoomed, the index is left as it is and nothing is recorded.
    zoomed_design();
    const std::string before = whole_state();
    const std::string stack = vrl.run("io.write(qv___get_undo_listing())").out;
    ok("zoom_pwl()");
    EXPECT_EQ(vrl.run("io.write(qv___get_undo_listing())").out, stack);
    EXPECT_EQ(whole_state(), before);
}

TEST_F(Commands, PrimaryWavelengthZoomUndoneExactly) {
    // Not zoomed: dezoom changes nothing and records nothing.
    fresh_system(2);
    ok("ins_wl(2, 0.6)");
    const std::size_t records = g_undo_stack->size();
    EXPECT_EQ(error_of("set_pwl(2, 2)"), "PWL : Parameter not zoomed!");
    EXPECT_EQ(g_undo_stack->size(), records);
    ok("set_pwl(2)");
    const std::string before = whole_state();
    const std::size_t after_set = g_undo_stack->size();
    ok("dezoom_pwl(3)");
    EXPECT_EQ(g_undo_stack->size(), after_set);
    EXPECT_EQ(whole_state(), before);
    EXPECT_EQ(vrl.run("print(is_pwl_zoomed(), get_pwl(3))").out, "false\t2\n");
    // Zoomed with its own values, then dezoomed to position 3 and undone.
    ok("zoom_pwl()");
    ok("set_pwl(1, 3)");
    EXPECT_EQ(vrl.run("print(get_pwl(1), get_pwl(2), get_pwl(3))").out, "2\t2\t1\n");
    ok("dezoom_pwl(3)");
    EXPECT_EQ(vrl.run("print(is_pwl_zoomed(), get_pwl(1), get_pwl(2))").out, "false\t1\t1\n");
    ok("undo()");
    EXPECT_EQ(vrl.run("print(is_pwl_zoomed(), get_pwl(1), get_pwl(2), get_pwl(3))").out, "true\t2\t2\t1\n");
    // The primary index follows a deleted wavelength back.
    ok("del('W 2')");
    EXPECT_EQ(vrl.run("print(get_pwl(1), get_pwl(3))").out, "1\t1\n");
    ok("undo()");
    EXPECT_EQ(vrl.run("print(get_pwl(1), get_pwl(2), get_pwl(3))").out, "2\t2\t1\n");
}

TEST_F(Commands, ZoomedValuesAndStatesAtEachPosition) {
    zoomed_design();
    EXPECT_EQ(vrl.run("print(get('Y F 1', 1), get('Y F 1', 2), get('Y F 1', 3))").out, "1.0\t2.0\t3.0\n");
    // X F 1 follows position 2 of Y F 1 with factor 2; X F 2 is not zoomed.
    EXPECT_EQ(vrl.run("print(get('X F 1'), get('X F 2', 3), is_zoomed('X F 2'), is_zoomed('Y F 1'))").out,
              "4.0\t4.0\tfalse\ttrue\n");
    EXPECT_EQ(vrl.run("print(is_reacting('Y F 1', 3), is_reacting('Y F 1'), reaction_source('Y F 1'))").out,
              "true\tfalse\ttrue\n");
    EXPECT_EQ(vrl.run("print(is_variable('Y F 1'), is_variable('Y F 1', 2), get_tol('Y F 1', 2), "
                      "is_tolerating('Y F 1', 3))")
                  .out,
              "true\tfalse\t0.5\tfalse\n");
    // A change of the source reaches the follower at its position.
    ok("set('X F 2', 6)");
    EXPECT_EQ(vrl.run("print(get('Y F 1', 3))").out, "4.0\n");
    ok("set('Y F 1', 10, 2)");
    EXPECT_EQ(vrl.run("print(get('X F 1'))").out, "20.0\n");
    // Dezooming keeps the chosen position and drops the rest with their links.
    ok("dezoom('Y F 1', 3)");
    EXPECT_EQ(vrl.run("print(get('Y F 1', 1), get('Y F 1', 2), is_reacting('X F 1'), is_variable('Y F 1'))").out,
              "4.0\t4.0\tfalse\tfalse\n");
}

TEST_F(Commands, ZoomPositionErrors) {
    zoomed_design();
    const std::pair<const char*, const char*> cases[] = {
        {"get('Y F 1', 4)", "Y F 1 : Zoom position out of range!"},
        {"get('Y F 1', 0)", "Y F 1 : Zoom position out of range!"},
        {"set('Y F 2', 1, 2)", "Y F 2 : Cannot set value, wrong zoom position!"},
        {"vary('Y F 2', 2)", "Y F 2 : Cannot vary, wrong zoom position!"},
        {"vary('Y F 1', 3)", "Y F 1 : Cannot vary, parameter is reacting!"},
        {"vary('Y F 1', 0)", "Y F 1 : Cannot vary, wrong zoom position!"},
        {"set_tol('Y F 1', 0.1, 3)", "Y F 1 : Cannot set perturbor, parameter is reacting!"},
        {"dezoom('Y F 1', 4)", "Dezoom to, position out of range!"},
        {"set_pwl(2, 4)", "PWL : Zoom position out of range!"},
        {"get_pwl(0)", "PWL : Zoom position out of range!"},
        {"dezoom_pwl(0)", "Dezoom to, position out of range!"},
        {"set_reaction('Y F 2', 'X F 1', 1, 0, 2, 1)", "Y F 2 : Cannot setup reaction, higher zoom needed but not zoomed!"},
        {"set('POL_STATE', {0, 1, 0, 0}, 3)", "POL_STATE : Parameter not zoomed!"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        const std::string before = whole_state();
        const std::size_t records = g_undo_stack->size();
        const std::int32_t current = g_undo_stack->get_current();
        EXPECT_EQ(error_of(line), message);
        EXPECT_EQ(whole_state(), before);
        EXPECT_EQ(g_undo_stack->size(), records);
        EXPECT_EQ(g_undo_stack->get_current(), current);
    }
}

// A list whose item mementos cannot be taken.
class No_Memento_List : public k_DenizenManager {
public:
    No_Memento_List() : k_DenizenManager(10, k_Type_Denizens::N, k_Type_SystemData::NONE) {}
    k_Item_Memento get_memento(std::uint64_t) const override { throw APPception("no memento"); }
    using k_DenizenManager::get_memento;
};

TEST_F(Commands, AnInsertionWhoseMementoFailsIsTakenBack) {
    No_Memento_List list;
    const k_ManagerAccessor saved = get_manager_accessor(k_Type_Denizens::N);
    set_manager_accessor(k_Type_Denizens::N, [&list](const std::string&) { return &list; });
    const std::size_t records = g_undo_stack->size();
    const std::int32_t current = g_undo_stack->get_current();
    EXPECT_THROW(Undo_UI::Denizen_System::aux_ins_denizen(0, k_DenizenEscort("N"), std::make_shared<k_Denizen>(2)),
                 APPception);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(g_undo_stack->size(), records);
    EXPECT_EQ(g_undo_stack->get_current(), current);
    // Paused, no memento is asked for.
    g_undo_stack->pause_undo();
    Undo_UI::Denizen_System::aux_ins_denizen(0, k_DenizenEscort("N"), std::make_shared<k_Denizen>(2));
    g_undo_stack->unpause_undo();
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(g_undo_stack->size(), records);
    list.reset();
    if (saved)
        set_manager_accessor(k_Type_Denizens::N, saved);
    else
        clear_manager_accessor(k_Type_Denizens::N);
}

}  // namespace

namespace {

TEST_F(Commands, FilmLayersThroughTheItemCommands) {
    film_library().film_add_recipe("AR", {"AIR", "AIR"}, {100, 50});
    const auto state = [] {
        return film_library().film_listing("AR") + "\n" + reactions_listing() + "\n" + variables_listing() + "\n" +
               tolerances_listing();
    };
    EXPECT_EQ(vrl.run("print(num_of('AR L'), num_of('THI AR L 2'), get('THI AR L 1'), get('GLS2 AR L 2'))").out,
              "2\t2\t100.0\tAIR\n");
    for (const char* line : {"set('THI AR L 1', 120)", "vary('THI AR L 2')", "set_tol('THI AR L 1', 5)",
                             "set_label('AR L 1', 'inner')", "del('AR L 2')", "set('GLS2 AR L 1', 'AIR')",
                             "set_reaction('THI AR L 2', 'THI AR L 1', 0.5)"})
        expect_undo_round_trip(vrl, line, state);
    EXPECT_EQ(vrl.run("set_reaction('THI AR L 2', 'THI AR L 1', 0.5) print(get('THI AR L 2'))").out, "50.0\n");
    EXPECT_EQ(error_of("set('THI AR L 1', -1)"), "THI: AR L 1: thickness cannot be negative!");
    EXPECT_EQ(error_of("list('AR L 3')"), "AR L 3 : Position out of range!");
    EXPECT_EQ(error_of("get('THI XX L 1')"), "Cannot get film manager, XX, not found!");
    ok("undo()");
    film_library().film_remove_all();
}

}  // namespace
