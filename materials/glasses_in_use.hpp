#pragma once
// The glass manager of the optical system and the one place where a medium is found
// by name. Its list (kind G, at most 100) holds the user's own glasses, each built
// by the factory from a recipe; beside it are the recipes, the loaded glasses ("AIR"
// and catalogue glasses under "NAME|CATALOGUE" in upper case) and the glasses in use
// (every glass a lookup has handed out, under the key of that lookup).
//
// Plain (user-glass) names are case-sensitive; built-in and qualified names are
// looked up in upper case. A glass is refreshed at its first lookup and, on every
// wavelength or environment change, together with every other glass that is still
// held anywhere; then GLASS_HOUSE is announced. A loaded glass that nothing holds
// any more is let go: no change refreshes it, its next lookup does.
//
// The loaded glasses held outside the manager are found without a walk over the
// store: the store remembers every glass it handed out, and the manager drops a
// glass from that set once nothing outside holds it (nothing but the store and a
// lookup's mark), which leaves the glasses that a surface, a film layer or any
// other holder has, plus those handed out since the last look.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/console.hpp"
#include "core/denizen_manager.hpp"
#include "core/mementos.hpp"
#include "materials/glass.hpp"
#include "materials/glass_factory.hpp"
#include "materials/glass_params.hpp"

// Loaded glasses that something may still bring back by name while nothing
// holds them: an undo record, whose closures restore media by name, pins the
// loaded glasses held when it was made for as long as it lives. A pin counts
// each name once; the counts outlive the manager (a record destroyed at exit
// after it touches nothing destroyed). Records made while the held glasses stay
// the same share one pin.
class k_GlassPin {
public:
    using Counts = std::map<std::string, std::uint64_t>;
    explicit k_GlassPin(std::shared_ptr<Counts> counts) : counts(std::move(counts)) {}
    // Pins the names (in name order, each once).
    k_GlassPin(std::shared_ptr<Counts> counts, std::vector<std::string> sorted_names);
    k_GlassPin(const k_GlassPin&) = delete;
    k_GlassPin& operator=(const k_GlassPin&) = delete;
    ~k_GlassPin();
    // Pins the names not pinned by this pin yet.
    void add(const std::vector<std::string>& more);
    // The names pinned, in name order.
    const std::vector<std::string>& pinned_names() const { return names; }

private:
    std::shared_ptr<Counts> counts;
    std::vector<std::string> names;
};

struct k_GlassRecipes {
    std::map<std::string, k_Params_GlassInformation> infos;
    std::map<std::string, k_Params_GlassFactory> factories;
    // Inserts or overwrites both records under the information record's name.
    void store(const k_Params_GlassInformation& info, const k_Params_GlassFactory& params);
};

class k_LoadedGlasses {
public:
    // A glass handed out by find(), by its name.
    struct HandedOut {
        std::weak_ptr<k_Glass> glass;
        const k_Glass* address = nullptr;
    };

    // "Glass already in list: NAME!", "Max user glasses limit reached: 1000!".
    void add(const std::string& name, std::shared_ptr<k_Glass> glass);
    // The glass of that name (empty when none), remembered as handed out.
    std::shared_ptr<k_Glass> find(const std::string& name) const;
    bool contains(const std::string& name) const { return entries.count(name) != 0; }
    long long use_count(const std::string& name) const;
    std::string info_text(const std::string& name) const;
    void remove(const std::string& name) {
        entries.erase(name);
        given.erase(name);
    }
    // The glasses handed out that the glasses in use have not seen let go yet, by
    // name: the only loaded glasses that anything outside the store can hold.
    std::map<std::string, HandedOut>& handed_out() const { return given; }
    std::vector<std::string> names() const;
    std::string names_text() const;
    std::uint64_t size() const { return entries.size(); }

    std::uint64_t max_count = 1000;

private:
    std::map<std::string, std::shared_ptr<k_Glass>> entries;
    mutable std::map<std::string, HandedOut> given;
};

class k_GlassesInUse : public k_DenizenManager {
public:
    k_GlassesInUse();
    ~k_GlassesInUse() override;

    // Refreshes the glasses in use (and every other glass still held) after a
    // wavelength change, then announces GLASS_HOUSE.
    void on_system_change(k_Type_SystemData kind) override;
    // Only user glasses (plain names) not yet in the list.
    void ins_denizen(std::uint64_t pos, Item item) override;
    // Refuses a glass in use; removes its recipe.
    void del_denizen(std::uint64_t pos) override;
    // Always "Cannot change label of glasses!".
    void set_label_at(std::uint64_t pos, const std::string& text) override;
    // Deletes every user glass (stops at the first in use).
    void reset() override;
    std::string listing() const override { return glass_names_text(); }
    k_Item_Memento get_memento(std::uint64_t pos) const override;
    k_Manager_Memento get_memento() const override;

    // The glass of that name, marked in use and refreshed at its first lookup under
    // these letters; empty when there is none.
    std::shared_ptr<k_Glass> find_glass(const std::string& name);
    // "Glass not found: NAME!".
    void set_default_glass(const std::string& name);
    const std::string& get_default_glass() const { return default_glass; }
    // The built-in "AIR", which stays loaded for the manager's life.
    const k_Glass& builtin_air() const { return *air; }
    std::shared_ptr<k_Glass> find_user_glass(const std::string& name) const;
    bool has_user_glass(const std::string& name) const { return find_user_glass(name) != nullptr; }
    std::string user_glass_info_text(const std::string& name) const;
    std::shared_ptr<k_Glass> find_in_use(const std::string& name) const;

    void ins_myglass(const k_Params_GlassInformation& info, const k_Params_GlassFactory& params,
                     std::uint64_t pos);
    void add_myglass(const k_Params_GlassInformation& info, const k_Params_GlassFactory& params) {
        ins_myglass(info, params, size());
    }
    void del_glass(const std::string& name);
    std::vector<std::string> get_glass_names() const;
    std::string glass_names_text() const;

    // False (no message) for a duplicate, a full store or a glass that cannot be
    // built; "Cannot add catalog glass, check the catalog part in the name: NAME!"
    // for a name that is not plain, "Cannot add catalog glass, the catalog name
    // is empty: NAME!" without a catalogue (its glass could never be found: a
    // plain name is sought among the user glasses), "Cannot add catalog glass,
    // a catalog name holds no '|': CAT!" for a catalogue name with a bar.
    bool add_catalog_glass(const k_Params_GlassInformation& info, const k_Params_GlassFactory& params,
                           const std::string& catalog);
    // Removes every loaded glass of the catalogue (letter case ignored), all or
    // none: a glass that a surface, a film layer or any other holder still has,
    // or that an undo record pins, is refused with "Cannot remove glass catalog
    // CAT, NAME|CAT is held by a surface, a film or an undo record!". The marks
    // in use left by look-ups whose holder let go go with the glasses, so a
    // removed glass is never found again. A catalogue of which no glass is
    // loaded is refused ("Cannot remove glass catalog CAT, no glass of it is
    // loaded!").
    void remove_catalog(const std::string& catalog);
    // Takes one loaded glass out, whoever holds it ("AIR" stays).
    void remove_loaded_glass(const std::string& name);

    // The loaded glasses (never "AIR") that something outside the manager holds,
    // in name order; found among the glasses handed out, and those let go are
    // dropped from them (their refreshes wait for their next lookup).
    std::vector<std::string> held_loaded_glasses() const;
    // The pin of the loaded glasses held now: the pin made last while it pins
    // just those, else a new one.
    std::shared_ptr<k_GlassPin> pin_held_glasses() const;
    // The pin of what `pin` pins and the loaded glasses held now: `pin` itself
    // when it has them all, else a new one.
    std::shared_ptr<k_GlassPin> pin_held_glasses(std::shared_ptr<k_GlassPin> pin) const;
    bool is_pinned(const std::string& loaded_name) const { return pins->count(loaded_name) != 0; }

    void purge_unused();
    void mark_in_use(const std::string& name, const std::shared_ptr<k_Glass>& glass);
    void forget_in_use(const std::string& name) { in_use.erase(name); }
    // The user glasses in use now (held beyond the manager's own marks), in
    // name order; the marks are left as they are.
    std::vector<std::string> active_user_glass_names() const;

    const k_GlassRecipes& get_recipes() const { return recipes; }
    const k_LoadedGlasses& get_loaded() const { return loaded; }
    k_LoadedGlasses& get_loaded() { return loaded; }
    const k_GlassFactory& get_factory() const { return factory; }
    std::vector<std::string> in_use_names() const;
    std::uint64_t get_in_use_threshold() const { return in_use_threshold; }
    bool get_observer_enabled() const { return observer.enabled; }

private:
    // "Index Error: NAME, due to error no.: CODE", then ": " and the reason of the
    // glass's first entry without an index, in words.
    void report_index_error(const k_Glass& g, const std::string& name, k_Type_MaterialStatus status) const;
    // The key under which a glass is in use (the first in key order), else its name.
    std::string in_use_key(const k_Glass& g) const;
    std::shared_ptr<k_Glass> glass_at(std::uint64_t pos) const;

    k_GlassRecipes recipes;
    k_Console* console_ = nullptr;
    k_LoadedGlasses loaded;
    std::map<std::string, std::shared_ptr<k_Glass>> in_use;
    std::uint64_t in_use_threshold = 3;
    k_GlassFactory factory{"|"};
    std::string default_glass;
    const k_Glass* air = nullptr;  // held by the loaded glasses
    std::shared_ptr<k_GlassPin::Counts> pins = std::make_shared<k_GlassPin::Counts>();
    mutable std::weak_ptr<k_GlassPin> last_pin;
};

// The process-wide glasses in use (built on first use; registered as list G).
k_GlassesInUse& glasses_in_use();
#define g_glasses_in_use (glasses_in_use())
// Wavelengths are air wavelengths, indices absolute: the absolute index of the
// system's air (the built-in "AIR") at system wavelength w and zoom position z,
// and the vacuum wavelength (micrometres) that meets the absolute indices,
// n_air(lambda) lambda. Read without a range check, on any thread.
double air_index(std::uint64_t w, std::uint64_t z);
double vacuum_wavelength(std::uint64_t w, std::uint64_t z);
// The glass of a name from the process-wide glasses in use (empty when none).
inline std::shared_ptr<k_Glass> find_glass(const std::string& name) {
    return glasses_in_use().find_glass(name);
}
