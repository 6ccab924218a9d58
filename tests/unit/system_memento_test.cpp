// The whole-system memento and blank, through the real application's Lua
// state on lenses built in the real lists: one delivery per observer, the
// cost parameters and reference-ray switches, a restore from another zoom
// count, the order of the variables after a restore, and a restore that fails
// part-way still delivering its notices.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "analysis/cost_function.hpp"
#include "commands/blank_system.hpp"
#include "commands/system_memento.hpp"
#include "core/observer.hpp"
#include "core/variable_registry.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"
#include "system/field_list.hpp"
#include "tests/unit/list_state_text.hpp"
#include "tests/unit/lua_lens_fixture.hpp"

namespace {

using K = k_Type_SystemData;

// Counts the deliveries of one observer subscribed to the kinds.
class Deliveries {
public:
    explicit Deliveries(std::initializer_list<K> kinds) : observer([this](K) { ++count; }) {
        for (K k : kinds) observer.subscribe(k);
    }
    int count = 0;

private:
    k_Observer observer;
};

const K k_system_kinds[] = {K::SYSTEM_ZOOM,      K::WAVELENGTH, K::GLASS_HOUSE,    K::NONSEQ_SURF_DATA,
                            K::SEQ_SURF_DATA, K::FIELD,      K::SYSTEM_SETTINGS};

bool same(const Cost_Functions::Params_CostIntrf& a, const Cost_Functions::Params_CostIntrf& b) {
    return a.type == b.type && a.grid == b.grid && a.sym == b.sym && a.wtxy == b.wtxy && a.lat_clr == b.lat_clr;
}

}  // namespace

class SystemMemento : public LuaLensFixture {
public:
    ~SystemMemento() override { Cost_Functions::cost_intrf().set_params({}); }

    // A singlet at three zoom positions with a second field and wavelength and a
    // zoomed thickness.
    void zoomed_singlet() {
        singlet(1.0 / 80.0, -1.0 / 80.0, 4.0, "N150", 100.0, 66.0);
        ok("set_zooms(3) ins_fld(2, {y = 5}) ins_wl(2, 0.6) zoom('THI S 3') set('THI S 3', 60, 2)");
    }
    static std::string state() {
        return surface_lists_state() + "zooms " + std::to_string(g_num_zooms) + " fields " +
               std::to_string(g_fields.size());
    }
};

TEST_F(SystemMemento, BlankAndItsUndoDeliverOncePerObserver) {
    zoomed_singlet();
    for (const char* line : {"blank()", "undo()", "redo()"}) {
        std::map<K, std::unique_ptr<Deliveries>> each;
        for (K k : k_system_kinds) each[k] = std::make_unique<Deliveries>(std::initializer_list<K>{k});
        Deliveries all{K::SYSTEM_ZOOM,    K::WAVELENGTH, K::GLASS_HOUSE,    K::NONSEQ_SURF_DATA,
                       K::SEQ_SURF_DATA, K::FIELD,      K::SYSTEM_SETTINGS};
        ok(line);
        EXPECT_EQ(all.count, 1) << line;
        for (const auto& [k, d] : each) EXPECT_EQ(d->count, 1) << line << " kind " << static_cast<int>(k);
        EXPECT_FALSE(g_notify_deferred);
    }
}

TEST_F(SystemMemento, CostParametersAndReferenceRaySwitchesComeBack) {
    zoomed_singlet();
    Cost_Functions::Params_CostIntrf p;
    p.grid = 9;
    p.sym = 1;
    p.wtxy = {2.0, 0.5};
    p.lat_clr = false;
    Cost_Functions::cost_intrf().set_params(p);
    ok("iterate_all_chiefs(false) iterate_marginals(true)");
    ok("blank()");
    EXPECT_TRUE(same(Cost_Functions::cost_intrf().get_params(), Cost_Functions::Params_CostIntrf{}));
    EXPECT_TRUE(g_ref_rays.get_chief_flag());
    EXPECT_FALSE(g_ref_rays.get_marginal_flag());
    ok("undo()");
    EXPECT_TRUE(same(Cost_Functions::cost_intrf().get_params(), p));
    EXPECT_FALSE(g_ref_rays.get_chief_flag());
    EXPECT_TRUE(g_ref_rays.get_marginal_flag());
    ok("redo()");
    EXPECT_TRUE(same(Cost_Functions::cost_intrf().get_params(), Cost_Functions::Params_CostIntrf{}));
}

TEST_F(SystemMemento, RestoresFromAnyZoomCount) {
    zoomed_singlet();
    const std::string before = state();
    const std::function<void()> memento = Undo_UI::get_system_memento();
    // More positions, fewer, none: each time the captured system comes back.
    for (const char* line : {"sys_dezoom(1) set_zooms(5) zoom('THI S 2') set('THI S 2', 9, 5)", "del_zoom(3)",
                             "sys_dezoom(2)", "blank()"}) {
        ok(line);
        memento();
        EXPECT_EQ(state(), before) << line;
        EXPECT_EQ(g_num_zooms, 2u);
    }
}

TEST_F(SystemMemento, RestoresTheVariablesInTheOrderOfTheModel) {
    // The optimiser reads the variables by label, whatever order the restore
    // registers them in (the fields' first, then the films', then the surfaces').
    ok("vary('Y F 1') vary('CUY S 2') ins_fld(2, {y = 5}) vary('Y F 2') "
       "add_film{film = 'AR', layers = {{'AIR', 10}}} vary('THI AR L 1')");
    const std::vector<std::string> by_label{"CUY S 2", "THI AR L 1", "Y F 1", "Y F 2"};
    ASSERT_EQ(variable_ids(), by_label);
    ok("blank() undo()");
    EXPECT_EQ(variable_ids(), by_label);
    ok("blank()");
}

TEST_F(SystemMemento, BlankPinsTheCatalogueGlassesItsUndoNeeds) {
    // The lens built without records: the record of blank alone pins.
    ok("pause_undo() runfile('cooke_triplet') unpause_undo() blank()");
    EXPECT_EQ(error_of("remove_glass_catalog('SCHOTT')"),
              "Cannot remove glass catalog SCHOTT, F2|SCHOTT is held by a surface, a film or an undo record!");
    ok("undo()");
    EXPECT_EQ(g_seq_surf_list.size(), 8u);
}

TEST_F(SystemMemento, AFailedRestoreStillDeliversItsNotices) {
    // Nothing records, so no record pins the catalogue glasses of the lens
    // (13 new records drop those of earlier tests).
    ok("for i = 1, 13 do set('WT W 1', 1) end");
    ok("pause_undo() runfile('cooke_triplet')");
    const std::function<void()> memento = Undo_UI::get_system_memento();
    ok("blank() remove_glass_catalog('SCHOTT') unpause_undo()");
    Deliveries seen{K::SEQ_SURF_DATA, K::FIELD, K::WAVELENGTH};
    // The surfaces' glasses are gone: the restore fails part-way.
    EXPECT_ANY_THROW(memento());
    EXPECT_FALSE(g_notify_deferred);
    EXPECT_EQ(seen.count, 1);
    // The catalogue loaded again from the program's table (the glasses of the
    // other catalogues there are loaded already and left as they are).
    ok("local f = assert(io.open(find_a_path('vireloth_glass_catalog.tsv'), 'rb'))"
       " qv___add_catalog_table(f:read('a')) f:close()");
}
