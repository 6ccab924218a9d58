// set, get and set_reaction on the sequential surfaces through the real
// application: the medium aliases GLA and MGL, a film and the side it lies on
// undone together, reaction sources that their surface cannot give, and
// reactions kept through the undo of a deletion or a change of type. The state
// compared is every surface whole (surface_state_text) with the reactions.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/reactor.hpp"
#include "materials/film_library.hpp"
#include "tests/unit/lua_lens_fixture.hpp"
#include "tests/unit/surface_state_text.hpp"
#include "tests/unit/undo_round_trip.hpp"

namespace {

class SurfaceValueCommands : public LuaLensFixture {
public:
    ~SurfaceValueCommands() override { film_library().film_remove_all(); }
    static std::string state() {
        std::string s;
        for (std::uint64_t i = 0; i < g_seq_surf_list.size(); ++i) s += surface_state_text(seq(i)) + "\n";
        return s + reactions_listing();
    }
    // The singlet: S 2 N150 (a solid) behind the object's air, S 3 back to air.
    void lens() { singlet(0.0125, -0.0125, 4.0, "N150", 100.0, 66.0); }
};

}  // namespace

// GLA and MGL are the medium behind the surface: set and get reach GLS2 under
// either name, the next surface's first medium follows, and the undo puts the
// whole list back.
TEST_F(SurfaceValueCommands, GlassAliasesSetAndGetTheMediumBehindTheSurface) {
    lens();
    for (const char* alias : {"GLA", "MGL"}) {
        SCOPED_TRACE(alias);
        expect_undo_round_trip(vrl, std::string("set('") + alias + " S 3', 'NBK7')", &state);
        ok(std::string("set('") + alias + " S 3', 'NBK7')");
        EXPECT_EQ(out("io.write(get('GLS2 S 3'), ' ', get('GLA S 3'), ' ', get('MGL S 3'), ' ', get('GLS1 S 4'))"),
                  "NBK7 NBK7 NBK7 NBK7");
        ok("undo()");
        EXPECT_EQ(out(std::string("io.write(get('") + alias + " S 2'))"), "N150");
    }
    // A refusal of the command keeps the words the caller wrote.
    EXPECT_EQ(error_of("set('GLA S 3', true)"), "GLA S 3 : Parameter is not a flag!");
}

// A film on a surface whose first medium is a solid lies on that side (SBS
// set with it); undo gives back the film and the side as they were, redo both
// as the command made them.
TEST_F(SurfaceValueCommands, UndoOfAFilmPutsItsSideBack) {
    lens();
    ok("add_film({film = 'AR', layers = {{'N150', 100}}})");
    EXPECT_EQ(out("io.write(tostring(get('SBS S 3')))"), "false");
    const std::string after = expect_undo_round_trip(vrl, "set('FLM S 3', 'AR')", &state);
    EXPECT_NE(after.find("AR"), std::string::npos);
    ok("set('FLM S 3', 'AR')");
    EXPECT_EQ(out("io.write(get('FLM S 3'), ' ', tostring(get('SBS S 3')))"), "AR true");
    // On a gas the side is GLS2's: SBS chosen by hand is cleared, and back on undo.
    ok("set('SBS S 2', true)");
    expect_undo_round_trip(vrl, "set('FLM S 2', 'AR')", &state);
}

// A source its surface cannot give (a member of a mode that is not set) is
// refused with the surface's own message and nothing changes; with the mode
// set it is followed.
TEST_F(SurfaceValueCommands, AReactionSourceMustBeReadable) {
    lens();
    const std::string before = state(), stack = undo_listing();
    const std::vector<std::pair<const char*, const char*>> cases{
        {"SZX S 3", "SZX: S 3: Aperture mode not set!"},
        {"MX_APE S 3", "MX_APE: S 3: Aperture mode not set!"},
        {"X S 3", "X: S 3: Repositioning is not active!"},
        {"GAMMA S 3", "GAMMA: S 3: Repositioning is not active!"},
        {"DE0 S 3", "DE0: S 3: DOE not set!"},
        {"DP0 S 3", "DP0: S 3: DOE not set!"},
    };
    for (const auto& [source, message] : cases) {
        EXPECT_EQ(error_of(std::string("set_reaction('THI S 2', '") + source + "', 1.2, 1.1)"), message) << source;
        EXPECT_EQ(error_of(std::string("get('") + source + "')"), message) << source;
    }
    EXPECT_EQ(state(), before);
    EXPECT_EQ(undo_listing(), stack);
    ok("set('APE S 3', 'CIR') set('SZX S 3', 3)");
    ok("set_reaction('THI S 2', 'SZX S 3', 1.2, 1.1)");
    EXPECT_EQ(out("io.write(get('THI S 2'))"), "4.7");  // 1.2 * 3 + 1.1
}

// Deleting the source's surface, or changing its type, and undoing brings the
// reaction back with the surface, for a surface number and for an aperture
// size.
TEST_F(SurfaceValueCommands, ReactionsOnASurfaceSurviveTheUndoOfItsDeletionOrChange) {
    lens();
    ok("ins_surf('S 4') set('THI S 4', 2) set('APE S 4', 'CIR') set('SZX S 4', 3)");
    ok("set_reaction('THI S 2', 'SZX S 4', 1.2, 1.1) set_reaction('THI S 1', 'THI S 4', 1, 100)");
    for (const char* line : {"del('S 4')", "change_surf('S 4', 'conic')"}) {
        SCOPED_TRACE(line);
        expect_undo_round_trip(vrl, line, &state);
        EXPECT_EQ(out("io.write(get('THI S 2'), ' ', get('THI S 1'))"), "4.7 102");
    }
}
