// The global-reference commands and the medium queries on lenses that Lua
// cannot build yet (five sequential surfaces, non-sequential surfaces, tilted
// frames): built through the lists, then driven through the real Lua state as
// typed lines, with undo and redo checked against the whole reference state.
#include <gtest/gtest.h>

#include <string>

#include "core/undo_stack.hpp"
#include "tests/unit/lens_fixture.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {

class SurfaceCommands : public LensFixture {
protected:
    static void SetUpTestSuite() { prompt_session(); }
    void SetUp() override {
        g_undo_stack->unpause_undo();
        // Five sequential surfaces, the object 10 before the stop, then 4, 3, 2;
        // two non-sequential planes.
        build_lens({{0.0, 10.0}, {0.0, 4.0}, {0.0, 3.0, "NBK7"}, {0.0, 2.0}, {0.0, 0.0}});
        insert_nseq(0);
        insert_nseq(1);
    }

    Prompt_Session& vrl = prompt_session();

    std::string run(const std::string& line) {
        const Prompt_Result r = vrl.run(line);
        return r.error;
    }
    std::string out(const std::string& line) {
        const Prompt_Result r = vrl.run(line);
        EXPECT_EQ(r.error, "") << line;
        return r.out;
    }
    // Both lists with their references, the table and every global frame.
    std::string state() {
        return out(
            "io.write(qv___list('S'), qv___list('N'), qv___list_glb_refs())"
            " for _, l in ipairs({'S', 'N'}) do for i = 1, num_of(l) do"
            " io.write(qv___list_glb_position(l .. ' ' .. i, 1)) end end");
    }
    // The z of a surface's global position.
    double global_z(const std::string& id) {
        return std::stod(out("io.write(qv___list_glb_position('" + id + "', 1):match('Position:%s+%S+%s+%S+%s+(%S+)'))"));
    }
    // The command line changes the state; undo gives back the state before,
    // redo the state after.
    void undoable(const std::string& line) {
        const std::string before = state();
        ASSERT_EQ(run(line), "") << line;
        const std::string after = state();
        EXPECT_NE(after, before) << line;
        ASSERT_EQ(run("undo()"), "");
        EXPECT_EQ(state(), before) << line;
        ASSERT_EQ(run("redo()"), "");
        EXPECT_EQ(state(), after) << line;
    }
};

// Sequential positions: object at -10, then 0, 4, 7, 9.
TEST_F(SurfaceCommands, ASequentialLinkIsSetReplacedAndDeletedWithExactUndo) {
    ASSERT_DOUBLE_EQ(global_z("S 4"), 7.0);
    undoable("set_glb_ref('S 4', 'S 2')");
    EXPECT_DOUBLE_EQ(global_z("S 4"), 0.0);
    EXPECT_DOUBLE_EQ(global_z("S 5"), 2.0);  // the image follows S 4 by its THI
    // Replacing: undo brings back the link to S 2, not no link.
    undoable("set_glb_ref('S 4', 'S 3')");
    EXPECT_DOUBLE_EQ(global_z("S 4"), 4.0);
    ASSERT_EQ(run("undo()"), "");
    EXPECT_DOUBLE_EQ(global_z("S 4"), 0.0);
    EXPECT_NE(out("io.write(qv___list_glb_refs())").find("S   4 <- S   2"), std::string::npos);
    // A link to the object surface (index 0) is restored as such.
    ASSERT_EQ(run("set_glb_ref('S 4', 'S 1')"), "");
    undoable("del_glb_ref('S 4')");
    EXPECT_DOUBLE_EQ(global_z("S 4"), 7.0);
    ASSERT_EQ(run("undo()"), "");
    EXPECT_DOUBLE_EQ(global_z("S 4"), -10.0);
    // The medium behind a surface.
    undoable("set_glb_ref('GLS2 S 3', 'S 1')");
    EXPECT_NE(out("io.write(qv___list_glb_refs())").find("S   3 GLS2 <- S   1"), std::string::npos);
    undoable("del_glb_ref('GLS2 S 3')");
}

// The linked surface takes the reference's surface frame, tilt included.
TEST_F(SurfaceCommands, ALinkedSurfaceTakesTheTiltedFrameOfItsReference) {
    set(1, P::REPOS, std::string("BASIC"));
    set(1, P::Y, 2.0);
    set(1, P::ALPHA, 30.0);
    const auto frame = [&](const std::string& id) {
        const std::string s = out("io.write(qv___list_glb_position('" + id + "', 1))");
        return s.substr(s.find('\n'));
    };
    ASSERT_NE(frame("S 4"), frame("S 2"));
    undoable("set_glb_ref('S 4', 'S 2')");
    EXPECT_EQ(frame("S 4"), frame("S 2"));
    EXPECT_NE(frame("S 2").find("Position:            0            2            0"), std::string::npos);
}

TEST_F(SurfaceCommands, NonSequentialSurfacesReferToEitherList) {
    // An NSEQ plane placed on a SEQ surface moves with it.
    undoable("set_glb_ref('N 2', 'S 3')");
    EXPECT_DOUBLE_EQ(global_z("N 2"), 4.0);
    ASSERT_EQ(run("set('THI S 2', 6)"), "");
    EXPECT_DOUBLE_EQ(global_z("N 2"), 6.0);
    undoable("set_glb_ref('N 2', 'N 1')");
    undoable("set_glb_ref('GLS1 N 2', 'S 5')");
    undoable("del_glb_ref('GLS1 N 2')");
    const std::string before = state();
    for (const auto& [line, message] : {
             std::pair{"set_glb_ref('N 1', 'N 2')", "Global reference must be upstream!"},
             {"set_glb_ref('N 1', 'N 1')", "Global reference must be upstream!"},
             {"set_glb_ref('N 1', 'S 6')", "Global reference out of range!"},
             {"set_glb_ref('GLS2 N 1', 'S 9')", "Global reference out of range!"},
             {"set_glb_ref('S 3', 'N 1')", "S cannot globally refer to N!"},
             {"del_glb_ref('GLS2 N 1')", "GLS2 N 1: is not globally referenced!"},
             {"set_glb_ref('N 3', 'S 1')", " N 3 : Position out of range!"},
         }) {
        const std::string error = run(line);
        EXPECT_NE(error.find(message), std::string::npos) << line << ": " << error;
    }
    EXPECT_EQ(state(), before);
}

// A non-sequential surface answers for the side its ID names, and only then.
TEST_F(SurfaceCommands, NonSequentialMediaAreNamedBySide) {
    set_nseq(0, P::GLS2, std::string("NBK7"));
    EXPECT_EQ(out("io.write(index('GLS2 N 1', 1) == index('S 3', 1) and 'same' or 'differ')"), "same");
    EXPECT_EQ(out("io.write(index('GLS1 N 1', 1) == index('S 1', 1) and 'same' or 'differ')"), "same");
    // OMEGA of a glass expanding by 5e-6 per degree, at 20 degrees: 1e-4.
    ASSERT_EQ(run("ins_myglass({glass = 'EXP'}, {cte_data = {5, 0, 0, 20}, dispersion = 'sellmeier',"
                  " dispersion_data = {1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144,"
                  " 103.560653, 0.3, 2.5}}) set('GLS1 N 1', 'EXP')"),
              "");
    EXPECT_EQ(out("io.write(string.format('%.15g %.15g', omega('GLS1 N 1', 1), omega('GLS2 N 1', 1)))"), "0.0001 0");
    EXPECT_NE(run("index('N 1', 1)").find("Index function expects GLS1 or GLS2 for NSEQs!"), std::string::npos);
    EXPECT_NE(run("omega('N 1', 1)").find("OMEGA function requires GLS1 or GLS2 for NSEQs!"), std::string::npos);
    EXPECT_NE(run("index('GLS2 N 3', 1)").find(" N 3 : Position out of range!"), std::string::npos);
}

}  // namespace
