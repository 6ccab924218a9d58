/*
 * Finds glasses by name and works out who still holds them by comparing shared_ptr use counts with
 * the references the manager itself keeps. A lookup tries the marks in use, then the user list or
 * the loaded store, marks what it found and refreshes it. A system change drops spare marks,
 * unprimes loaded glasses that were let go, refreshes the others and then notifies. Undo closures
 * rebuild user glasses from recipes, and pins block the removal of a catalogue. Storing one more
 * copy of a glass inside the manager would upset both in_use_threshold and the count in
 * held_loaded_glasses().
 */
#include "materials/glasses_in_use.hpp"

#include <algorithm>
#include <exception>
#include <iterator>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/denizen_escort.hpp"
#include "system/wavelength_list.hpp"

// ---- pins, recipes and loaded glasses ---------------------------------------------

k_GlassPin::~k_GlassPin() {
    for (const std::string& n : names) {
        const auto it = counts->find(n);
        // An entry is erased at zero, not kept, because is_pinned() tests only whether the name is
        // present in the map.
        if (it != counts->end() && --it->second == 0) counts->erase(it);
    }
}

k_GlassPin::k_GlassPin(std::shared_ptr<Counts> c, std::vector<std::string> sorted_names)
    : counts(std::move(c)), names(std::move(sorted_names)) {
    // Reads the member, since the parameter has been moved from. The names must arrive sorted and
    // unique: add() searches them by bisection, and the destructor takes off one count per name.
    for (const std::string& n : names) ++(*counts)[n];
}

void k_GlassPin::add(const std::vector<std::string>& more) {
    for (const std::string& n : more) {
        const auto at = std::lower_bound(names.begin(), names.end(), n);
        if (at != names.end() && *at == n) continue;
        // Inserting at the lower bound keeps the order that pinned_names() promises and that
        // std::includes and std::set_union need in pin_held_glasses().
        names.insert(at, n);
        ++(*counts)[n];
    }
}

void k_GlassRecipes::store(const k_Params_GlassInformation& info, const k_Params_GlassFactory& params) {
    // Both maps use the same key, so get_memento() can fetch the two halves of a recipe by the
    // glass's name.
    infos[info.name] = info;
    factories[info.name] = params;
}

void k_LoadedGlasses::add(const std::string& name, std::shared_ptr<k_Glass> glass) {
    // The duplicate test comes first, so a known name is reported as a duplicate even when the
    // store is full. "AIR" takes one place: with max_count at 1000, 999 other glasses fit.
    if (entries.count(name) != 0) throw APPception("Glass already in list: " + name + "!");
    if (entries.size() >= max_count)
        throw APPception("Max user glasses limit reached: " + std::to_string(max_count) + "!");
    entries.emplace(name, std::move(glass));
}

std::shared_ptr<k_Glass> k_LoadedGlasses::find(const std::string& name) const {
    const auto it = entries.find(name);
    if (it == entries.end()) return nullptr;
    // The weak pointer leaves the use count alone, so remembering a glass does not make it look
    // held. Overwriting matters when a name was removed and loaded again: the record must follow
    // the new glass.
    if (it->second) given.insert_or_assign(name, HandedOut{it->second, it->second.get()});
    return it->second;
}

long long k_LoadedGlasses::use_count(const std::string& name) const {
    const auto it = entries.find(name);
    // The count includes the store's own reference, so a loaded glass that nothing else has gives
    // 1, and 0 means the name is not loaded.
    return it == entries.end() ? 0 : it->second.use_count();
}

std::string k_LoadedGlasses::info_text(const std::string& name) const {
    const auto it = entries.find(name);
    if (it == entries.end() || !it->second) return name + " not found!";
    return it->second->get_info();
}

std::vector<std::string> k_LoadedGlasses::names() const {
    std::vector<std::string> v;
    for (const auto& [k, g] : entries) v.push_back(k);
    return v;
}

std::string k_LoadedGlasses::names_text() const {
    k_oStringStrm s;
    for (const auto& [k, g] : entries) s << k << "\n";
    std::string t = s.str();
    if (!t.empty()) t.pop_back();
    return t;
}

// ---- the manager ------------------------------------------------------------------

k_GlassesInUse::k_GlassesInUse()
    : k_DenizenManager(100, k_Type_Denizens::G, k_Type_SystemData::GLASS_HOUSE), console_(&console()) {
    (void)system_wavelengths();  // built first: the caches read it
    observer.subscribe(k_Type_SystemData::WAVELENGTH);
    auto builtin = std::make_shared<k_Glass>(0);
    // The raw pointer is taken before the shared one is moved into the store. It stays valid only
    // while the store keeps "AIR", which is why remove_loaded_glass() passes that name over.
    air = builtin.get();
    loaded.add("AIR", std::move(builtin));
    default_glass = "AIR";
}

k_GlassesInUse::~k_GlassesInUse() = default;

void k_GlassesInUse::report_index_error(const k_Glass& g, const std::string& name,
                                        k_Type_MaterialStatus status) const {
    const std::string why = g.first_index_fault();
    console_->print_error("Index Error: " + name + ", due to error no.: " +
                          std::to_string(static_cast<int>(status)) + (why.empty() ? "" : ": " + why));
}

std::shared_ptr<k_Glass> k_GlassesInUse::glass_at(std::uint64_t pos) const {
    // Gives null for an item that is not a glass. ins_denizen() lets no such item in, so
    // del_denizen() and get_glass_names() use the result unchecked. The position is not tested
    // here; callers keep it below items.size().
    return std::dynamic_pointer_cast<k_Glass>(items[pos]);
}

std::shared_ptr<k_Glass> k_GlassesInUse::find_glass(const std::string& name) {
    // Marks are compared letter by letter. A catalogue glass is marked in upper case, so a lookup
    // of "ab|cat" misses here, reaches the store as "AB|CAT" and is refreshed again, while
    // "AB|CAT" is answered from its mark.
    if (const auto it = in_use.find(name); it != in_use.end()) {
        // Only a loaded glass is ever let go: it is handed out again and
        // refreshed (a mark of a glass let go, left until the next change).
        if (!it->second->is_primed()) {
            (void)loaded.find(it->first);
            const k_Type_MaterialStatus st = it->second->update_cache();
            if (st != k_Type_MaterialStatus::SUCCESS) report_index_error(*it->second, name, st);
        }
        return it->second;
    }
    std::shared_ptr<k_Glass> g;
    if (factory.classify_glass_name(name) == 1) {
        g = find_user_glass(name);
        // Leaving before mark_in_use() keeps null pointers out of in_use, whose entries are
        // dereferenced above without a test.
        if (!g) return nullptr;
        mark_in_use(name, g);
    } else {
        const std::string key = to_upper(name);
        g = loaded.find(key);
        if (!g) return nullptr;
        mark_in_use(key, g);
    }
    const k_Type_MaterialStatus st = g->update_cache();
    // A failed index is only printed, under the letters the caller used; the glass is still marked
    // and returned.
    if (st != k_Type_MaterialStatus::SUCCESS) report_index_error(*g, name, st);
    return g;
}

void k_GlassesInUse::set_default_glass(const std::string& name) {
    // The check is a full lookup, so it also marks and refreshes the glass. Only the name is kept
    // afterwards: being the default does not hold a glass or stop its deletion.
    if (!find_glass(name)) throw APPception("Glass not found: " + name + "!");
    default_glass = name;
}

std::shared_ptr<k_Glass> k_GlassesInUse::find_user_glass(const std::string& name) const {
    for (std::uint64_t i = 0; i < items.size(); ++i) {
        auto g = glass_at(i);
        if (g && g->get_name() == name) return g;
    }
    return nullptr;
}

std::string k_GlassesInUse::user_glass_info_text(const std::string& name) const {
    const auto g = find_user_glass(name);
    return g ? g->get_info() : name + " not found!";
}

std::shared_ptr<k_Glass> k_GlassesInUse::find_in_use(const std::string& name) const {
    // Unlike find_glass(), this neither changes the letter case nor refreshes nor adds a mark, so
    // a catalogue glass is found only under its upper-case key.
    const auto it = in_use.find(name);
    if (it == in_use.end()) return nullptr;
    (void)loaded.find(it->first);  // a loaded glass is handed out again
    return it->second;
}

std::vector<std::string> k_GlassesInUse::in_use_names() const {
    std::vector<std::string> v;
    for (const auto& [k, g] : in_use) v.push_back(k);
    return v;
}

void k_GlassesInUse::ins_myglass(const k_Params_GlassInformation& info, const k_Params_GlassFactory& params,
                                 std::uint64_t pos) {
    const std::shared_ptr<k_Glass> glass = factory.make_glass_from_params(info, params);
    // The call goes through the override, so the name is checked before anything changes; a null
    // glass from the factory fails the cast there and is refused.
    ins_denizen(pos, std::static_pointer_cast<k_Denizens_Interface>(glass));
    try {
        recipes.store(info, params);
    } catch (...) {
        // Takes the item back out with the base version, because the override would first purge
        // marks and could refuse. Without this step the list would keep a glass that has no
        // complete recipe.
        k_DenizenManager::del_denizen(pos);
        throw;
    }
}

void k_GlassesInUse::ins_denizen(std::uint64_t pos, Item item) {
    const auto glass = std::dynamic_pointer_cast<k_Glass>(item);
    if (!glass) throw APPception("Cannot insert, not a glass denizen!");
    const std::string name = glass->get_name();
    if (factory.classify_glass_name(name) != 1)
        throw APPception("Cannot insert, not a user glass: " + name + "!");
    // Names must be unique because the recipes, the marks and the labels are all keyed by them.
    if (find_user_glass(name)) throw APPception("Cannot insert, glass name already in use: " + name + "!");
    k_DenizenManager::ins_denizen(pos, item);
    // Uses the base version since the override always throws. del_glass() depends on this label,
    // as it finds the position by label.
    k_DenizenManager::set_label_at(pos, name);
}

void k_GlassesInUse::del_denizen(std::uint64_t pos) {
    if (pos >= items.size())
        throw APPception("Cannot delete glass, position out of range: " + std::to_string(pos + 1) + "!");
    // Marks left by finished lookups go first; otherwise a glass that was merely looked up once
    // would count as in use and be refused.
    purge_unused();
    // The name is copied because the glass may be destroyed by the deletion, and the recipes are
    // erased by name after it.
    const std::string name = glass_at(pos)->get_name();
    if (in_use.count(name) != 0) throw APPception("Cannot delete glass, it is in use: " + name + "!");
    k_DenizenManager::del_denizen(pos);
    recipes.infos.erase(name);
    recipes.factories.erase(name);
}

void k_GlassesInUse::set_label_at(std::uint64_t, const std::string&) {
    throw APPception("Cannot change label of glasses!");
}

void k_GlassesInUse::reset() {
    // The count is taken beforehand because the list shrinks with each deletion, and position 0 is
    // always the next glass. If the second of three is in use, the first is gone when the
    // exception leaves and two remain.
    const std::uint64_t n = items.size();
    for (std::uint64_t i = 0; i < n; ++i) del_denizen(0);
}

void k_GlassesInUse::del_glass(const std::string& name) { del_denizen(position_of_label(name)); }

std::vector<std::string> k_GlassesInUse::get_glass_names() const {
    std::vector<std::string> v;
    for (std::uint64_t i = 0; i < items.size(); ++i) v.push_back(glass_at(i)->get_name());
    return v;
}

std::string k_GlassesInUse::glass_names_text() const {
    std::string t;
    for (const std::string& n : get_glass_names()) t += n + "\n";
    if (!t.empty()) t.pop_back();
    return t;
}

bool k_GlassesInUse::add_catalog_glass(const k_Params_GlassInformation& info,
                                       const k_Params_GlassFactory& params, const std::string& catalog) {
    if (factory.classify_glass_name(info.name) != 1)
        throw APPception("Cannot add catalog glass, check the catalog part in the name: " + info.name + "!");
    if (catalog.empty()) throw APPception("Cannot add catalog glass, the catalog name is empty: " + info.name + "!");
    // The catalogue of a name is the part after its last bar: X|Y could never be found again as one.
    if (catalog.find('|') != std::string::npos)
        throw APPception("Cannot add catalog glass, a catalog name holds no '|': " + catalog + "!");
    // Works on a copy because the name changes. No recipe is stored for a catalogue glass, so the
    // mementos here cover user glasses only.
    k_Params_GlassInformation q = info;
    if (q.name.empty() || q.name.back() != '|') q.name += "|";
    // Name "Ab" with catalogue "cat" becomes "AB|CAT", the form in which find_glass() asks the
    // store. A name already ending in a bar gets no second one.
    q.name = to_upper(q.name + catalog);
    // Turns the exceptions of the factory and of loaded.add(), such as a duplicate or a full
    // store, into false. The name checks above stay outside so that their messages reach the
    // caller.
    try {
        const std::shared_ptr<k_Glass> glass = factory.make_glass_from_params(q, params);
        if (!glass) return false;
        loaded.add(q.name, glass);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void k_GlassesInUse::remove_catalog(const std::string& catalog) {
    const std::string cat = to_upper(catalog);
    std::vector<std::string> gone;
    for (const std::string& key : loaded.names())
        if (!cat.empty() && factory.catalog_glass_part(key) == cat) gone.push_back(key);
    if (cat.empty()) throw APPception("Cannot remove glass catalog, no name given!");
    if (gone.empty()) throw APPception("Cannot remove glass catalog " + catalog + ", no glass of it is loaded!");
    // Every refusal comes before the first removal, which is what makes the operation all or none.
    // Pins are tested apart because an undo record holds names, not glasses, and so does not raise
    // a use count.
    const std::vector<std::string> held = held_loaded_glasses();
    for (const std::string& key : gone)
        if (is_pinned(key) || std::find(held.begin(), held.end(), key) != held.end())
            throw APPception("Cannot remove glass catalog " + catalog + ", " + key +
                             " is held by a surface, a film or an undo record!");
    for (const std::string& key : gone) {
        // Nothing holds it: any mark in use under whatever key is a leftover.
        const std::shared_ptr<k_Glass> g = loaded.find(key);
        // The keys are collected first, since erasing from in_use inside the range loop would
        // invalidate its iterator.
        std::vector<std::string> marks;
        for (const auto& [k, held_glass] : in_use)
            if (held_glass == g) marks.push_back(k);
        for (const std::string& k : marks) in_use.erase(k);
        remove_loaded_glass(key);
    }
}

std::vector<std::string> k_GlassesInUse::held_loaded_glasses() const {
    // Only a glass handed out can be held outside: whatever holds it copied it
    // from a find() or from another holder. Beside the holders outside, a loaded
    // glass is held by the store and by its mark in use (a loaded glass is
    // marked under its own key only).
    std::vector<std::string> held;
    auto& given = loaded.handed_out();
    for (auto it = given.begin(); it != given.end();) {
        const auto mark = in_use.find(it->first);
        // The store counts 1 and a mark on this same glass 1 more, so a marked glass held by one
        // surface has a count of 3 against 2 and is held. Comparing addresses matters when a name
        // was removed and loaded again: an old mark may still point to the former glass and must
        // not be counted for the new one.
        const long inside = 1 + (mark != in_use.end() && mark->second.get() == it->second.address ? 1 : 0);
        if (it->first != "AIR" && it->second.glass.use_count() > inside) {
            // The map is walked in key order, so the result is sorted, as both pin_held_glasses()
            // functions require.
            held.push_back(it->first);
            ++it;
            continue;
        }
        // Let go: no change refreshes it until it is looked up again ("AIR",
        // which the system reads, stays current).
        if (it->first != "AIR")
            if (const std::shared_ptr<k_Glass> g = it->second.glass.lock()) g->unprime();
        it = given.erase(it);
    }
    return held;
}

std::shared_ptr<k_GlassPin> k_GlassesInUse::pin_held_glasses() const {
    std::vector<std::string> held = held_loaded_glasses();
    // last_pin is weak, so a pin lives only as long as the records that share it. A pin widened by
    // add() no longer equals the held names and is not reused.
    if (std::shared_ptr<k_GlassPin> last = last_pin.lock(); last && last->pinned_names() == held) return last;
    auto pin = std::make_shared<k_GlassPin>(pins, std::move(held));
    last_pin = pin;
    return pin;
}

std::shared_ptr<k_GlassPin> k_GlassesInUse::pin_held_glasses(std::shared_ptr<k_GlassPin> pin) const {
    const std::vector<std::string> held = held_loaded_glasses();
    const std::vector<std::string>& had = pin->pinned_names();
    // Both ranges must be sorted. The given pin must not be null, and it is left unchanged because
    // other records may share it.
    if (std::includes(had.begin(), had.end(), held.begin(), held.end())) return pin;
    std::vector<std::string> both;
    std::set_union(had.begin(), had.end(), held.begin(), held.end(), std::back_inserter(both));
    // Compared before `both` is moved away. Only a pin of exactly the held names may become
    // last_pin: with A pinned and B held, the union A, B would pin too much for later records.
    const bool just_held = both == held;
    auto more = std::make_shared<k_GlassPin>(pins, std::move(both));
    if (just_held) last_pin = more;
    return more;
}

void k_GlassesInUse::remove_loaded_glass(const std::string& name) {
    const std::string u = to_upper(name);
    // The marks in use are not touched, so remove_catalog() erases them itself before calling
    // this.
    if (u != "AIR") loaded.remove(u);
}

void k_GlassesInUse::purge_unused() {
    std::vector<std::string> gone;
    // The reference adds no count. The list or the store has one and the mark another, so with the
    // threshold of 3 a count of 2 is dropped, while one outside holder makes 3 and keeps the mark.
    for (const auto& [k, g] : in_use)
        if (static_cast<std::uint64_t>(g.use_count()) < in_use_threshold) gone.push_back(k);
    for (const std::string& k : gone) in_use.erase(k);
}

void k_GlassesInUse::mark_in_use(const std::string& name, const std::shared_ptr<k_Glass>& glass) {
    // emplace leaves an existing mark as it is, even if it points to another glass.
    in_use.emplace(name, glass);
}

std::vector<std::string> k_GlassesInUse::active_user_glass_names() const {
    // The marks a purge would drop are passed over, not erased: a query keeps
    // the manager as it is.
    std::vector<std::string> v;
    for (const auto& [k, g] : in_use)
        if (static_cast<std::uint64_t>(g.use_count()) >= in_use_threshold && factory.classify_glass_name(k) == 1)
            v.push_back(k);
    return v;
}

void k_GlassesInUse::on_system_change(k_Type_SystemData) {
    purge_unused();
    (void)held_loaded_glasses();  // lets go the loaded glasses nothing holds
    // The glasses in use and every other glass still held anywhere, once each.
    refresh_live_glasses([this](const k_Glass& g, k_Type_MaterialStatus st) {
        report_index_error(g, in_use_key(g), st);
    });
    // Notifying comes last so that listeners asking for indices find them already refreshed.
    observer.notify();
}

std::string k_GlassesInUse::in_use_key(const k_Glass& g) const {
    for (const auto& [k, held] : in_use)
        if (held.get() == &g) return k;
    return g.get_name();
}

// ---- mementos -----------------------------------------------------------------------

k_Item_Memento k_GlassesInUse::get_memento(std::uint64_t pos) const {
    if (pos >= items.size())
        throw APPception("Cannot get memento, position out of range: " + std::to_string(pos + 1) + "!");
    const k_Denizen_Memento item_memento = items[pos]->get_memento();
    const std::string name = glass_at(pos)->get_name();
    // at() throws for a glass without a recipe, which is the case when it came in through
    // ins_denizen() directly and not through ins_myglass().
    const k_Params_GlassInformation info = recipes.infos.at(name);
    const k_Params_GlassFactory params = recipes.factories.at(name);
    // Everything is captured by value, so the closure still works after the glass is deleted. It
    // builds a new glass from the recipe first, and only then applies the saved item state to it.
    return announced_once([info, params, pos, item_memento](k_DenizenManager& m) {
        auto& g = dynamic_cast<k_GlassesInUse&>(m);
        g.ins_myglass(info, params, pos);
        g.check_position(pos);
        std::shared_ptr<k_Denizens_Interface> item = g.items[pos];
        item_memento(item, false);
    });
}

k_Manager_Memento k_GlassesInUse::get_memento() const {
    std::vector<k_Item_Memento> all;
    // Taken in ascending order, so that on replay each glass is inserted right behind the one
    // before. Nothing here empties the list: a name still present is refused by ins_denizen().
    for (std::uint64_t i = 0; i < items.size(); ++i) all.push_back(get_memento(i));
    return [all](k_DenizenManager& m, bool) {
        auto& g = dynamic_cast<k_GlassesInUse&>(m);
        k_MuteObserver mute(g.observer);
        for (const k_Item_Memento& one : all) one(m);
    };
}

// ---- the process-wide instance --------------------------------------------------------

double air_index(std::uint64_t w, std::uint64_t z) {
    // Reads the built-in glass directly, without a lookup that would mark it or change the set of
    // glasses handed out.
    return glasses_in_use().builtin_air().get_index(w, z).real();
}

double vacuum_wavelength(std::uint64_t w, std::uint64_t z) {
    // With an air index of 1.00027, a system wavelength of 0.5 becomes 0.500135.
    return system_wavelengths().denlambdas[w]->wl.ref_at(z) * air_index(w, z);
}

k_GlassesInUse& glasses_in_use() {
    static k_GlassesInUse list;
    // Runs once, after the list is built. The accessor must only be stored at this point: calling
    // it now would enter this function again while `registered` is still being initialised.
    static const bool registered = [] {
        set_manager_accessor(k_Type_Denizens::G, [](const std::string&) { return &glasses_in_use(); });
        return true;
    }();
    (void)registered;
    return list;
}

namespace {
// The list is built before main, like the other system lists.
const bool glasses_built = (glasses_in_use(), true);
}  // namespace
