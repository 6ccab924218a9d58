/*
 * Holds the installed text writers for listings and the calling thread's scale watch, and
 * instantiates k_Zoom_P for the number and flag types.
 */
#include "core/zoom_value.hpp"

#include <ostream>

#include "base/exceptions.hpp"
#include "core/display_label.hpp"
#include "core/zoom_value_impl.hpp"

namespace {

k_FilmStack_Text g_film_stack_text = nullptr;
k_Material_Text g_material_text = nullptr;
// One per thread, so a watch set on one thread does not affect scaling on another.
thread_local k_Scale_Watch* g_scale_watch = nullptr;

}  // namespace

void set_film_stack_text(k_FilmStack_Text f) { g_film_stack_text = f; }
void set_material_text(k_Material_Text f) { g_material_text = f; }

void zoom_value_detail::write_film_stack(std::ostream& s, const k_FilmStack* stack) {
    if (stack != nullptr && g_film_stack_text != nullptr) s << g_film_stack_text(*stack);
}

void zoom_value_detail::write_material(std::ostream& s, const k_Material_Interface* material) {
    if (material != nullptr && g_material_text != nullptr) s << g_material_text(*material);
}

// Keeps only the address, so the watch must outlive the scope; nested scopes must end in reverse
// order to restore correctly.
k_Scale_Watch_Scope::k_Scale_Watch_Scope(k_Scale_Watch& watch) : before(g_scale_watch) { g_scale_watch = &watch; }

k_Scale_Watch_Scope::~k_Scale_Watch_Scope() { g_scale_watch = before; }

k_Scale_Watch* current_scale_watch() { return g_scale_watch; }

void throw_zoom_position_out_of_range(const std::string& label) {
    throw APPception(to_display_label(label) + " : Zoom position out of range!");
}

// The number and flag types here; text and handles in core/zoom_value_handles.cpp,
// the Eigen matrices in core/zoom_value_matrices.cpp.
template class k_Zoom_P<double>;
// Not interchangeable with std::uint64_t, which is unsigned long, a distinct type, on 64-bit
// Linux.
template class k_Zoom_P<unsigned long long>;
template class k_Zoom_P<bool>;
template class k_Zoom_P<int>;
template class k_Zoom_P<std::complex<double>>;
