// Wavelength insertion and the primary wavelength; field insertion.
#include <memory>
#include <vector>

#include "commands/command_pattern.hpp"
#include "commands/denizen_system.hpp"
#include "commands/wavelength_system.hpp"
#include "core/keyword_tables.hpp"
#include "core/observer.hpp"
#include "lua/lua_fields.hpp"
#include "system/field_list.hpp"
#include "system/field_point.hpp"
#include "system/wavelength_item.hpp"
#include "system/wavelength_list.hpp"

namespace Undo_UI {

namespace {
using P = k_Type_Params;

// The address of a whole list: insertions name their list only, the position
// is the list's to check (0 is refused as an insert position out of range).
k_DenizenEscort list_escort(k_Type_Denizens kind) { return k_DenizenEscort(keyword_of(kind)); }

// Puts the primary index back as it was, zoom state and every position's value.
void restore_pwl(const std::vector<unsigned long long>& saved) {
    k_DenWaves& waves = system_wavelengths();
    restore_index(waves.pwl, saved, [&](std::uint64_t z) { waves.dezoom_pwl(z); },
                  [&](unsigned long long v, std::uint64_t z) { waves.set_pwl(v, z); });
}
}  // namespace

std::function<void()> Wavelength_System::pwl_memento() {
    return [saved = system_wavelengths().pwl.get_values()] { restore_pwl(saved); };
}

void Wavelength_System::ins_wl(std::uint64_t p, double w) {
    const k_DenizenEscort e = list_escort(k_Type_Denizens::W);
    auto item = std::make_shared<k_Denlambda>();
    item->set_value(P::WL, 0, w);
    item->set_value(P::WT, 0, 1.0);
    Denizen_System::aux_ins_denizen(p - 1, e, std::move(item));
}

void Wavelength_System::set_pwl(std::uint64_t wl, std::uint64_t zoom) {
    const std::uint64_t index = wl - 1;
    const std::uint64_t z = zoom_index(zoom);
    const k_DenWaves& waves = system_wavelengths();
    if (index < waves.size() && z <= g_num_zooms && waves.pwl.get(z) == index) return;  // nothing to change
    undoable([index, z] { system_wavelengths().set_pwl(index, z); },
             [z] {
                 const unsigned long long old = system_wavelengths().pwl.get(z);
                 return [old, z] { system_wavelengths().set_pwl(old, z); };
             });
}

std::uint64_t Wavelength_System::get_pwl(std::uint64_t zoom) {
    return system_wavelengths().pwl.get(zoom_index(zoom)) + 1;
}

// Already zoomed, or dezoomed, the index is left as it is and nothing is
// recorded.
void Wavelength_System::zoom_pwl() {
    if (g_num_zooms > 0 && !system_wavelengths().pwl.not_zoomed()) return;
    undoable([] { system_wavelengths().pwl.zoom(); }, pwl_memento);
}

void Wavelength_System::dezoom_pwl(std::uint64_t zoom) {
    const std::uint64_t z = zoom_index(zoom);
    if (z <= g_num_zooms && system_wavelengths().pwl.not_zoomed()) return;
    undoable([z] { system_wavelengths().dezoom_pwl(z); }, pwl_memento);
}

bool Wavelength_System::is_pwl_zoomed() { return !system_wavelengths().pwl.not_zoomed(); }

void Field_System::ins_fld(std::uint64_t p) {
    Denizen_System::aux_ins_denizen(p - 1, list_escort(k_Type_Denizens::F), std::make_shared<k_DenField>());
}

void Field_System::ins_fld_described(std::uint64_t p, const lua::Table& description) {
    static const std::pair<const char*, k_Type_Params> k_keys[] = {
        {"x", P::X}, {"y", P::Y}, {"vxp", P::VXP}, {"vyp", P::VYP}, {"vxm", P::VXM}, {"vym", P::VYM}};
    std::vector<std::string> keys;
    for (const auto& [name, code] : k_keys) keys.emplace_back(name);
    refuse_unknown_keys(description, keys, "ins_fld");
    const k_DenizenEscort e = list_escort(k_Type_Denizens::F);
    double values[6];
    for (int i = 0; i < 6; ++i) values[i] = number_field(description, k_keys[i].first).value_or(0.0);
    auto item = std::make_shared<k_DenField>();
    for (int i = 0; i < 6; ++i) item->set_value(k_keys[i].second, 0, values[i]);
    Denizen_System::aux_ins_denizen(p - 1, e, std::move(item));
}

}  // namespace Undo_UI
