#include "system/field_point.hpp"

#include <cmath>
#include <iomanip>

#include "base/console.hpp"
#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/display_label.hpp"
#include "core/params.hpp"
#include "core/zoom_state.hpp"
#include "system/field_list.hpp"

namespace {
using P = k_Type_Params;
bool is_plain(P k) { return k == P::WT || k == P::VXP || k == P::VXM || k == P::VYP || k == P::VYM; }
}  // namespace

const std::vector<k_Type_Params>& k_DenField::keywords() {
    static const std::vector<k_Type_Params> order = {P::X, P::Y, P::WT, P::VXP, P::VXM, P::VYP, P::VYM};
    return order;
}

// Every way a value reaches a field parameter (the list's setter, a reaction, a
// variable write, a restore) meets these checks. A coordinate is an angle at
// the zoom positions whose field mode is ANGLE: one held once at every
// position, one held per position at its own. While a restore runs the limit
// is held on the state it ends in, whatever the mode on the way.
void k_DenField::check_coordinate(std::uint64_t i, double v, std::uint64_t pos) const {
    if (!std::isfinite(v)) throw APPception("Field coordinate must be a finite number!");
    if (std::fabs(v) <= k_max_field_angle || g_fields.defer_angle_check()) return;
    if (params[i].not_zoomed() ? g_fields.has_angle_mode() : g_fields.angle_at(pos))
        throw APPception("Field angle must be within [-90, 90] degrees!");
}

namespace {
// 0 keeps the rim of the pupil on its side, 1 moves it onto the chief ray:
// beyond either a factor would widen the beam past the pupil or turn it over.
void checked_vignetting(double v) {
    if (!std::isfinite(v)) throw APPception("Vignetting factor must be a finite number!");
    if (!(0.0 <= v && v <= 1.0)) throw APPception("Vignetting factor must be within [0, 1]!");
}
void positive_weight(double v) {
    if (!(v > 0.0 && std::isfinite(v))) throw APPception("Field weight must be positive!");
}
}  // namespace

k_DenField::k_DenField() : k_Denizen(7) {
    setup_prm_map();
    for (std::uint64_t i = 0; i < 2; ++i)
        params[i].set_value_check([this, i](double v, std::uint64_t pos) { check_coordinate(i, v, pos); });
    params[2].set_value_check(&positive_weight);
    for (std::uint64_t i = 3; i < 7; ++i) params[i].set_value_check(&checked_vignetting);
    k_Denizen::set_value(P::WT, 0, 1.0);
}

k_DenField::~k_DenField() = default;

void k_DenField::setup_prm_map() {
    prm_map.clear();
    const std::vector<P>& order = keywords();
    for (std::uint64_t i = 0; i < order.size(); ++i) {
        prm_map[order[i]] = i;
        prm_names[i] = param_keyword(order[i]);
    }
}

std::vector<double> k_DenField::get_values(std::uint64_t z) const {
    std::vector<double> out;
    out.reserve(7);
    for (const k_Variator& p : params) out.push_back(p.value_at(z));
    return out;
}

void k_DenField::scale(double factor) {
    params[0].scale(factor);
    params[1].scale(factor);
}

void k_DenField::register_reactors() {
    k_Denizen::register_reactors();
    for (std::uint64_t i = 2; i < 7; ++i) params[i].unregister_id();
}

void k_DenField::unregister_reactors() { k_Denizen::unregister_reactors(); }

void k_DenField::check_registration(const std::string& item_label) const {
    const auto& registry = k_Reactor<double>::registry();
    for (std::uint64_t i = 0; i < 2; ++i) {
        const auto it = registry.find(prm_names[i] + " " + item_label);
        if (it != registry.end() && it->second != &params[i])
            throw APPception("Cannot register for reactions, id already in use!");
    }
}

void k_DenField::check_use(k_Type_Params k, Use use, bool adds) const {
    if (adds && is_plain(k))
        throw APPception(to_display_label(label) + " " + param_keyword(k) +
                         (use == Use::vary ? " cannot be varied!" : " cannot be perturbed!"));
}

std::string k_DenField::listing() {
    const int width = static_cast<int>(g_console.column_width);
    const std::uint64_t z = g_display_zoom;
    k_oStringStrm out;
    out << std::setw(4) << ("Z" + std::to_string(z + 1) + ":") << " " << std::setw(7) << "LBL" << " ";
    for (const std::string& name : prm_names) out << std::setw(width) << name << "    ";
    out << "\n" << std::setw(4) << to_display_label(label) << " " << std::setw(7) << comment << " ";
    for (const k_Variator& p : params) out << std::setw(width) << p.value_at(z) << p.zoom_marker() << " ";
    return out.str();
}

k_Denizen_Memento k_DenField::get_memento() const {
    const k_Denizen_Memento base = k_Denizen::get_memento();
    return [base](std::shared_ptr<k_Denizens_Interface>& item,
                  bool reactions_phase) -> std::shared_ptr<k_Denizens_Interface> {
        if (!item) return std::make_shared<k_DenField>();
        base(item, reactions_phase);
        return item;
    };
}
