#pragma once
// The commands every system list shares (wavelengths "W", fields "F", settings
// "D", glasses "G", film layers "L", and the surface lists once they exist):
// inserting and deleting items and their labels, the state of one parameter
// (zoom, reactions, variables, tolerances), its value (set and get), and the
// listing of an item or a list. Positions and zoom positions are 1-based here;
// every command follows commands/command_pattern.hpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lua/lua_binding.hpp"
#include "lua/lua_tables.hpp"
#include "core/denizen_escort.hpp"
#include "core/denizen_manager.hpp"
#include "core/mementos.hpp"
#include "core/prm_value.hpp"

namespace Undo_UI {

// Throws when deleting the item at 1-based position pos would leave the system
// without an object or image surface ("Cannot delete object or image
// surface!"), a stop ("Stop surface cannot be deleted!", the stop at any zoom
// position), a wavelength or a field ("At least one wavelength must be
// defined!", "At least one field must be defined!").
void check_denizen_deletable(std::uint64_t pos, k_DenizenManager& list);

// The number that set() stores for x under the keyword k: refused with the ID
// text followed by " : Value must be a finite number!" unless finite; a radius
// (RDY, RDX) becomes its curvature, and k the curvature's keyword (CUY, CUX); a
// thickness THI is clamped to [-1e11, 1e11].
double stored_number(const std::string& id_text, k_Type_Params& k, double x);

// Pushes one parameter value onto L as get returns it: a number, a string, an
// integer, a boolean, a real 4-vector as {x1, x2, x3, x4}, a complex 2x2 matrix
// M as {{Re M11, Im M11, Re M12, Im M12}, {Re M21, Im M21, Re M22, Im M22}}.
void push_prm_value(lua_State* L, const k_Prm_Value& v);

// The escort of a parameter ID string. On the sequential surface list GLA and
// MGL stand for GLS2, the medium behind the surface: the escort names GLS2, so
// that values, snapshots and reactions all address the one parameter (its ID
// text stays as written, for messages).
k_DenizenEscort parameter_escort(const std::string& id);

// GLS1 of a sequential surface is the medium the surfaces before it leave, not
// a value of its own: the list ignores every request to write it. A command
// that would write it (verb: "set", "zoom", "dezoom", "set the reaction on")
// refuses after the position check, naming the parameter that holds that
// medium at the 0-based zoom index z: "GLS1 S 3 : The medium in front of a
// sequential surface is that behind the surfaces before it: set GLS2 S 2
// instead!" (for the object surface "... : The object surface has no medium in
// front of it: set GLS2 S 1 instead!"). Any other parameter, and GLS1 of a
// non-sequential surface, passes.
void refuse_derived_medium(const k_DenizenEscort& e, std::uint64_t z, const char* verb);

class Denizen_System {
public:
    // ---- items ------------------------------------------------------------
    // Undoable insertion at a 0-based index of the escort's list: inserts, then
    // takes the memento of the new item (the redo), undo deletes it again.
    static void aux_ins_denizen(std::uint64_t index, const k_DenizenEscort& escort,
                                std::shared_ptr<k_Denizens_Interface> item);
    // Undoable deletion at a 0-based index: the memento taken before it is the undo.
    static void aux_del_denizen(std::uint64_t index, const k_DenizenEscort& escort);

    static void del(const std::string& id);
    static std::uint64_t num_of(const std::string& id);
    static void set_label(const std::string& id, const std::string& label);
    static std::string get_label(const std::string& id);
    static std::uint64_t ordinal(const std::string& id);

    // ---- the state of one parameter (zoom positions 1-based) ---------------
    // zoom of a zoomed parameter, dezoom of one that is not and vary of a
    // variable change nothing and record nothing.
    static void zoom(const std::string& id);
    static void dezoom(const std::string& id, std::uint64_t pos);
    static bool is_zoomed(const std::string& id);
    // The source must be readable: a parameter its item refuses to give (a
    // member of a mode that is not set) is refused with the item's message.
    static void set_reaction(const std::string& rid, const std::string& sid, double scale, double offset,
                             std::uint64_t rpos, std::uint64_t spos);
    static void del_reaction(const std::string& id, std::uint64_t pos);
    static bool is_reacting(const std::string& id, std::uint64_t pos);
    static bool reaction_source(const std::string& id);
    static void vary(const std::string& id, std::uint64_t pos);
    static void freeze(const std::string& id, std::uint64_t pos);
    // Every variable position of the system.
    static void freeze_all();
    static bool is_variable(const std::string& id, std::uint64_t pos);
    static void set_tol(const std::string& id, double val, std::uint64_t pos);
    static double get_tol(const std::string& id, std::uint64_t pos);
    static void del_tol(const std::string& id, std::uint64_t pos);
    // Every toleranced position of the system.
    static void del_all_tols();
    static bool is_tolerating(const std::string& id, std::uint64_t pos);
    // The listing of the list (an ID without position) or of the item.
    static std::string list(const std::string& id);

    // ---- values: set and get (messages begin with the ID string as given) ----
    static void set_number(const std::string& id, double x, std::uint64_t zoom);
    static void set_text(const std::string& id, const std::string& s, std::uint64_t zoom);
    static void set_flag(const std::string& id, bool b, std::uint64_t zoom);
    // The ID is looked up again once the table is read (lua/lua_tables.hpp).
    static void set_multi_value(const std::string& id, const lua::Table& t, std::uint64_t zoom);
    static lua::Value get_prm_value(lua_State* L, const std::string& id, std::uint64_t zoom);

    static void aux_set_multi_value(k_DenizenEscort& escort, const k_Rows& rows, std::uint64_t zoom);
    static void aux_set_flag(k_DenizenEscort& escort, bool b, std::uint64_t zoom);
    static void aux_set_mode(k_DenizenEscort& escort, const std::string& s, std::uint64_t zoom);
    static void aux_set_glass(k_DenizenEscort& escort, const std::string& s, std::uint64_t zoom);
    static void aux_set_film(k_DenizenEscort& escort, const std::string& s, std::uint64_t zoom);
    // The undoable change of any parameter value at a 1-based zoom position
    // (the undo of a surface's film also puts its side, SBS, back).
    static void aux_set_var(const k_DenizenEscort& escort, const k_Prm_Value& value, std::uint64_t zoom);
    // The undoable change of a surface mode type (REPOS, DOE, APE): its undo
    // runs the surface's mode memento.
    static void aux_set_mode_type(const k_DenizenEscort& escort, const k_Prm_Value& value, std::uint64_t zoom);

    static double get_number(const std::string& id, std::uint64_t zoom);
    static bool get_flag(const k_DenizenEscort& escort, std::uint64_t zoom);
    static std::string get_mode(const k_DenizenEscort& escort, std::uint64_t zoom);
    static std::string get_glass(const k_DenizenEscort& escort, std::uint64_t zoom);
    static std::string get_film(const k_DenizenEscort& escort, std::uint64_t zoom);
    static lua::Table get_multi_value(lua_State* L, const k_DenizenEscort& escort, std::uint64_t zoom);

    // How the surface lists give the memento of a surface's mode parameter
    // (REPOS, DOE, APE) and the parameters it governs, taken before the mode
    // changes. Installed by the surface commands; it returns an empty memento for
    // a list that is not a surface list, and the position check is its own.
    using Mode_Memento_Source =
        std::function<k_Item_Memento(k_DenizenManager& list, std::uint64_t index, k_Type_Params k)>;
    static void set_mode_memento_source(Mode_Memento_Source source);
};

}  // namespace Undo_UI
