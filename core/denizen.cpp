#include "core/denizen.hpp"

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/display_label.hpp"
#include "core/prm_state.hpp"
#include "core/reaction.hpp"

k_Denizen::k_Denizen(std::uint64_t N) : N(N) {
    if (N > k_max_denizen_params)
        throw APPception("Number of parameters (" + std::to_string(N) + ") exceeds the maximum!");
    params.reserve(N);
    for (std::uint64_t i = 0; i < N; ++i) {
        params.emplace_back(0.0);
        params.back().set_on_change(
            [this](const std::string& l, std::uint64_t z) { param_changed(l, z); });
    }
    prm_names.assign(N, std::string());
    base_setup_prm_map();
}

k_Denizen::~k_Denizen() {
    prm_map.clear();
    prm_names.clear();
    params.clear();  // index order: each leaves its registries with its reactions
}

void k_Denizen::base_setup_prm_map() {
    if (N > k_max_denizen_params)
        throw APPception("Number of parameters (" + std::to_string(N) + ") exceeds the maximum!");
    for (std::uint64_t i = 0; i < N; ++i) prm_map[static_cast<k_Type_Params>(i)] = i;
    for (std::uint64_t j = 0; j < N; ++j) prm_names[j] = param_keyword(static_cast<k_Type_Params>(j));
}

void k_Denizen::setup_prm_map() { base_setup_prm_map(); }

std::uint64_t k_Denizen::prm_index(k_Type_Params k) const {
    const auto it = prm_map.find(k);
    if (it != prm_map.end()) return it->second;
    throw APPception(param_keyword(k) + ": " + to_display_label(label) + ": Parameter not valid!");
}

void k_Denizen::check_value_type(k_Type_Params k, const k_Prm_Value& v) {
    prm_index(k);
    if (v.index() != PRM_NUMBER)
        throw APPception(param_keyword(k) + ": " + to_display_label(label) + ": parameter is numeric!");
}

void k_Denizen::set_value(k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) {
    const std::uint64_t i = prm_index(k);
    check_value_type(k, v);
    params[i].set(z, std::get<double>(v));
}

k_Prm_Value k_Denizen::get_value(k_Type_Params k, std::uint64_t z) {
    return k_Prm_Value(params[prm_index(k)].get(z));
}

void k_Denizen::set_label(const std::string& s) {
    label = s;
    for (std::uint64_t i = 0; i < N; ++i) params[i].set_label(prm_names[i] + " " + s);
}

void k_Denizen::zoom_param(k_Type_Params k) { param(k).zoom(); }
void k_Denizen::dezoom_param(k_Type_Params k, std::uint64_t z) { param(k).dezoom(z); }
bool k_Denizen::is_single_valued(k_Type_Params k) const { return param(k).not_zoomed(); }

void k_Denizen::register_reactors() {
    registered = true;
    for (k_Variator& p : params) p.register_id();
}

void k_Denizen::unregister_reactors() {
    for (k_Variator& p : params) p.unregister_id();
    registered = false;
}

void k_Denizen::check_registration(const std::string& item_label) const {
    const auto& registry = k_Reactor<double>::registry();
    for (std::uint64_t i = 0; i < N; ++i) {
        const auto it = registry.find(prm_names[i] + " " + item_label);
        if (it != registry.end() && it->second != &params[i])
            throw APPception("Cannot register for reactions, id already in use!");
    }
}

void k_Denizen::set_reaction(k_Type_Params k, const k_Reaction& r) { param(k).setup_reaction(r); }
void k_Denizen::del_reaction(k_Type_Params k, std::uint64_t z) { param(k).del_reaction(z); }
bool k_Denizen::is_reacting(k_Type_Params k, std::uint64_t z) const { return param(k).is_reacting(z); }
bool k_Denizen::is_reaction_source(k_Type_Params k) const { return param(k).has_dependants(); }
void k_Denizen::vary(k_Type_Params k, std::uint64_t z) {
    check_use(k, Use::vary, true);
    param(k).vary(z);
}
void k_Denizen::freeze(k_Type_Params k, std::uint64_t z) {
    check_use(k, Use::vary, false);
    param(k).freeze(z);
}
bool k_Denizen::is_variable(k_Type_Params k, std::uint64_t z) const {
    check_use(k, Use::vary, false);
    return param(k).is_variable(z);
}
void k_Denizen::set_tol(k_Type_Params k, std::uint64_t z, double tol) {
    check_use(k, Use::perturb, true);
    param(k).set_perturbor(z, tol);
}
void k_Denizen::del_tol(k_Type_Params k, std::uint64_t z) {
    check_use(k, Use::perturb, false);
    param(k).del_perturbor(z);
}
bool k_Denizen::is_tolerating(k_Type_Params k, std::uint64_t z) const {
    check_use(k, Use::perturb, false);
    return param(k).is_perturbor(z);
}
double k_Denizen::get_tol(k_Type_Params k, std::uint64_t z) const {
    check_use(k, Use::perturb, false);
    return param(k).get_perturbation(z);
}
std::vector<k_Reaction> k_Denizen::get_reactions(k_Type_Params k) { return param(k).get_reactions(); }

std::string k_Denizen::listing() {
    k_oStringStrm out;
    out << to_display_label(label);
    if (!comment.empty()) out << " '" << comment << "'";
    for (const k_Variator& p : params) out << "\n" << p.listing();
    return out.str();
}

std::vector<k_Type_Params> k_Denizen::keywords_by_index() const {
    std::vector<k_Type_Params> result;
    for (std::uint64_t i = 0; i < N; ++i)
        for (const auto& [k, index] : prm_map)
            if (index == i) {
                result.push_back(k);
                break;
            }
    return result;
}

std::vector<k_Type_Params> k_Denizen::get_active_params() const { return keywords_by_index(); }

std::vector<k_Type_Params> k_Denizen::memento_params() const {
    const std::vector<k_Type_Params> active = get_active_params();
    std::vector<k_Type_Params> result;
    for (k_Type_Params k : keywords_by_index())
        for (k_Type_Params a : active)
            if (a == k) {
                result.push_back(k);
                break;
            }
    return result;
}

void k_Denizen::param_changed(const std::string& prm_label, std::uint64_t z) {
    if (infomer) infomer(prm_label, z);
}

k_Prm_State k_Denizen::get_prm_state(k_Type_Params k) const {
    const k_Variator& p = params[prm_index(k)];
    k_Prm_State s;
    s.id = p.get_label();
    s.reactions = p.get_reactions();
    s.dependants = p.get_dependants();
    for (const std::string& d : s.dependants) s.dependant_reactions.push_back(reactions_on_source(s.id, d));
    s.add_values(p.get_values());
    s.variable = p.variables();
    s.tolerating = p.perturbors();
    s.tolerance = p.tolerances();
    return s;
}
