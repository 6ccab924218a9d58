#pragma once
// The bounded ordered list of shared items that every system list builds on
// (wavelengths, fields, settings, glasses in use, film layers, surfaces).
//
// The item at index i is labelled "<type> i", or "<label> <type> i" when the list
// has a label of its own (the layers of a film). Positions here are 0-based;
// messages print them 1-based. A failed operation changes nothing.
//
// A list may keep parameters of its own in members (TEM, FTYP, PUPIL ...): the
// zoom, reaction and snapshot operations here reach them through member_param,
// whatever the item position, and reach an item's parameter through the item.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/denizens_interface.hpp"
#include "core/keyword_tables.hpp"
#include "core/observer.hpp"

class k_Member_Param;

class k_DenizenManager {
public:
    using Item = std::shared_ptr<k_Denizens_Interface>;

    // Throws "Denizen type not defined!" for the kind without a name. Publishes
    // the data kind unless it is NONE.
    k_DenizenManager(std::uint64_t max_count, k_Type_Denizens kind, k_Type_SystemData data_kind);
    k_DenizenManager(const k_DenizenManager&) = delete;
    k_DenizenManager& operator=(const k_DenizenManager&) = delete;

    virtual void on_system_change(k_Type_SystemData kind);
    // A parameter of an item or of the list changed (it is stored already). One
    // rule for every list: the position and keyword are read from the label, the
    // list brings what it derives from them up to date (param_changed) and
    // announces a change of its kind unless it does not announce that keyword
    // (announces). A label that does not read as an address is neither refused
    // nor missed: the change has happened, so it is announced (keyword NIL,
    // position k_list_position).
    void notify(const std::string& prm_label, std::uint64_t zoom);
    virtual ~k_DenizenManager();
    virtual void ins_denizen(std::uint64_t pos, Item item);
    virtual void del_denizen(std::uint64_t pos);
    virtual void set_label_at(std::uint64_t pos, const std::string& text);
    virtual void set_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z, const k_Prm_Value& v);
    virtual k_Prm_Value get_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z);
    virtual void zoom_param(std::uint64_t pos, k_Type_Params k);
    virtual void dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z);
    virtual bool is_single_valued(std::uint64_t pos, k_Type_Params k);
    virtual void set_reaction(std::uint64_t pos, k_Type_Params k, const k_Reaction& r);
    // Drops every item (no use-count test, no notice), clears the label.
    virtual void reset();
    virtual std::string listing() const;
    virtual k_Item_Memento get_memento(std::uint64_t pos) const;
    virtual k_Manager_Memento get_memento() const;
    // The undo of an insertion at pos, taken before it: the item's deletion,
    // and what else of the list the insertion moved put back as it was.
    virtual k_Item_Memento insertion_undo(std::uint64_t pos) const;
    virtual std::string get_script() const { return "TODO:"; }
    virtual std::vector<k_Type_Params> get_active_params(std::uint64_t pos) const;
    // The list's own parameters: none for the base list.
    virtual std::vector<k_Type_Params> get_active_params() const { return {}; }
    virtual k_Prm_State get_prm_state(std::uint64_t pos, k_Type_Params k) const;
    virtual std::vector<k_Reaction> get_reactions(std::uint64_t pos, k_Type_Params k) const;

    // True for an existing position, else "... : Position invalid!" / "... :
    // Position out of range!". Never returns false.
    bool check_position(std::uint64_t pos) const;
    // Gives the item at the index its positional label. The index is not tested.
    void relabel(std::uint64_t index);
    // The list's own label; relabels every item. Returns the number of items.
    std::uint64_t set_label(const std::string& text);
    // Index of the first item whose comment is exactly the text.
    std::uint64_t position_of_label(const std::string& text) const;
    std::string get_comment(std::uint64_t pos) const;
    void scale(std::uint64_t pos, double factor);

    // Plain reads.
    std::uint64_t size() const { return items.size(); }
    std::uint64_t get_max_count() const { return max_count; }
    const std::string& get_label() const { return label; }
    const std::string& get_type_name() const { return type_name; }
    // The item at an existing position (check_position first).
    Item get_denizen(std::uint64_t pos) const;
    bool is_changed() const { return changed; }
    // The positional label of index i.
    std::string item_label(std::uint64_t index) const;
    // The list's change notifier (an undo step that changes several values mutes
    // it and announces once at the end).
    k_Observer& get_observer() { return observer; }

protected:
    // The list's own parameter of keyword k, nothing for a keyword of an item; a
    // list refuses here a keyword it does not know. The base has none.
    virtual std::unique_ptr<k_Member_Param> member_param(k_Type_Params k);
    // Run by notify before it announces; nothing here.
    virtual void param_changed(std::uint64_t pos, k_Type_Params k);
    // Whether a change of keyword k is announced; every one here.
    virtual bool announces(k_Type_Params k) const;
    // Sets the list label alone, relabelling nothing (the list memento does).
    void assign_label(const std::string& text) { label = text; }
    // An item memento that restores with the list's announcements off and
    // announces the list's change once at its end (k_AnnounceOnce): on failure
    // too, since a restore stopped half-way has changed the list.
    static k_Item_Memento announced_once(k_Item_Memento restore);
    std::string head() const { return label + " " + type_name; }

    std::uint64_t max_count;
    std::string label;
    std::string type_name;
    std::vector<Item> items;
    k_Observer observer;
    std::vector<double> extra_values;
    bool changed = false;

    friend struct k_Manager_Memento_Access;

private:
    std::unique_ptr<const k_Member_Param> held_member(k_Type_Params k) const;
};
