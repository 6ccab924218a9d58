#pragma once
// The Lua face of the Matrix type: its registration, element access by
// indexing (m[i][j] through a row view) and the element-wise apply.
#include <cstddef>

#include "lua/lua_binding.hpp"
#include "lua_matrix/lua_matrix.hpp"

// The Lua Matrix: a userdata holding an splm.
template <> struct lua::Usertype_Traits<Undo_UI::Matrix_System::splm> {
    static constexpr const char* name = "Matrix";
    // The matrix object, its elements and the shared pointer's control block.
    static std::size_t external_bytes(const Undo_UI::Matrix_System::splm& m) {
        return m ? sizeof(Undo_UI::Matrix_System::Lua_Matrix) + 32 +
                       static_cast<std::size_t>(m->mat.size()) * sizeof(double)
                 : 0;
    }
};

namespace Undo_UI::Matrix_System {

// Binds the usertype Matrix and the fields dft and idft of the math table.
void register_matrix_ui(lua_State* L);

// The 1-based index a Lua key denotes: a number, whole and greater than 0.
std::size_t parse_index(const lua::Value& key);
// m[i]: a new row view of row parse_index(key) (a table whose __index and
// __newindex reach the elements of that row while the matrix lives).
lua::Value index_metamethod(const splm& m, lua::Value key, lua_State* L);
// m:apply(f): every element, in storage order, replaced by f(element).
lua::Self apply(const splm& m, const lua::Function& f, lua_State* L);

}  // namespace Undo_UI::Matrix_System
