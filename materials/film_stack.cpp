/*
 * Holds the ordered layers of a coating and computes its optics by walking them. The base manager
 * keeps the items, and `layers` repeats them as typed pointers in the same order, so each
 * insertion, deletion or reset changes both and then calls update_thickness. That method
 * recomputes the total and, for a stack registered in the film library, notifies the observer of
 * the glasses in use. For the optics, calc_rt sets the angle and calls calc_amplitudes, which runs
 * walk_layers and leaves the final step to Film_Optics.
 */
#include "materials/film_stack.hpp"

#include <cmath>

#include "base/exceptions.hpp"
#include "core/zoom_state.hpp"
#include "core/zoom_value.hpp"
#include "materials/film_library.hpp"
#include "materials/glasses_in_use.hpp"
#include "system/wavelength_item.hpp"
#include "system/wavelength_list.hpp"

namespace {
std::string stack_text(const k_FilmStack& stack) { return stack.get_label(); }
}  // namespace

k_FilmStack::k_FilmStack()
    : k_DenizenManager(max_layers, k_Type_Denizens::L, k_Type_SystemData::NONE) {
    get_observer().unsubscribe_all();
    // Handles of stacks (a surface's coating) list by the stack's label.
    set_film_stack_text(&stack_text);
}

// The plain pointers are dropped first; the base lets go of the items only after this body has
// run.
k_FilmStack::~k_FilmStack() { layers.clear(); }

// Both arguments are ignored on purpose: a new medium leaves the total unchanged, but the
// notification at the end of update_thickness is still needed.
void k_FilmStack::param_changed(std::uint64_t, k_Type_Params) { update_thickness(); }

bool k_FilmStack::announces(k_Type_Params) const { return false; }

void k_FilmStack::ins_denizen(std::uint64_t pos, Item item) {
    if (!item) item = std::make_shared<k_FilmLayer>();
    auto* layer = dynamic_cast<k_FilmLayer*>(item.get());
    // The type is tested before the base sees the item, so a refusal leaves both lists as they
    // were.
    if (layer == nullptr) throw APPception("k_FilmStack::ins_denizen: Denizen is not a film layer!");
    layers.reserve(layers.size() + 1);  // the insertion below cannot fail after the base's
    k_DenizenManager::ins_denizen(pos, item);
    layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(pos), layer);
    update_thickness();
}

void k_FilmStack::del_denizen(std::uint64_t pos) {
    // The base goes first, so if it throws, the mirror still matches the items.
    k_DenizenManager::del_denizen(pos);
    layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(pos));
    update_thickness();
}

void k_FilmStack::reset() {
    k_DenizenManager::reset();
    layers.clear();
    update_thickness();
}

void k_FilmStack::zoom_param(std::uint64_t pos, k_Type_Params k) {
    k_DenizenManager::zoom_param(pos, k);
    update_thickness();
}

void k_FilmStack::dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z) {
    k_DenizenManager::dezoom_param(pos, k, z);
    update_thickness();
}

// One layer with a zoomed thickness is enough to make the total zoomed. The loop includes its
// upper end: with g_num_zooms at 2 it fills positions 0, 1 and 2. Layers of 100 and 50 nm give 150
// * 1e-6 = 1.5e-4 mm.
void k_FilmStack::update_thickness() {
    bool zoomed = false;
    for (const k_FilmLayer* layer : layers) zoomed = zoomed || !layer->is_single_valued(k_Type_Params::THI);
    const std::uint64_t last = zoomed ? g_num_zooms : 0;
    // The shape is settled before the values are written, so that every position the loop sets
    // exists.
    if (zoomed)
        thickness.zoom();
    else
        thickness.dezoom(0);
    for (std::uint64_t z = 0; z <= last; ++z) {
        double nm = 0.0;
        for (const k_FilmLayer* layer : layers) nm += layer->thickness_at(z);
        thickness.set(z, nm * 1e-6);
    }
    // A film of the library is part of the system: the surfaces coated with
    // it trace through its layers, so what is derived from the traces (the
    // first order, the automatic apertures, a thickness tied to the paraxial
    // image) hears of the change as of any change of the materials.
    const std::string& name = get_label();
    // The pointer is compared, not just the name: a stack that film_create is still filling may
    // carry the label of a registered film and must not announce anything.
    if (!name.empty() && film_library().film_find(name).get() == this) g_glasses_in_use.get_observer().notify();
}

void k_FilmStack::release_labels() {
    for (k_FilmLayer* layer : layers) layer->unregister_reactors();
}

// Layers are applied in the order the light meets them, which matters because matrix products do
// not commute. With three layers, a backward walk takes indices 2, 1, 0. The status returned is
// that of the last layer visited, and a status that ends the walk leaves the remaining layers out
// of m.
int k_FilmStack::walk_layers(k_LayerQuery& l, double wl, k_CharMatrix& m) const {
    int status = Film_Status::normal;
    const std::size_t count = layers.size();
    for (std::size_t i = 0; i < count; ++i) {
        const k_FilmLayer& layer = *layers[l.forward ? i : count - 1 - i];
        status = Film_Optics::apply_char_matrix(l, layer.optics_at(l.wl_index, l.zoom), wl, m);
        if (Film_Optics::ends_walk(status)) break;
    }
    return status;
}

int k_FilmStack::calc_amplitudes(k_FilmQuery& q, k_AmplitudeView out) const {
    // An empty stack may be answered directly; if real_bare_amplitudes declines, the general path
    // runs with an untouched matrix and tells finish_amplitudes that there are no layers.
    if (layers.empty() && Film_Optics::real_bare_amplitudes(q, out)) return Film_Status::normal;
    k_LayerQuery l = Film_Optics::start_walk(q);
    k_CharMatrix m;
    int status = Film_Status::normal;
    if (!layers.empty()) status = walk_layers(l, vacuum_wavelength(q.wl_index, q.zoom), m);
    return Film_Optics::finish_amplitudes(q, l, status, m, layers.empty(), out);
}

// Overwrites the query's angle fields. The sine is taken without its sign, so -30 degrees gives
// the same 0.866 and 0.5 as +30. The row is handed to rt_row whatever the status, and the status
// is returned as well.
int k_FilmStack::calc_rt(k_FilmQuery& q, const double& angle_deg, std::vector<double>& row) const {
    const double angle = angle_deg * 3.141592653589793 / 180.0;
    q.cos_inc = std::cos(angle);
    q.sin_inc = std::fabs(std::sin(angle));
    std::complex<double> a[4] = {};
    const int status = calc_amplitudes(q, k_AmplitudeView{a, 2});
    Film_Optics::rt_row(q, angle_deg, status, a, row);
    return status;
}

std::ostream& operator<<(std::ostream& out, const std::shared_ptr<k_FilmStack>& stack) {
    if (stack) out << stack->get_label();
    return out;
}

