#pragma once
// The item of every system list: an internal label given by the list, a comment
// (the name a user gives it) and up to 213 numbered numeric parameters, addressed
// by keyword. The base of the field, wavelength, film-layer, glass and surface
// items.
//
// An item may keep parameters in members of its own (a surface's media, modes and
// aperture, a film layer's medium, a wavelength's two values): prm_index places
// their keywords at N and beyond, and every labelling, zoom, reaction, variable,
// tolerance, registration and snapshot operation here reaches them through
// member_param.
// A member is never a variable nor carries a tolerance.
//
// The parameters are filled once by the constructor and never move afterwards:
// the reaction, variable and tolerance registries and each parameter's change
// callback refer to them by address. A parameter's label is its name, a blank and
// the item's label ("THI S 4"); messages show it 1-based.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/denizens_interface.hpp"
#include "core/variator.hpp"

class k_Member_Param;

// The most parameters an item may have; keyword 213 (NIL) never names one.
inline constexpr std::uint64_t k_max_denizen_params = 213;

class k_Denizen : public k_Denizens_Interface {
public:
    // N parameters at 0.0 named X, Y, Z, ... by keyword value. Throws "Number of
    // parameters (N) exceeds the maximum!" above 213.
    explicit k_Denizen(std::uint64_t N);
    ~k_Denizen() override;

    void set_label(const std::string& label) override;
    std::string get_label() const override { return label; }
    void set_comment(const std::string& text) override { comment = text; }
    std::string get_comment() const override { return comment; }
    std::uint64_t prm_count() const override { return prm_map.size(); }
    void set_value(k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) override;
    k_Prm_Value get_value(k_Type_Params k, std::uint64_t z) override;
    void scale(double) override {}
    void zoom_param(k_Type_Params k) override;
    void dezoom_param(k_Type_Params k, std::uint64_t z) override;
    bool is_single_valued(k_Type_Params k) const override;
    void register_reactors() override;
    void set_reaction(k_Type_Params k, const k_Reaction& r) override;
    void del_reaction(k_Type_Params k, std::uint64_t z) override;
    bool is_reacting(k_Type_Params k, std::uint64_t z) const override;
    bool is_reaction_source(k_Type_Params k) const override;
    void vary(k_Type_Params k, std::uint64_t z) override;
    void freeze(k_Type_Params k, std::uint64_t z) override;
    bool is_variable(k_Type_Params k, std::uint64_t z) const override;
    void set_tol(k_Type_Params k, std::uint64_t z, double tol) override;
    void del_tol(k_Type_Params k, std::uint64_t z) override;
    bool is_tolerating(k_Type_Params k, std::uint64_t z) const override;
    double get_tol(k_Type_Params k, std::uint64_t z) const override;
    std::string listing() override;
    k_Denizen_Memento get_memento() const override;
    std::string get_script() const override { return "TODO:"; }
    std::vector<k_Type_Params> get_active_params() const override;
    bool has_prm(k_Type_Params k) const override { return prm_map.count(k) != 0; }
    k_Prm_State get_prm_state(k_Type_Params k) const override;
    std::vector<k_Reaction> get_reactions(k_Type_Params k) override;
    std::string kind_name() const override { return "DEFAULT"; }
    void on_system_change(k_Type_SystemData) override {}
    void set_infomer(const Informer& callback) override { infomer = callback; }
    std::uint64_t prm_index(k_Type_Params k) const override;
    void setup_prm_map() override;
    void check_value_type(k_Type_Params k, const k_Prm_Value& v) override;
    void param_changed(const std::string& prm_label, std::uint64_t z) override;
    void unregister_reactors() override;
    void check_registration(const std::string& item_label) const override;

    // The keywords whose state the item memento saves: the base keywords in index
    // order, kept when they are active.
    std::vector<k_Type_Params> memento_params() const;

    std::uint64_t get_N() const { return N; }
    bool is_registered() const { return registered; }
    // The parameter of a keyword (prm_index first).
    const k_Variator& param(k_Type_Params k) const { return params[prm_index(k)]; }

    // What a caller asks of a numeric parameter: to make it a variable or read
    // or free that mark (vary), or likewise with a tolerance (perturb).
    enum class Use { vary, perturb };

protected:
    // Run by vary, freeze and is_variable (Use::vary) and by set_tol, del_tol,
    // is_tolerating and get_tol (Use::perturb) before they reach the
    // parameter, `adds` for vary and set_tol: an item kind refuses here, by
    // throwing, what its parameter of keyword k does not take. Nothing here;
    // past it, vary and set_tol refuse a member ("<keyword>: <label>: not a
    // variable!", "...: not a perturbable!") and the others find none there.
    virtual void check_use(k_Type_Params k, Use use, bool adds) const {}
    // The member that holds the parameter of keyword k, asked only for a keyword
    // that prm_index places at N or beyond (without asking prm_index again);
    // nothing for a value the item computes, which holds nothing to zoom, react,
    // register or restore. The base has no members.
    virtual std::unique_ptr<k_Member_Param> member_param(k_Type_Params k);
    // The keywords in parameter-index order, from prm_map.
    std::vector<k_Type_Params> keywords_by_index() const;
    k_Variator& param(k_Type_Params k) { return params[prm_index(k)]; }

    std::uint64_t N;
    std::string label;
    std::string comment;
    bool registered = false;
    Informer infomer;
    std::vector<k_Variator> params;
    std::vector<std::string> prm_names;
    std::map<k_Type_Params, std::uint64_t> prm_map;

private:
    void base_setup_prm_map();
    std::unique_ptr<const k_Member_Param> held_member(k_Type_Params k) const;
    // The keywords of the member slots, index N on, in index order.
    std::vector<k_Type_Params> member_keywords() const;
};
