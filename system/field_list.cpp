/*
 * Manages the field points and the one field mode they share. The base manager holds the items,
 * and field_points keeps typed pointers to them in the same order, so each insertion or deletion
 * must change both. Where the mode is ANGLE the coordinates are angles with a limit, so a change
 * of mode or a dezoom is checked before it is stored. During a restore, mode and points may
 * disagree for a while, and defer_angle_check() puts the check off until both are back.
 */
#include "system/field_list.hpp"

#include <cmath>
#include <stdexcept>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/denizen_escort.hpp"
#include "core/keyword_tables.hpp"
#include "core/member_param.hpp"
#include "core/params.hpp"
#include "core/prm_state.hpp"
#include "core/restore_scope.hpp"
#include "core/zoom_state.hpp"
#include "system/wavelength_list.hpp"

namespace {
using P = k_Type_Params;

const unsigned long long angle_code = static_cast<unsigned long long>(enum_int(k_Type_Field::ANGLE));

// Runs during static initialisation and only registers the accessor; the list itself is built when
// the accessor or another caller first asks for it.
[[maybe_unused]] const bool g_fields_registered = [] {
    set_manager_accessor(k_Type_Denizens::F, [](const std::string&) -> k_DenizenManager* {
        return &system_fields();
    });
    return true;
}();

std::string mode_text(unsigned long long code) {
    return keyword_of(static_cast<k_Type_Field>(static_cast<std::int32_t>(code)));
}

}  // namespace

k_Fields& system_fields() {
    system_wavelengths();  // the system data built before it
    static k_Fields list;
    return list;
}

k_Fields::k_Fields() : k_DenizenManager(25, k_Type_Denizens::F, k_Type_SystemData::FIELD) {
    field_points.reserve(25);
    field_mode.set_label(param_keyword(P::FTYP));
    // Set before the callback is attached, so the initial mode sends no notice.
    field_mode.set(0, enum_int(k_Type_Field::HEIGHT));
    field_mode.set_on_change([this](const std::string& l, std::uint64_t z) { notify(l, z); });
    observer.unsubscribe_all();
}

k_Fields::~k_Fields() { field_points.clear(); }

void k_Fields::check_keyword(k_Type_Params k) const {
    switch (k) {
    case P::X: case P::Y: case P::VXP: case P::VXM: case P::VYP: case P::VYM: case P::FTYP: case P::WT:
        return;
    default:
        throw APPception("Unsupported parameter type for system fields!");
    }
}

std::unique_ptr<k_Member_Param> k_Fields::member_param(k_Type_Params k) {
    check_keyword(k);
    // Null tells the caller that the keyword is supported but belongs to the field points, not to
    // the list.
    if (k != P::FTYP) return nullptr;
    return value_member(field_mode, "Field type does not react!", k_Member_Text<unsigned long long>(&mode_text));
}

bool k_Fields::announces(k_Type_Params k) const { return k != P::WT; }

void k_Fields::ins_denizen(std::uint64_t pos, Item item) {
    // A null item asks for a default field point; reset() relies on this.
    if (!item) item = std::make_shared<k_DenField>();
    auto* typed = dynamic_cast<k_DenField*>(item.get());
    // Checked before the base inserts anything, so an item of the wrong type leaves both lists
    // unchanged.
    if (typed == nullptr) throw APPception("k_Fields::ins_denizen: Denizen is not a denfield!");
    k_DenizenManager::ins_denizen(pos, item);
    field_points.insert(field_points.begin() + static_cast<std::ptrdiff_t>(pos), typed);
    observer.notify();
}

void k_Fields::del_denizen(std::uint64_t pos) {
    // The base goes first: if it throws, field_points has not been touched and still matches the
    // items.
    k_DenizenManager::del_denizen(pos);
    field_points.erase(field_points.begin() + static_cast<std::ptrdiff_t>(pos));
    observer.notify();
}

void k_Fields::set_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) {
    check_keyword(k);
    if (k == P::FTYP) {
        if (v.index() != PRM_TEXT) throw APPception("Field mode must be a string!");
        unsigned long long code = 0;
        try {
            // Upper-casing makes the mode name case-insensitive. An unknown name leaves value_of()
            // as out_of_range and is turned into the application's own exception.
            code = static_cast<unsigned long long>(
                enum_int(value_of<k_Type_Field>(to_upper(std::get<std::string>(v)))));
        } catch (const std::out_of_range&) {
            throw APPception("Field mode not found!");
        }
        // ANGLE at one position (at every one while the mode is held once)
        // makes the coordinates there angles; a position out of range is the
        // mode's own refusal.
        const bool once = field_mode.not_zoomed();
        if (code == angle_code && (once ? z == 0 : z <= g_num_zooms)) check_angles(z, once);
        // Reached only if the check above did not throw, so a refused ANGLE leaves the old mode in
        // place.
        field_mode.set(z, code);
        return;
    }
    // The field point's parameters check their values themselves ("Field weight
    // must be positive!", non-finite coordinates and vignetting factors).
    k_DenizenManager::set_value(pos, k, z, v);
}

k_Prm_Value k_Fields::get_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z) {
    check_keyword(k);
    // One mode serves all points, so pos plays no part here.
    if (k == P::FTYP) return mode_text(field_mode.get(z));
    return k_DenizenManager::get_value(pos, k, z);
}

void k_Fields::dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z) {
    // What position z holds comes to hold at every position: the mode ANGLE
    // makes every coordinate an angle, a coordinate becomes one wherever the
    // mode is ANGLE.
    if (z <= g_num_zooms && !defer_angle_check()) {
        if (k == P::FTYP) {
            // A mode held once is not altered by dezooming and needs no check.
            if (!field_mode.not_zoomed() && field_mode.value_at(z) == angle_code) check_angles(z, true);
        } else if (k == P::X || k == P::Y) {
            // field_points is indexed without a bounds check just below, so the position has to be
            // tested first.
            check_position(pos);
            const std::vector<double> v = field_points[pos]->get_values_of(k == P::X ? 0 : 1);
            // Only a zoomed coordinate can spread to other positions. With X = {5, 120} and modes
            // {ANGLE, HEIGHT}, keeping position 1 would carry 120 to the ANGLE position and is
            // refused; keeping position 0 passes.
            if (v.size() > 1 && !(std::fabs(v[z]) <= k_max_field_angle) && has_angle_mode())
                throw APPception("Field angle must be within [-90, 90] degrees!");
        }
    }
    k_DenizenManager::dezoom_param(pos, k, z);
    observer.notify();
}

bool k_Fields::has_angle_mode() const {
    for (const unsigned long long c : field_mode.get_values())
        if (c == angle_code) return true;
    return false;
}

bool k_Fields::angle_at(std::uint64_t z) const { return field_mode.value_at(z) == angle_code; }

// False means that no restore is active and the caller must check now. True means that the check
// of all positions has been handed to the restore, so the caller skips its own.
bool k_Fields::defer_angle_check() const {
    if (!k_RestoreScope::active()) return false;
    k_RestoreScope::defer(this, [this] { check_all_angles(); });
    return true;
}

void k_Fields::check_angles(std::uint64_t z, bool every_position) const {
    if (defer_angle_check()) return;
    for (const k_DenField* f : field_points)
        for (std::uint64_t i = 0; i < 2; ++i) {
            const std::vector<double> values = f->get_values_of(i);
            // A coordinate held once applies at every position and is tested whatever z is. For z
            // = 1, values {10, 95} are refused because of 95; for z = 0 they pass. The negated
            // comparison refuses a NaN too.
            for (std::size_t j = 0; j < values.size(); ++j)
                if ((every_position || values.size() == 1 || j == z) && !(std::fabs(values[j]) <= k_max_field_angle))
                    throw APPception("Field angle must be within [-90, 90] degrees!");
        }
}

void k_Fields::check_all_angles() const {
    // The bound is inclusive: there are g_num_zooms + 1 positions, counting position 0, which
    // exists without any zoom.
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z)
        if (angle_at(z)) check_angles(z, false);
}

void k_Fields::reset() {
    k_DenizenManager::reset();
    // The typed pointers must go together with the items they point to, before the new default
    // point is inserted. Unlike del_all(), a reset therefore leaves one point, and the mode is
    // ANGLE rather than the HEIGHT of a new list.
    field_points.clear();
    ins_denizen(0, nullptr);
    field_mode.dezoom(0);
    field_mode.set(0, enum_int(k_Type_Field::ANGLE));
    observer.notify();
}

void k_Fields::del_all() {
    // Deletes from the back so that the remaining positions stay valid; counting n down to 1 keeps
    // the unsigned index from wrapping.
    for (std::uint64_t n = items.size(); n > 0; --n) del_denizen(n - 1);
    k_DenizenManager::reset();
    field_points.clear();
}

std::string k_Fields::listing() const {
    std::string text = "Field mode: ";
    for (unsigned long long c : field_mode.get_values()) text += mode_text(c) + "\t";
    for (std::size_t i = 0; i < field_points.size(); ++i) {
        const std::string point = field_points[i]->listing();
        // The first line of a point's listing is kept for the first point only; later points start
        // after their first line break. A text without one is kept whole, since npos + 1 is 0.
        if (i == 0)
            text += "\n" + point;
        else
            text += "\n" + point.substr(point.find('\n') + 1);
    }
    return text;
}

k_Item_Memento k_Fields::get_memento(std::uint64_t pos) const {
    return announced_once(k_DenizenManager::get_memento(pos));
}

k_Manager_Memento k_Fields::get_memento() const {
    const k_Manager_Memento base = k_DenizenManager::get_memento();
    const std::vector<unsigned long long> modes = field_mode.get_values();
    return [base, modes](k_DenizenManager& m, bool reactions_phase) {
        k_Fields& fields = static_cast<k_Fields&>(m);
        // The points come back as they were stored, with the mode after
        // them: one restore, the angles held against the mode at its end.
        k_RestoreScope restoring;
        // Called for its effect, not its result: with the scope just opened, it queues the full
        // angle check even if nothing else in this restore asks for one.
        fields.defer_angle_check();
        base(m, reactions_phase);
        if (!reactions_phase) {
            // Several stored modes need a slot for each position before they can be written one by
            // one.
            if (modes.size() > 1) fields.field_mode.zoom();
            for (std::uint64_t i = 0; i < modes.size(); ++i) fields.field_mode.set(i, modes[i]);
        }
        restoring.finish();
    };
}
