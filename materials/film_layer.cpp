/*
 * Implements one coating layer as an item with its state in two places: the thickness in numbered
 * parameter 0, the medium in the separate `material` reactor. The setter, getter and use check
 * branch on is_medium, so thickness goes the base's way while a medium is written and read by its
 * glass name. The constructors install the callbacks that report a medium change and refuse bad
 * thicknesses, and get_memento rebuilds a layer in phases from captured state. Per-ray code reads
 * the result through optics_at.
 */
#include "materials/film_layer.hpp"

#include <cmath>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/denizen_escort.hpp"
#include "core/display_label.hpp"
#include "core/member_param.hpp"
#include "materials/glass.hpp"
#include "materials/glasses_in_use.hpp"

namespace {
using P = k_Type_Params;

bool is_medium(k_Type_Params k) { return k == P::GLS2; }

// An absent medium reads as an empty name, which is the case the restore in get_memento tests for
// and skips.
std::string medium_name(const k_FilmLayer::Medium& m) { return m ? m->get_name() : std::string(); }
}  // namespace

k_FilmLayer::k_FilmLayer() : k_FilmLayer(std::make_shared<k_Glass>(0)) {}

// The other two constructors delegate here, so the parameter map and the callbacks exist before
// any of them stores a value. The single numbered parameter is the thickness.
k_FilmLayer::k_FilmLayer(std::shared_ptr<k_Material_Interface> medium)
    : k_Denizen(1), material(Medium(std::move(medium))) {
    setup_prm_map();
    install_callbacks();
}

k_FilmLayer::k_FilmLayer(std::shared_ptr<k_Material_Interface> medium, double thickness)
    : k_FilmLayer(std::move(medium)) {
    // The thickness check is already installed here, so a negative or non-finite value throws out
    // of the constructor.
    k_Denizen::set_value(P::THI, 0, k_Prm_Value(thickness));
}

k_FilmLayer::~k_FilmLayer() = default;

void k_FilmLayer::install_callbacks() {
    // Both callbacks capture this, so they hold only for the object that installed them.
    material.set_on_change([this](const std::string& l, std::uint64_t z) { param_changed(l, z); });
    // Whatever stores a thickness (the setter, a reaction, a variable write, a
    // restore) meets the setter's refusals.
    params[0].set_value_check([this](double d) { check_thickness(d); });
}

// The order decides the message: minus infinity is below zero and gets the first one, while NaN
// compares false with 0.0 and is caught only by the isfinite test.
void k_FilmLayer::check_thickness(double d) const {
    if (d < 0.0)
        throw APPception(param_keyword(P::THI) + ": " + display_label() + ": thickness cannot be negative!");
    // NaN and infinities would make every coefficient of the stack NaN.
    if (!std::isfinite(d))
        throw APPception(param_keyword(P::THI) + ": " + display_label() +
                         ": thickness must be a finite number!");
}

std::string k_FilmLayer::display_label() const { return to_display_label(label); }

void k_FilmLayer::setup_prm_map() {
    prm_map.clear();
    prm_map[P::THI] = 0;
    prm_map[P::GLS2] = 1;
    prm_names.assign(2, std::string());
    prm_names[0] = param_keyword(P::THI);
    prm_names[1] = param_keyword(P::GLS2);
}

void k_FilmLayer::check_value_type(k_Type_Params k, const k_Prm_Value& v) {
    prm_index(k);
    if (is_medium(k)) {
        if (v.index() != PRM_TEXT)
            throw APPception(param_keyword(k) + ": " + display_label() + ": parameter sould be string!");
    } else if (v.index() != PRM_NUMBER) {
        throw APPception(param_keyword(k) + ": " + display_label() + ": parameter sould be numeric!");
    }
}

// The type check comes first because std::get below throws on a value that is not text. The glass
// is looked up before the store, so an unknown name leaves the present medium in place.
void k_FilmLayer::set_value(k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) {
    prm_index(k);
    check_value_type(k, v);
    if (!is_medium(k)) {
        k_Denizen::set_value(k, z, v);  // the thickness check runs in the parameter
        return;
    }
    const std::string& name = std::get<std::string>(v);
    std::shared_ptr<k_Material_Interface> found = glasses_in_use().find_glass(name);
    if (!found)
        throw APPception(param_keyword(k) + ": " + name + " for " + display_label() + " : glass not found!");
    material.set(z, Medium(std::move(found)));
}

k_Prm_Value k_FilmLayer::get_value(k_Type_Params k, std::uint64_t z) {
    prm_index(k);
    if (!is_medium(k)) return k_Denizen::get_value(k, z);
    return k_Prm_Value(medium_name(material.get(z)));
}

// The key is ignored: the one member held outside the numbered parameters is `material`, and
// medium_name turns it into text for the base.
std::unique_ptr<k_Member_Param> k_FilmLayer::member_param(k_Type_Params) {
    return reacting_member(material, k_Member_Text<Medium>(&medium_name));
}

namespace {
[[noreturn]] void refuse(k_Type_Params k, const std::string& label, const char* what) {
    throw APPception(param_keyword(k) + ": " + label + what);
}
}  // namespace

void k_FilmLayer::check_use(k_Type_Params k, Use use, bool) const {
    prm_index(k);
    if (is_medium(k)) refuse(k, display_label(), use == Use::vary ? ": not a variable!" : ": not a perturbable!");
}

std::string k_FilmLayer::listing() {
    k_oStringStrm out;
    out << k_Denizen::listing() << "\n" << material.listing();
    return out.str();
}

// The state is captured by value, so the memento does not depend on this layer staying alive.
// Called with an empty item it only makes a default layer; values and reactions need further calls
// with that item, first with reactions_phase false, then true.
k_Denizen_Memento k_FilmLayer::get_memento() const {
    const k_Denizen_Memento base = k_Denizen::get_memento();
    const k_Prm_State medium = get_prm_state(P::GLS2);
    return [base, medium](std::shared_ptr<k_Denizens_Interface>& item,
                          bool reactions_phase) -> std::shared_ptr<k_Denizens_Interface> {
        if (!item) return std::make_shared<k_FilmLayer>();
        base(item, reactions_phase);
        if (!reactions_phase) {
            // The zoom must come before the loop: with three saved names, positions 1 and 2 have
            // to exist before set_value writes them.
            if (medium.values.size() > 1) item->zoom_param(P::GLS2);
            // A layer saved without a medium keeps the default one there.
            for (std::uint64_t j = 0; j < medium.values.size(); ++j)
                if (!std::get<std::string>(medium.values[j]).empty())
                    item->set_value(P::GLS2, j, medium.values[j]);
        } else {
            medium.restore_reactions(k_DenizenEscort(medium.id));
        }
        return item;
    };
}

k_LayerOptics k_FilmLayer::optics_at(std::uint64_t wl_index, std::uint64_t z) const {
    // A borrowed pointer, kept alive by the reactor's own handle, so the medium must not be
    // replaced while this runs.
    const k_Material_Interface* medium = material.ref_at(z).get();
    // Without a medium the layer has no index: the walk ends with null_index.
    return {medium == nullptr ? std::complex<double>() : medium->get_index(wl_index, z),
            params[0].ref_at(z)};
}
