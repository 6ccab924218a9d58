#pragma once
// The lens scene as a Lua table: get_scene(options) reads its options into a
// k_Exporter, draws the display zoom position (every zoom position when an
// overlay surface is given) and returns the lists "axis_marks", "rays" (user
// rays, then reference rays), "curves", "lathes" and "yz_lathes". Options:
// "sym" ("YZ"; NONE, ROT, YZ, XZ), "overlay" ("S 1": none; a surface ID or the
// number of a sequential surface), "rays" ({f = "ALL", w = "PWL"}), "fan" (0
// to 4); a value of the wrong kind is refused naming its key. Changes nothing
// and records no undo.
#include <optional>
#include <string>

#include "lua/lua_binding.hpp"

class k_Exporter;

namespace Undo_UI {

struct Scene_System {
    // The options as read, upper-cased, defaults filled in.
    struct Options {
        std::string sym = "YZ";
        std::string overlay = "S 1";
        std::string field = "ALL";
        std::string wavelength = "PWL";
        std::optional<lua_Integer> fan;
    };
    static lua::Table get_scene(lua_State* L, const lua::Table& options);
    // Reads the options table, each key once, looking at nothing of the
    // system: the unknown keys and a value of the wrong kind are refused here.
    static Options read_scene_options(const lua::Table& options);
    // The options applied to a freshly built exporter; the first bad one throws.
    static void parse_scene_options(const Options& options, k_Exporter& E);
};

}  // namespace Undo_UI
