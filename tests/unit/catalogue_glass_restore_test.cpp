// A catalogue glass on a surface, found under its qualified name in any letter
// case: a surface keeps its media by name in snapshots and mementos, and each
// restore finds the same glass again by that name, through the item commands
// and the undo stack; while a record may bring it back its catalogue stays.
#include <gtest/gtest.h>

#include "commands/denizen_system.hpp"
#include "commands/glass_system.hpp"
#include "core/prm_state.hpp"
#include "core/undo_stack.hpp"
#include "surface_fixture.hpp"

namespace {

class CatalogueGlassOnASurface : public SurfaceLists {
protected:
    CatalogueGlassOnASurface() {
        k_Params_GlassInformation info;
        info.name = "N-SF6";
        k_Params_GlassFactory recipe;
        recipe.dispersion = static_cast<std::int32_t>(k_Type_Dispersion::SELLMEIER);
        recipe.dispersion_data = {{1.77931763}, {0.338149866}, {2.08734474}, {0.0133714182},
                                  {0.0617533621}, {174.01759}, {0.365}, {2.325}};
        EXPECT_TRUE(glasses_in_use().add_catalog_glass(info, recipe, "schott"));
        g_undo_stack->unpause_undo();
    }
    ~CatalogueGlassOnASurface() override { glasses_in_use().remove_loaded_glass("N-SF6|SCHOTT"); }

    const k_Material_Interface* medium(std::uint64_t pos) {
        return std::dynamic_pointer_cast<k_Surface>(surfaces.get_denizen(pos))->gls2_material.get(0).get();
    }
};

}  // namespace

TEST_F(CatalogueGlassOnASurface, IsFoundAgainByItsNameOnEveryRestore) {
    using Undo_UI::Denizen_System;
    add_surface();
    const auto glass = glasses_in_use().get_loaded().find("N-SF6|SCHOTT");
    Denizen_System::set_text("GLS2 S 1", "n-sf6|Schott", 1);
    ASSERT_EQ(text(0, P::GLS2), "N-SF6|SCHOTT");
    ASSERT_EQ(medium(0), glass.get());

    // A snapshot restore.
    const k_Prm_State snapshot = surfaces.get_prm_state(0, P::GLS2);
    set(0, P::GLS2, k_Prm_Value(std::string("AIR")));
    restore_prm_states({snapshot});
    EXPECT_EQ(medium(0), glass.get());

    // The undo of a value change: its record pins the glass, so the catalogue
    // stays until the record is gone.
    Denizen_System::set_text("GLS2 S 1", "AIR", 1);
    EXPECT_EQ(message_of([] { Undo_UI::Glass_System::remove_glass_catalog("Schott"); }),
              "Cannot remove glass catalog Schott, N-SF6|SCHOTT is held by a surface, a film or an undo record!");
    g_undo_stack->undo();
    EXPECT_EQ(medium(0), glass.get());
    g_undo_stack->redo();
    g_undo_stack->undo();

    // The undo of a deletion brings the surface back with its glass.
    Denizen_System::del("S 1");
    EXPECT_EQ(surfaces.size(), 0u);
    g_undo_stack->undo();
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_EQ(medium(0), glass.get());
    EXPECT_EQ(text(0, P::GLS2), "N-SF6|SCHOTT");
}
