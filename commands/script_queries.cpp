// The state queries of scripts.
#include "commands/script_queries.hpp"

#include <algorithm>
#include <cstdint>

#include "commands/command_pattern.hpp"
#include "commands/denizen_system.hpp"
#include "commands/film_system.hpp"
#include "commands/glass_system.hpp"
#include "core/display_label.hpp"
#include "core/params.hpp"
#include "surfaces/global_surf_refs.hpp"
#include "surfaces/seq_surf_list.hpp"

namespace Undo_UI {

namespace {
using P = k_Type_Params;

// Moves the first `code` to just before the first `anchor` when both occur and
// the code stands after the anchor.
void move_before(std::vector<P>& codes, P code, P anchor) {
    const auto c = std::find(codes.begin(), codes.end(), code);
    const auto a = std::find(codes.begin(), codes.end(), anchor);
    if (c == codes.end() || a == codes.end() || c < a) return;
    std::rotate(a, c, c + 1);
}

// Pushes a new table {v[0], v[1], ...} of flags or numbers, or n copies of
// fallback when v is empty.
template <class T, class V> void push_slots(lua_State* L, const V& v, std::size_t n, T fallback) {
    const std::size_t count = v.empty() ? n : v.size();
    const lua::Table t = lua::Table::create(L, static_cast<int>(count), 0);
    for (std::size_t i = 0; i < count; ++i)
        t.raw_set(static_cast<lua_Integer>(i + 1), v.empty() ? fallback : static_cast<T>(v[i]));
}

// The ID of a surface in the reference map: "S 3", "N 1" (one-based).
std::string surface_ref_id(bool sequential, std::uint64_t one_based) {
    return keyword_of(sequential ? k_Type_Denizens::S : k_Type_Denizens::N) + " " + std::to_string(one_based);
}

// The referenced surface of a one-based pair: its SEQ half when set, else its NSEQ half.
std::string referenced_id(const k_Ref_Pair& r) {
    return r.seq != 0 ? surface_ref_id(true, r.seq) : surface_ref_id(false, r.nseq);
}

bool names_none(const k_Ref_Pair& r) { return r.seq == 0 && r.nseq == 0; }

// Appends {first, second} to the table t.
void append_pair(const lua::Table& t, lua_Integer& n, const std::string& first, const std::string& second) {
    const lua::Table pair = lua::Table::create(t.state(), 2, 0);
    pair.raw_set(1, first);
    pair.raw_set(2, second);
    t.raw_set_top(++n);
}

// A new table filled by one of the writers of the glass and film commands.
template <class Writer> lua::Table written_table(lua_State* L, Writer&& write) {
    lua::detail::ensure_stack(L, 1);
    const lua::Table t = lua::Table::create(L);
    write(t);
    return t;
}

}  // namespace

std::string Script_System::kind_of(const std::string& id) {
    const k_DenizenEscort e(id);
    return e.get_manager()->get_denizen(item_index(e))->kind_name();
}

std::vector<std::string> Script_System::active_prms(const std::string& id) {
    const k_DenizenEscort e(id);
    const k_DenizenManager& list = *e.get_manager();
    // The sequential list leaves out the derived GLS1 of its surfaces itself.
    std::vector<P> codes = e.get_position() == k_list_position ? list.get_active_params()
                                                                : list.get_active_params(item_index(e));
    move_before(codes, P::REPOS, P::X);
    move_before(codes, P::FTYP, P::X);
    move_before(codes, P::DOE, P::DE0);
    std::vector<std::string> names;
    names.reserve(codes.size());
    for (const P k : codes) names.push_back(param_keyword(k));
    return names;
}

lua::Table Script_System::prm_state(lua_State* L, const std::string& id) {
    const k_DenizenEscort e = parameter_escort(id);  // GLA and MGL as get takes them
    // The wavelength list, the fields and the settings answer for their own
    // parameters by the keyword alone, whatever the position.
    k_Prm_State s = e.get_manager()->get_prm_state(item_index(e), e.get_prm());
    // A value the item computes (the automatic aperture) has no snapshot to
    // restore, yet it is read as get reads it: its one value, neither variable
    // nor tolerated, and no reaction.
    if (s.id.empty() && s.values.empty())
        s.values.push_back(e.get_manager()->get_value(item_index(e), e.get_prm(), 0));
    return aux_denvars_to_luatbl(L, s);
}

lua::Table Script_System::aux_denvars_to_luatbl(lua_State* L, const k_Prm_State& s) {
    lua::detail::ensure_stack(L, 6);
    const std::size_t n = s.values.size();
    const lua::Table t = lua::Table::create(L, 0, 5);

    const lua::Table values = lua::Table::create(L, static_cast<int>(n), 0);
    for (std::size_t i = 0; i < n; ++i) {
        push_prm_value(L, s.values[i]);
        values.raw_set_top(static_cast<lua_Integer>(i + 1));
    }
    t.raw_set_top("values");
    push_slots<bool>(L, s.variable, n, false);
    t.raw_set_top("variable");
    push_slots<bool>(L, s.tolerating, n, false);
    t.raw_set_top("tolerating");
    push_slots<double>(L, s.tolerance, n, 0.0);
    t.raw_set_top("tolerance");

    const std::vector<k_Reaction> reactions = s.reactions.empty() ? std::vector<k_Reaction>(n) : s.reactions;
    const lua::Table list = lua::Table::create(L, static_cast<int>(reactions.size()), 0);
    for (std::size_t i = 0; i < reactions.size(); ++i) {
        const k_Reaction& r = reactions[i];
        const lua::Table entry = lua::Table::create(L, 0, 5);
        entry.raw_set("source_name", to_display_label(r.source_id));
        entry.raw_set("source_pos", static_cast<std::int64_t>(r.source_position + 1));
        entry.raw_set("destination_pos", static_cast<std::int64_t>(r.destination_position + 1));
        entry.raw_set("scale", r.factor);
        entry.raw_set("offset", r.offset);
        list.raw_set_top(static_cast<lua_Integer>(i + 1));
    }
    t.raw_set_top("reactions");
    return t;
}

lua::Table Script_System::active_userglass_recipies(lua_State* L) {
    return written_table(L, &Glass_System::aux_active_userglass_recipes);
}

lua::Table Script_System::all_userglass_z1_recipies(lua_State* L) {
    return written_table(L, &Glass_System::aux_all_userglass_recipes);
}

lua::Table Script_System::all_films_z1_recipies(lua_State* L) {
    return written_table(L, &Film_System::aux_films_to_luatbl);
}

lua::Table Script_System::global_ref_map(lua_State* L) {
    // SEQ position, NSEQ position, NSEQ GLS1, SEQ GLS2, NSEQ GLS2; one-based, 0 for none.
    const k_Ref_Tables refs = get_glb_ref_map();
    const std::vector<k_Ref_Pair>& seq_position = refs[0];
    const std::vector<k_Ref_Pair>& nseq_position = refs[1];
    const std::vector<k_Ref_Pair>& nseq_gls1 = refs[2];
    const std::vector<k_Ref_Pair>& seq_gls2 = refs[3];
    const std::vector<k_Ref_Pair>& nseq_gls2 = refs[4];
    const std::string gls1 = param_keyword(P::GLS1) + " ";
    const std::string gls2 = param_keyword(P::GLS2) + " ";

    lua::detail::ensure_stack(L, 3);
    const lua::Table t = lua::Table::create(L);
    lua_Integer n = 0;
    for (std::size_t i = 0; i < seq_position.size(); ++i) {
        const std::string self = surface_ref_id(true, i + 1);
        // A sequential surface refers only to sequential surfaces.
        if (seq_position[i].seq != 0) append_pair(t, n, self, surface_ref_id(true, seq_position[i].seq));
        if (i < seq_gls2.size() && !names_none(seq_gls2[i]))
            append_pair(t, n, gls2 + self, referenced_id(seq_gls2[i]));
    }
    for (std::size_t i = 0; i < nseq_position.size(); ++i) {
        const std::string self = surface_ref_id(false, i + 1);
        if (!names_none(nseq_position[i])) append_pair(t, n, self, referenced_id(nseq_position[i]));
        if (i < nseq_gls1.size() && !names_none(nseq_gls1[i]))
            append_pair(t, n, gls1 + self, referenced_id(nseq_gls1[i]));
        if (i < nseq_gls2.size() && !names_none(nseq_gls2[i]))
            append_pair(t, n, gls2 + self, referenced_id(nseq_gls2[i]));
    }
    return t;
}

lua::Table Script_System::stop_surface_list(lua_State* L) {
    const std::vector<unsigned long long> stops = g_seq_surf_list.stop_values();
    lua::detail::ensure_stack(L, 1);
    const lua::Table t = lua::Table::create(L, static_cast<int>(stops.size()), 0);
    for (std::size_t i = 0; i < stops.size(); ++i)
        t.raw_set(static_cast<lua_Integer>(i + 1), static_cast<std::int64_t>(stops[i] + 1));
    return t;
}

}  // namespace Undo_UI
