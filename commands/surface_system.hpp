#pragma once
// The surface commands: inserting a surface into the sequential ("S") or the
// non-sequential ("N") list, changing the type of a surface in place, and the
// aperture stop of the sequential list per zoom position. Surface and zoom
// positions are 1-based here; every change follows commands/command_pattern.hpp.
#include <cstdint>
#include <functional>
#include <string>

#include "lua/lua_binding.hpp"
#include "core/denizen_escort.hpp"
#include "core/keyword_tables.hpp"

class k_Surf_List;

namespace Undo_UI {

// The surface list (sequential or not) an escort names, or null for any other list.
k_Surf_List* surface_list_of(const k_DenizenEscort& e);

// The surface type of a keyword in any letter case: "Surface type not found!"
// for a word the type table does not hold, "Surface type not supported!" for
// the internal base types QV___ITR and QV___TERSE.
k_Type_SurfType surface_type_from_keyword(const std::string& keyword);

// In the sequential list a new surface goes between the object and the image
// surface: positions 1 and n + 1 of n surfaces are refused with "Sequential
// surface insert position must be between image and object!". Any other
// position, and any other list, is left to the list's own insertion.
void check_seq_insert_position(const k_DenizenEscort& escort);

class Surf_List_System {
public:
    // ---- insertion and type change ----
    // A sphere at the escort's position.
    static void ins_surf(const std::string& id);
    // A surface of the type keyword.
    static void ins_surf_typed(const std::string& id, const std::string& type);
    // A surface from a description table: "type" (keyword, SPHERE), "glass"
    // (the medium behind it, AIR), "rdy" (radius, flat), "thi" (thickness, 0).
    // A value of another Lua type than these is refused naming its key; rdy and
    // thi are checked and stored as set() stores RDY and THI.
    static void ins_surf_described(const std::string& id, const lua::Table& description);
    // Replaces the surface by a new one of the type that keeps what the list
    // carries over; its undo puts the previous surface back.
    static void change_surf(const std::string& id, const std::string& type);

    // ---- the stop of the sequential list ----
    // The stop already on that surface at the zoom position: nothing changes
    // and nothing is recorded.
    static void set_stop(std::uint64_t surf, std::uint64_t zoom);
    // The 1-based stop surface at the zoom position.
    static std::uint64_t get_stop(std::uint64_t zoom);
    // Already zoomed, nothing changes; the undo restores what was there either way.
    static void zoom_stop();
    static bool is_stop_zoomed();
    // The stop of that zoom position becomes the only one; not zoomed, nothing
    // changes and nothing is recorded.
    static void dezoom_stop(std::uint64_t zoom);
    // The closure that puts the stop back as it is now: zoom state and every
    // position's value.
    static std::function<void()> stop_memento();

    // Installs what the surface lists give the other command layers: the stop's
    // memento for the zoom commands and the surface mode mementos for set().
    // Idempotent; the surface registrar calls it.
    static void install_hooks();
};

}  // namespace Undo_UI
