#pragma once
// Reading description and option tables by key. A table (or a userdata that
// behaves like one) is read as Lua reads t.key, its __index honoured; a value
// of the wrong Lua type under a key reads as if the key were absent.
#include <optional>

#include "app/lua_binding.hpp"

namespace Undo_UI {

// t[key] when it is a Lua number (integer or float), else nothing.
std::optional<double> number_field(const lua::Table& t, const char* key);

}  // namespace Undo_UI
