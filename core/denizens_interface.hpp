#pragma once
// The abstract item of every system list (a wavelength, a field point, a glass, a
// film layer, a surface). Lists, commands and mementos use items only through
// these operations. Parameters are addressed by keyword; zoom positions are
// 0-based.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/mementos.hpp"
#include "core/params.hpp"
#include "core/prm_state.hpp"
#include "core/prm_value.hpp"
#include "core/reaction.hpp"
#include "core/system_data_kind.hpp"

class k_Denizens_Interface {
public:
    using Informer = std::function<void(const std::string& label, std::uint64_t pos)>;

    virtual ~k_Denizens_Interface() = default;

    virtual void set_label(const std::string& label) = 0;
    virtual std::string get_label() const = 0;
    virtual void set_comment(const std::string& comment) = 0;
    virtual std::string get_comment() const = 0;
    virtual std::uint64_t prm_count() const = 0;
    virtual void set_value(k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) = 0;
    virtual k_Prm_Value get_value(k_Type_Params k, std::uint64_t z) = 0;
    virtual void scale(double factor) = 0;
    virtual void zoom_param(k_Type_Params k) = 0;
    virtual void dezoom_param(k_Type_Params k, std::uint64_t z) = 0;
    virtual bool is_single_valued(k_Type_Params k) const = 0;
    virtual void register_reactors() = 0;
    virtual void set_reaction(k_Type_Params k, const k_Reaction& r) = 0;
    virtual void del_reaction(k_Type_Params k, std::uint64_t z) = 0;
    virtual bool is_reacting(k_Type_Params k, std::uint64_t z) const = 0;
    virtual bool is_reaction_source(k_Type_Params k) const = 0;
    virtual void vary(k_Type_Params k, std::uint64_t z) = 0;
    virtual void freeze(k_Type_Params k, std::uint64_t z) = 0;
    virtual bool is_variable(k_Type_Params k, std::uint64_t z) const = 0;
    virtual void set_tol(k_Type_Params k, std::uint64_t z, double tol) = 0;
    virtual void del_tol(k_Type_Params k, std::uint64_t z) = 0;
    virtual bool is_tolerating(k_Type_Params k, std::uint64_t z) const = 0;
    virtual double get_tol(k_Type_Params k, std::uint64_t z) const = 0;
    virtual std::string listing() = 0;
    virtual k_Denizen_Memento get_memento() const = 0;
    virtual std::string get_script() const = 0;
    virtual std::vector<k_Type_Params> get_active_params() const = 0;
    virtual bool has_prm(k_Type_Params k) const = 0;
    virtual k_Prm_State get_prm_state(k_Type_Params k) const = 0;
    virtual std::vector<k_Reaction> get_reactions(k_Type_Params k) = 0;
    virtual std::string kind_name() const = 0;
    virtual void on_system_change(k_Type_SystemData kind) = 0;
    virtual void set_infomer(const Informer& informer) = 0;
    virtual std::uint64_t prm_index(k_Type_Params k) const = 0;
    virtual void setup_prm_map() = 0;
    virtual void check_value_type(k_Type_Params k, const k_Prm_Value& v) = 0;
    virtual void param_changed(const std::string& label, std::uint64_t z) = 0;

    // An item that leaves its list takes its parameters out of the reaction
    // registries (with every reaction from and to them), so that an item kept
    // alive elsewhere, by an undo record for instance, holds no label that a new
    // item of the list needs. Inserting it again registers it again.
    virtual void unregister_reactors() = 0;
    // Throws the registry's "Cannot register for reactions, id already in use!"
    // when a parameter of this item, labelled under the item label given, would
    // take a label that another reactor holds. Changes nothing. The list calls it
    // before it inserts the item.
    virtual void check_registration(const std::string& label) const = 0;

protected:
    k_Denizens_Interface() = default;
    k_Denizens_Interface(const k_Denizens_Interface&) = delete;
    k_Denizens_Interface& operator=(const k_Denizens_Interface&) = delete;
};
