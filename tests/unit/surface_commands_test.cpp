// The stop commands through the real application, where Lua cannot look: the
// zoomed stop is no list parameter, so the zoom commands keep it through its
// memento (and their undo announces the sequential list once), and a restore
// of the stop writes every position under one announcement.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/observer.hpp"
#include "core/undo_stack.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "tests/unit/prompt_session.hpp"
#include "tests/unit/undo_round_trip.hpp"

namespace {

using Kind = k_Type_SystemData;

struct Listener {
    explicit Listener(Kind k) : observer([this](Kind) { ++calls; }) { observer.subscribe(k); }
    int calls = 0;
    k_Observer observer;
};

class StopCommands : public testing::Test {
protected:
    Prompt_Session& vrl = prompt_session();

    void SetUp() override { fresh_system(); }
    void TearDown() override { fresh_system(); }
    static void fresh_system() {
        g_undo_stack->unpause_undo();
        if (g_num_zooms != 0) sys_dezoom_to(0);
        g_nseq_surf_list.reset();
        g_seq_surf_list.reset();
    }
    void ok(const std::string& line) { ASSERT_EQ(vrl.run(line).error, "") << line; }
    // Five surfaces over three zoom positions, the stop at surfaces 2, 3 and 4.
    void zoomed_stop() {
        for (const char* line : {"ins_surf('S 2')", "ins_surf('S 2')", "set_zooms(3)", "zoom_stop()",
                                 "set_stop(2, 1)", "set_stop(3, 2)", "set_stop(4, 3)"})
            ok(line);
    }
    static std::string stop_state() {
        std::string s = g_seq_surf_list.stop_position.not_zoomed() ? "single" : "zoomed";
        for (unsigned long long v : g_seq_surf_list.stop_values()) s += " " + std::to_string(v);
        return s + " / " + std::to_string(g_num_zooms + 1) + " positions";
    }
};

TEST_F(StopCommands, TheZoomCommandsKeepTheZoomedStopByItsMemento) {
    zoomed_stop();
    // The stop is a zoomed value of the system whose label is no item address:
    // the zoom commands' parameter capture must pass it by.
    const std::vector<std::string> labels = sys_zoomed_labels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Stop Surface"), labels.end());
    const std::string before = stop_state();
    EXPECT_EQ(before, "zoomed 1 2 3 / 3 positions");
    Listener seq(Kind::SEQ_SURF_DATA);
    for (const char* line : {"del_zoom(1)", "del_zoom(3)", "sys_dezoom(2)", "copy_zoom(3, 1)"}) {
        SCOPED_TRACE(line);
        expect_undo_round_trip(vrl, line, &stop_state);
        EXPECT_EQ(stop_state(), before);
        // The undo writes every position of the stop; the list hears of it once.
        ok(line);
        seq.calls = 0;
        ok("undo()");
        EXPECT_EQ(seq.calls, 1);
    }
    // Collapsed to one position, the stop is single; undo zooms it again.
    ok("sys_dezoom(3)");
    EXPECT_EQ(stop_state(), "single 3 / 1 positions");
    ok("undo()");
    EXPECT_EQ(stop_state(), before);
}

TEST_F(StopCommands, UndoOfAZoomOrADezoomPutsTheExactStateBackAtOneAnnouncement) {
    zoomed_stop();
    Listener seq(Kind::SEQ_SURF_DATA);
    const std::string before = stop_state();
    // A zoom of a zoomed stop changes nothing, announces nothing and records
    // nothing.
    seq.calls = 0;
    const std::size_t records = g_undo_stack->size();
    ok("zoom_stop()");
    EXPECT_EQ(seq.calls, 0);
    EXPECT_EQ(g_undo_stack->size(), records);
    EXPECT_EQ(stop_state(), before);
    ok("dezoom_stop(3)");
    EXPECT_EQ(stop_state(), "single 3 / 3 positions");
    seq.calls = 0;
    ok("undo()");
    EXPECT_EQ(seq.calls, 1);
    EXPECT_EQ(stop_state(), before);
    // A dezoom of a stop of one value changes nothing and records nothing,
    // with one zoom position or several.
    fresh_system();
    for (const char* zooms : {"", "set_zooms(2)"}) {
        if (*zooms != '\0') ok(zooms);
        const std::string single = stop_state();
        const std::size_t kept = g_undo_stack->size();
        seq.calls = 0;
        ok("dezoom_stop(1)");
        EXPECT_EQ(stop_state(), single);
        EXPECT_EQ(g_undo_stack->size(), kept);
        EXPECT_EQ(seq.calls, 0);
    }
}

}  // namespace
