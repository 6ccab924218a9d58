/*
 * Keeps a bounded list of shared items whose labels follow their index, so each insertion or
 * deletion relabels the items from that point on. An inserted item receives a callback into the
 * list; when one of its parameters changes, the label it passes is parsed back into a position and
 * keyword, the list updates what it derives, and the observer announces the change. Zoom, state
 * and reaction queries first ask whether the keyword is the list's own and only then go to the
 * item. Shared ownership matters throughout: an item also held elsewhere cannot be deleted and is
 * detached when the list is reset or destroyed.
 */
#include "core/denizen_manager.hpp"

#include <exception>

#include "base/exceptions.hpp"
#include "core/denizen_escort.hpp"
#include "core/member_param.hpp"
#include "core/prm_state.hpp"
#include "core/reaction.hpp"

namespace {
// A 0-based index as the 1-based position the user wrote: one written below 1
// arrived as 2^64 plus its value.
std::string shown_position(std::uint64_t pos) { return std::to_string(static_cast<std::int64_t>(pos + 1)); }

std::string type_name_of(k_Type_Denizens kind) {
    std::string name = keyword_table<k_Type_Denizens>().get_name(kind);
    if (name.empty()) throw APPception("Denizen type not defined!");
    return name;
}
}  // namespace

k_DenizenManager::k_DenizenManager(std::uint64_t max_count, k_Type_Denizens kind,
                                   k_Type_SystemData data_kind)
    : max_count(max_count),
      observer(data_kind, [this](k_Type_SystemData k) { on_system_change(k); }) {
    // A kind without a name throws here, before anything is published.
    type_name = type_name_of(kind);
    if (data_kind != k_Type_SystemData::NONE) observer.publish();
}

// The callback given at insertion holds this list's address. An item with a use count of one dies
// with the list and needs no detaching.
k_DenizenManager::~k_DenizenManager() {
    // Items that outlive the list must not call back into it.
    for (const Item& item : items)
        if (item && item.use_count() > 1) item->set_infomer(nullptr);
}

void k_DenizenManager::on_system_change(k_Type_SystemData kind) {
    // The size is read again on each pass and the item is held by a copied pointer, so a handler
    // that alters the list leaves neither a stale iterator nor a destroyed item in use.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item keep = items[i];
        keep->on_system_change(kind);
    }
}

void k_DenizenManager::notify(const std::string& prm_label, std::uint64_t) {
    std::uint64_t pos = k_list_position;
    k_Type_Params k = k_Type_Params::NIL;
    try {
        const k_DenizenEscort address(prm_label);
        // Item labels are 0-based, so the position serves as an index unchanged: "THI S 4" gives
        // 4. Both values are assigned only after parsing has succeeded, so a failure leaves the
        // defaults above.
        pos = address.get_position();
        k = address.get_prm();
    } catch (const APPception&) {
        // Not an address: announced as a change of the list as a whole.
    }
    // Derived values are updated first, so that observers told of the change read current ones.
    param_changed(pos, k);
    if (announces(k)) observer.notify();
}

void k_DenizenManager::param_changed(std::uint64_t, k_Type_Params) {}

bool k_DenizenManager::announces(k_Type_Params) const { return true; }

std::unique_ptr<k_Member_Param> k_DenizenManager::member_param(k_Type_Params) { return nullptr; }

// member_param is not const because its result can modify the member. Returning it as a pointer to
// const lets the const queries share that lookup for reading only.
std::unique_ptr<const k_Member_Param> k_DenizenManager::held_member(k_Type_Params k) const {
    return const_cast<k_DenizenManager*>(this)->member_param(k);
}

// The form must stay one that k_DenizenEscort can parse, such as "S 4" or "AR L 1", since notify
// reads positions back from labels built on it.
std::string k_DenizenManager::item_label(std::uint64_t index) const {
    return (label.empty() ? type_name : label + " " + type_name) + " " + std::to_string(index);
}

bool k_DenizenManager::check_position(std::uint64_t pos) const {
    // A user's position 0, less one, wraps to this value. It is tested first because the range
    // test below would catch it with the other message.
    if (pos == UINT64_MAX) throw APPception(head() + " 0 : Position invalid!");
    if (pos >= items.size())
        throw APPception(head() + " " + shown_position(pos) + " : Position out of range!");
    return true;
}

void k_DenizenManager::relabel(std::uint64_t index) { items[index]->set_label(item_label(index)); }

std::uint64_t k_DenizenManager::set_label(const std::string& text) {
    label = text;
    for (std::uint64_t i = 0; i < items.size(); ++i) relabel(i);
    return items.size();
}

void k_DenizenManager::ins_denizen(std::uint64_t pos, Item item) {
    if (items.size() >= max_count) throw APPception(head() + " : Max limit reached!");
    // A position equal to the size appends. With three items, index 3 is accepted and index 4 is
    // refused as position 5.
    if (pos > items.size())
        throw APPception(head() + " " + shown_position(pos) + " : Insert position out of range!");
    if (!item) throw APPception(head() + " " + shown_position(pos) + " : No item to insert!");
    // Labels that are new to the list must be free before anything moves: the new
    // item's when it is appended, the last item's new label otherwise.
    const std::uint64_t n = items.size();
    // Only one label is new to the list. With three items and an insertion at 1, labels 0 to 2 are
    // reused and the last item takes 3. The other branch has pos < n, so an item n - 1 exists.
    if (pos == n)
        item->check_registration(item_label(pos));
    else
        items[n - 1]->check_registration(item_label(n));

    const std::string old_label = item->get_label();
    const bool was_changed = changed;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), item);
    // Runs from the end down, so each item moves to a label that the one behind it has just left.
    // Inserting at 1 among three items relabels indexes 3, 2 and 1 in that order.
    for (std::uint64_t i = items.size(); i-- > pos;) relabel(i);
    item->set_infomer([this](const std::string& l, std::uint64_t z) { notify(l, z); });
    try {
        // Comes after the relabelling, so the item registers under its label in this list.
        item->register_reactors();
    } catch (...) {
        // Take the item out again: the list is as it was.
        item->unregister_reactors();
        item->set_infomer(nullptr);
        // The by-value parameter still owns the item after the erase, so its old label can be put
        // back below.
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(pos));
        // Runs upwards, the reverse of the insertion: each item returns to the label freed by the
        // one before it.
        for (std::uint64_t i = pos; i < items.size(); ++i) relabel(i);
        item->set_label(old_label);
        changed = was_changed;
        throw;
    }
    changed = true;
}

void k_DenizenManager::del_denizen(std::uint64_t pos) {
    check_position(pos);
    // A use count above one means another owner, which includes a caller still holding the pointer
    // from get_denizen.
    if (items[pos].use_count() > 1)
        throw APPception(head() + " " + shown_position(pos) + " : Denizen in use!");
    // The item goes (with its registrations) before the others take its labels.
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(pos));
    for (std::uint64_t i = pos; i < items.size(); ++i) relabel(i);
    changed = true;
}

void k_DenizenManager::set_label_at(std::uint64_t pos, const std::string& text) {
    check_position(pos);
    // Names must be unique because position_of_label stops at the first match. Empty text removes
    // the name, and several items may have none.
    if (!text.empty())
        for (std::uint64_t j = 0; j < items.size(); ++j)
            if (items[j]->get_comment() == text)
                throw APPception(head() + " " + std::to_string(j + 1) + ": " + text +
                                 ", Label already in use!");
    items[pos]->set_comment(text);
}

void k_DenizenManager::set_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z,
                                 const k_Prm_Value& v) {
    // Unlike the zoom operations, this goes straight to the item without asking member_param, so
    // the position must exist.
    check_position(pos);
    items[pos]->set_value(k, z, v);
}

k_Prm_Value k_DenizenManager::get_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z) {
    check_position(pos);
    return items[pos]->get_value(k, z);
}

void k_DenizenManager::zoom_param(std::uint64_t pos, k_Type_Params k) {
    // Returns before the position test, so a keyword of the list's own works with k_list_position,
    // which names no item and would be refused below.
    if (const auto m = member_param(k)) return m->zoom();
    check_position(pos);
    items[pos]->zoom_param(k);
}

void k_DenizenManager::dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z) {
    if (const auto m = member_param(k)) return m->dezoom(z);
    check_position(pos);
    items[pos]->dezoom_param(k, z);
}

bool k_DenizenManager::is_single_valued(std::uint64_t pos, k_Type_Params k) {
    if (const auto m = member_param(k)) return m->not_zoomed();
    check_position(pos);
    return items[pos]->is_single_valued(k);
}

void k_DenizenManager::set_reaction(std::uint64_t pos, k_Type_Params k, const k_Reaction& r) {
    check_position(pos);
    items[pos]->set_reaction(k, r);
}

void k_DenizenManager::reset() {
    std::vector<Item> gone;
    // The list is already empty while the items are detached and released, so code reached from
    // there finds no half-cleared list.
    gone.swap(items);
    for (Item& item : gone) {
        if (item.use_count() > 1) {
            // Kept alive elsewhere (an undo record): it must not keep this list's
            // labels registered, nor call back into the list.
            item->unregister_reactors();
            item->set_infomer(nullptr);
        }
        // Releases the items one by one in index order. A sole owner destroys the item here.
        item.reset();
    }
    label.clear();
    extra_values.clear();
    changed = false;
}

std::string k_DenizenManager::listing() const {
    std::string text = (label.empty() ? std::string() : label + " : ") + std::to_string(items.size()) +
                       " " + type_name + " entrie(s).";
    for (const Item& item : items) text += "\n\n" + item->listing();
    return text;
}

std::vector<k_Type_Params> k_DenizenManager::get_active_params(std::uint64_t pos) const {
    check_position(pos);
    return items[pos]->get_active_params();
}

k_Prm_State k_DenizenManager::get_prm_state(std::uint64_t pos, k_Type_Params k) const {
    if (const auto m = held_member(k)) return m->state();
    check_position(pos);
    return items[pos]->get_prm_state(k);
}

std::vector<k_Reaction> k_DenizenManager::get_reactions(std::uint64_t pos, k_Type_Params k) const {
    if (const auto m = held_member(k)) return m->get_reactions();
    check_position(pos);
    // The item's get_reactions is not const; the call compiles because the constness of the list
    // does not extend through a shared_ptr.
    return items[pos]->get_reactions(k);
}

std::uint64_t k_DenizenManager::position_of_label(const std::string& text) const {
    // Unnamed items have an empty comment, so an empty search text would match the first of them.
    if (text.empty()) throw APPception(head() + " : Label string is empty!");
    for (std::uint64_t i = 0; i < items.size(); ++i)
        if (items[i]->get_comment() == text) return i;
    throw APPception(head() + " " + text + " : Label not found!");
}

std::string k_DenizenManager::get_comment(std::uint64_t pos) const {
    check_position(pos);
    return items[pos]->get_comment();
}

void k_DenizenManager::scale(std::uint64_t pos, double factor) {
    check_position(pos);
    items[pos]->scale(factor);
}

// The returned pointer shares ownership: as long as the caller keeps it, del_denizen refuses this
// item.
k_DenizenManager::Item k_DenizenManager::get_denizen(std::uint64_t pos) const {
    check_position(pos);
    return items[pos];
}
