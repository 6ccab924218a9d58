/*
 * Stores one wavelength and its weight as two zoom values outside the base's numbered parameters,
 * of which it has none. The keyword map still gives WL and WT an index, which picks the member for
 * reads and writes. A checked write reaches the member's set, and its callback reports the change
 * through param_changed.
 */
#include "system/wavelength_item.hpp"

#include <cmath>

#include "base/exceptions.hpp"
#include "core/display_label.hpp"
#include "core/member_param.hpp"
#include "core/params.hpp"
#include "core/prm_state.hpp"

namespace {
std::uint64_t new_identity() {
    // Numbers start at 1 and are not handed out again; a restored item drops the one it was
    // constructed with and takes the captured one.
    static std::uint64_t last = 0;
    return ++last;
}
}  // namespace

k_Denlambda::k_Denlambda() : k_Denizen(0), identity(new_identity()) {
    setup_prm_map();
    wl.set_on_change([this](const std::string& l, std::uint64_t z) { param_changed(l, z); });
    wt.set_on_change([this](const std::string& l, std::uint64_t z) { param_changed(l, z); });
}

k_Denlambda::~k_Denlambda() = default;

void k_Denlambda::setup_prm_map() {
    prm_map.clear();
    prm_map[k_Type_Params::WL] = 0;
    prm_map[k_Type_Params::WT] = 1;
    prm_names = {param_keyword(k_Type_Params::WL), param_keyword(k_Type_Params::WT)};
}

k_Zoom_P<double>& k_Denlambda::member(k_Type_Params k) { return prm_index(k) == 0 ? wl : wt; }

std::unique_ptr<k_Member_Param> k_Denlambda::member_param(k_Type_Params k) {
    return value_member(k == k_Type_Params::WL ? wl : wt, k_wavelength_no_react);
}

void k_Denlambda::check_use(k_Type_Params, Use use, bool adds) const {
    // Only adding is refused; a request with adds false passes without effect.
    if (adds)
        throw APPception(use == Use::vary ? "Wavelength system data do not vary!"
                                          : "Wavelength system data do not perturb!");
}

void k_Denlambda::check_value_type(k_Type_Params k, const k_Prm_Value& v) {
    prm_index(k);
    if (v.index() != PRM_NUMBER)
        throw APPception(param_keyword(k) + ": " + to_display_label(label) + ": parameter sould be numeric!");
}

void k_Denlambda::set_value(k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) {
    k_Zoom_P<double>& m = member(k);
    check_value_type(k, v);
    const double x = std::get<double>(v);
    // The lower limit is exclusive: 0.001 is refused and 0.0011 accepted, whereas a weight of
    // exactly 0 is allowed. NaN fails both comparisons and is refused.
    if (&m == &wl) {
        if (!(x > 0.001 && std::isfinite(x))) throw APPception("Wavelength too small!");
    } else if (!(x >= 0.0 && std::isfinite(x))) {
        throw APPception("Wavelength weight must be >= 0!");
    }
    m.set(z, x);
}

k_Prm_Value k_Denlambda::get_value(k_Type_Params k, std::uint64_t z) { return member(k).get(z); }

std::string k_Denlambda::listing() {
    return k_Denizen::listing() + "\n" + wl.listing() + "\n" + wt.listing();
}

k_Denizen_Memento k_Denlambda::get_memento() const {
    const std::vector<double> wls = wl.get_values();
    const std::vector<double> wts = wt.get_values();
    const std::string captured_comment = comment;
    const k_Denizen_Memento base = k_Denizen::get_memento();
    return [wls, wts, captured_comment, base, id = identity](
               std::shared_ptr<k_Denizens_Interface>& item,
               bool reactions_phase) -> std::shared_ptr<k_Denizens_Interface> {
        // With no item, the call only creates a default one and returns it; the captured values
        // arrive when the closure is called again with that item.
        if (!item) return std::make_shared<k_Denlambda>();
        base(item, reactions_phase);
        if (reactions_phase) return item;
        if (auto* w = dynamic_cast<k_Denlambda*>(item.get())) w->identity = id;
        item->set_comment(captured_comment);
        // Zooming precedes the writes so that each index has a place: captured wavelengths 0.5 and
        // 0.6 zoom WL once, then go to positions 0 and 1. WL and WT are tested separately because
        // either may be zoomed alone.
        if (wls.size() > 1) item->zoom_param(k_Type_Params::WL);
        if (wts.size() > 1) item->zoom_param(k_Type_Params::WT);
        for (std::uint64_t i = 0; i < wls.size(); ++i) item->set_value(k_Type_Params::WL, i, wls[i]);
        for (std::uint64_t i = 0; i < wts.size(); ++i) item->set_value(k_Type_Params::WT, i, wts[i]);
        return item;
    };
}
