#include "core/zoom_state.hpp"

#include <algorithm>
#include <exception>
#include <sstream>

#include "base/exceptions.hpp"
#include "core/zoom_value.hpp"

using enum k_Type_SystemData;

std::uint64_t g_num_zooms = 0;
std::uint64_t g_display_zoom = 0;

namespace {

std::vector<k_Zoom_Interface*>& registry() {
    static auto* r = new std::vector<k_Zoom_Interface*>;  // never released
    return *r;
}

const char* const k_pim_dist_label = "___pim_dist___";

bool listed_label(const std::string& label) { return !label.empty() && label != k_pim_dist_label; }

bool registered(const k_Zoom_Interface* p) {
    const auto& r = registry();
    return std::find(r.begin(), r.end(), p) != r.end();
}

// Apply op to every value of a copy of the registry. A failing value does not stop
// the walk: every other value still gets the operation (so all of them keep the
// same number of positions) and the first failure is rethrown afterwards by the
// caller, once the counters are in step. A value that left the registry while
// the walk ran (an earlier value's change callback made it one value again, or
// destroyed it) is passed over.
template <class Op>
std::exception_ptr walk_all(Op op) {
    const std::vector<k_Zoom_Interface*> copy = registry();
    std::exception_ptr first;
    for (k_Zoom_Interface* p : copy) {
        if (!registered(p)) continue;
        try {
            op(p);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    return first;
}

void notify_zoom_change() { g_system_zoom_observer.notify(); }

std::uint64_t new_zoom_id() {
    static std::uint64_t last = 0;
    return ++last;
}

// One identity per position, whatever set the count.
std::vector<std::uint64_t>& zoom_ids() {
    static auto* ids = new std::vector<std::uint64_t>;  // never released
    if (ids->size() > g_num_zooms + 1) ids->resize(g_num_zooms + 1);
    while (ids->size() < g_num_zooms + 1) ids->push_back(new_zoom_id());
    return *ids;
}

// After a walk that changed the number of positions: the change is announced
// also when a value failed on the way, and that failure is the one the caller
// hears of.
void announce_then_rethrow(const std::exception_ptr& failure) {
    if (!failure) {
        notify_zoom_change();
        return;
    }
    try {
        notify_zoom_change();
    } catch (...) {
    }
    std::rethrow_exception(failure);
}

}  // namespace

const std::vector<k_Zoom_Interface*>& zoomed_params() { return registry(); }

void register_zoomed(k_Zoom_Interface* p) { registry().push_back(p); }

void unregister_zoomed(const k_Zoom_Interface* p) noexcept {
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), p), r.end());
}

void replace_zoomed(const k_Zoom_Interface* was, k_Zoom_Interface* now) noexcept {
    for (auto& entry : registry())
        if (entry == was) entry = now;
}

k_Observer& system_zoom_observer() {
    static k_Observer observer(SYSTEM_ZOOM);
    return observer;
}

void publish_system_zoom() { g_system_zoom_observer.publish(); }

void sys_set_zooms(std::uint64_t n) {
    if (g_num_zooms != 0) throw APPception("System already zoomed!");
    if (n > k_max_zoom_index)
        throw APPception("Max zooms limitted to " + std::to_string(k_max_zoom_positions) + "!");
    g_num_zooms = n;
    zoom_ids();
    notify_zoom_change();
}

void sys_ins_zoom(std::uint64_t pos) {
    if (g_num_zooms >= k_max_zoom_index)
        throw APPception("Max zooms limit of " + std::to_string(k_max_zoom_positions) +
                         " reached!");
    if (pos > g_num_zooms) throw APPception("Zoom insert position out of range!");
    // An insertion that fails for one value is taken back from the values already
    // done, so that none is left with a position more than the others.
    const std::vector<k_Zoom_Interface*> copy = registry();
    std::size_t done = 0;
    try {
        for (; done < copy.size(); ++done) copy[done]->ins_zoom(pos);
    } catch (...) {
        for (std::size_t i = 0; i < done; ++i) {
            try {
                copy[i]->del_zoom(pos);
            } catch (...) {
            }
        }
        throw;
    }
    std::vector<std::uint64_t>& ids = zoom_ids();
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(pos), new_zoom_id());
    ++g_num_zooms;
    if (pos < g_display_zoom) ++g_display_zoom;
    notify_zoom_change();
}

void sys_del_zoom(std::uint64_t pos) {
    if (g_num_zooms == 0) throw APPception("System not zoomed!");
    if (pos > g_num_zooms) throw APPception("Zoom delete position out of range!");
    const std::exception_ptr failure = walk_all([pos](k_Zoom_Interface* p) { p->del_zoom(pos); });
    std::vector<std::uint64_t>& ids = zoom_ids();
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(pos));
    --g_num_zooms;
    if (pos < g_display_zoom || (pos == g_display_zoom && pos != 0)) --g_display_zoom;
    announce_then_rethrow(failure);
}

void sys_copy_zoom(std::uint64_t to, std::uint64_t from) {
    if (std::max(to, from) > g_num_zooms) throw APPception("Zoom position out of range!");
    const std::exception_ptr failure =
        walk_all([to, from](k_Zoom_Interface* p) { p->copy_zoom(to, from); });
    // The derived values are copied with the others, also where the value they
    // derive from kept its own: derived again once every copy is done.
    const std::exception_ptr again = walk_all([to](k_Zoom_Interface* p) { p->copied_onto(to); });
    if (failure) std::rethrow_exception(failure);
    if (again) std::rethrow_exception(again);
}

const std::vector<std::uint64_t>& sys_zoom_ids() { return zoom_ids(); }

void sys_set_zoom_ids(const std::vector<std::uint64_t>& ids) {
    if (ids.size() != g_num_zooms + 1 || ids == zoom_ids()) return;
    zoom_ids() = ids;
    notify_zoom_change();
}

void sys_set_display_zoom(std::uint64_t pos) {
    if (pos > g_num_zooms) throw APPception("Zoom position out of range!");
    g_display_zoom = pos;
}

void sys_dezoom_to(std::uint64_t pos) {
    if (pos > g_num_zooms) throw APPception("Dezoom to, position out of range!");
    const std::exception_ptr failure = walk_all([pos](k_Zoom_Interface* p) { p->dezoom(pos); });
    const std::uint64_t kept = zoom_ids()[pos];
    g_num_zooms = 0;
    zoom_ids() = {kept};
    g_display_zoom = 0;
    announce_then_rethrow(failure);
}

bool zoomed_label_less(const k_Zoom_Interface* a, const k_Zoom_Interface* b) {
    // std::string compares as unsigned bytes (char_traits<char>::compare).
    return a->get_label() < b->get_label();
}

void sys_sort_zoomed() {
    auto& r = registry();
    std::stable_sort(r.begin(), r.end(), zoomed_label_less);
}

std::string sys_zoom_listing() {
    if (g_num_zooms == 0) return "System is not zoomed!";
    std::vector<k_Zoom_Interface*> sorted = registry();
    std::stable_sort(sorted.begin(), sorted.end(), zoomed_label_less);
    std::ostringstream s;
    s << " Zoom/Prm";
    for (std::uint64_t k = 1; k <= g_num_zooms + 1; ++k) s << '\t' << k;
    for (const k_Zoom_Interface* p : sorted) {
        if (!listed_label(p->get_label())) continue;
        const std::string text = p->listing();
        s << '\n' << text.substr(0, text.find('\n'));
    }
    return s.str();
}

std::vector<std::string> sys_zoomed_labels() {
    std::vector<std::string> labels;
    for (const k_Zoom_Interface* p : registry()) {
        std::string label = p->get_label();
        if (listed_label(label)) labels.push_back(std::move(label));
    }
    return labels;
}

void run_deferred(const std::function<void()>& work) {
    k_NoticeHold hold;
    work();
    hold.deliver();
}
