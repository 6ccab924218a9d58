/*
 * Keeps the parameters of one item and routes every operation on them by keyword. prm_index turns
 * the keyword into an index: below N it is an element of params, from N on a member parameter
 * reached through a handle from member_param. Most operations fork on that comparison. The names
 * in prm_names, joined with the item label, form the ids under which parameters stand in the
 * reactor registry. A changed parameter reports through param_changed to the infomer.
 */
#include "core/denizen.hpp"

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/display_label.hpp"
#include "core/member_param.hpp"
#include "core/prm_state.hpp"
#include "core/reaction.hpp"

k_Denizen::k_Denizen(std::uint64_t N) : N(N) {
    if (N > k_max_denizen_params)
        throw APPception("Number of parameters (" + std::to_string(N) + ") exceeds the maximum!");
    // Room for all N at once, so no parameter moves while the later ones are added;
    // check_registration identifies parameters by their address.
    params.reserve(N);
    for (std::uint64_t i = 0; i < N; ++i) {
        params.emplace_back(0.0);
        // The callback holds this, so it is valid only while the item stays at its address.
        params.back().set_on_change(
            [this](const std::string& l, std::uint64_t z) { param_changed(l, z); });
    }
    // base_setup_prm_map writes the names by index, so the N entries must exist before it runs.
    prm_names.assign(N, std::string());
    base_setup_prm_map();
}

k_Denizen::~k_Denizen() {
    prm_map.clear();
    prm_names.clear();
    params.clear();  // index order: each leaves its registries with its reactions
}

// The keyword with code i gets index i: for N = 3 the codes 0, 1 and 2 map to 0, 1 and 2. Nothing
// is cleared, so map entries of other keywords and names from N on survive a repeated call.
void k_Denizen::base_setup_prm_map() {
    if (N > k_max_denizen_params)
        throw APPception("Number of parameters (" + std::to_string(N) + ") exceeds the maximum!");
    for (std::uint64_t i = 0; i < N; ++i) prm_map[static_cast<k_Type_Params>(i)] = i;
    for (std::uint64_t j = 0; j < N; ++j) prm_names[j] = param_keyword(static_cast<k_Type_Params>(j));
}

void k_Denizen::setup_prm_map() { base_setup_prm_map(); }

// The gate for every keyword: one without a map entry throws. A result of N or more means a member
// parameter, so compare it with N before indexing params.
std::uint64_t k_Denizen::prm_index(k_Type_Params k) const {
    const auto it = prm_map.find(k);
    if (it != prm_map.end()) return it->second;
    throw APPception(param_keyword(k) + ": " + to_display_label(label) + ": Parameter not valid!");
}

void k_Denizen::check_value_type(k_Type_Params k, const k_Prm_Value& v) {
    // Called for its throw alone: an unknown keyword is reported as such before the value's type
    // is judged.
    prm_index(k);
    if (v.index() != PRM_NUMBER)
        throw APPception(param_keyword(k) + ": " + to_display_label(label) + ": parameter is numeric!");
}

void k_Denizen::set_value(k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) {
    const std::uint64_t i = prm_index(k);
    // Must precede std::get, so that a value of the wrong type is refused with a message naming
    // parameter and item.
    check_value_type(k, v);
    params[i].set(z, std::get<double>(v));
}

k_Prm_Value k_Denizen::get_value(k_Type_Params k, std::uint64_t z) {
    return k_Prm_Value(params[prm_index(k)].get(z));
}

// Each id is the parameter name, a space and the item label. Member names follow the own ones in
// prm_names: with N = 4, the second member keyword (n = 1) takes prm_names[5].
void k_Denizen::set_label(const std::string& s) {
    label = s;
    for (std::uint64_t i = 0; i < N; ++i) params[i].set_label(prm_names[i] + " " + s);
    const std::vector<k_Type_Params> keys = member_keywords();
    for (std::uint64_t n = 0; n < keys.size(); ++n)
        if (const auto m = member_param(keys[n])) m->set_label(prm_names[N + n] + " " + s);
}

// Null means that no member parameter stands behind the keyword; callers have to test for it. The
// caller owns the handle and drops it after use.
std::unique_ptr<k_Member_Param> k_Denizen::member_param(k_Type_Params) { return nullptr; }

// Lets const queries use the non-const member_param; the result points to const, so they cannot
// change the member through it.
std::unique_ptr<const k_Member_Param> k_Denizen::held_member(k_Type_Params k) const {
    return const_cast<k_Denizen*>(this)->member_param(k);
}

// The names past the first N, turned back into keywords. Empty after construction, when prm_names
// holds exactly N names.
std::vector<k_Type_Params> k_Denizen::member_keywords() const {
    std::vector<k_Type_Params> keys;
    for (std::uint64_t i = N; i < prm_names.size(); ++i) keys.push_back(param_from_keyword(prm_names[i]));
    return keys;
}

// ---- zoom ---------------------------------------------------------------------------

void k_Denizen::zoom_param(k_Type_Params k) {
    const std::uint64_t i = prm_index(k);
    if (i < N) return params[i].zoom();
    // Without a handle the request is dropped silently; only an unknown keyword throws.
    if (const auto m = member_param(k)) m->zoom();
}

void k_Denizen::dezoom_param(k_Type_Params k, std::uint64_t z) {
    const std::uint64_t i = prm_index(k);
    if (i < N) return params[i].dezoom(z);
    if (const auto m = member_param(k)) m->dezoom(z);
}

bool k_Denizen::is_single_valued(k_Type_Params k) const {
    const std::uint64_t i = prm_index(k);
    if (i < N) return params[i].not_zoomed();
    const auto m = held_member(k);
    // A member that is absent counts as single-valued.
    return m == nullptr || m->not_zoomed();
}

// ---- registration -------------------------------------------------------------------

void k_Denizen::register_reactors() {
    // Raised before the first id is registered and, in unregister_reactors, lowered after the last
    // is gone: the flag covers both loops.
    registered = true;
    for (k_Variator& p : params) p.register_id();
    for (const k_Type_Params k : member_keywords())
        if (const auto m = member_param(k)) m->register_id();
}

void k_Denizen::unregister_reactors() {
    for (k_Variator& p : params) p.unregister_id();
    for (const k_Type_Params k : member_keywords())
        if (const auto m = member_param(k)) m->unregister_id();
    registered = false;
}

// Tests the ids the item would have under item_label and changes nothing. An entry that already
// points to this item's own parameter is no conflict, so checking the current label again passes.
void k_Denizen::check_registration(const std::string& item_label) const {
    const auto& registry = k_Reactor<double>::registry();
    for (std::uint64_t i = 0; i < N; ++i) {
        const auto it = registry.find(prm_names[i] + " " + item_label);
        if (it != registry.end() && it->second != &params[i])
            throw APPception("Cannot register for reactions, id already in use!");
    }
    const std::vector<k_Type_Params> keys = member_keywords();
    for (std::uint64_t n = 0; n < keys.size(); ++n)
        if (const auto m = held_member(keys[n]))
            if (m->label_taken(prm_names[N + n] + " " + item_label))
                throw APPception("Cannot register for reactions, id already in use!");
}

// ---- reactions ----------------------------------------------------------------------

void k_Denizen::set_reaction(k_Type_Params k, const k_Reaction& r) {
    const std::uint64_t i = prm_index(k);
    if (i < N) return params[i].setup_reaction(r);
    if (const auto m = member_param(k)) return m->setup_reaction(r);
    // Unlike a deletion, which has nothing to do without a member, a reaction that cannot be
    // placed is refused.
    throw APPception(param_keyword(k) + ": " + to_display_label(label) + ": Parameter cannot react!");
}

void k_Denizen::del_reaction(k_Type_Params k, std::uint64_t z) {
    const std::uint64_t i = prm_index(k);
    if (i < N) return params[i].del_reaction(z);
    if (const auto m = member_param(k)) m->del_reaction(z);
}

bool k_Denizen::is_reacting(k_Type_Params k, std::uint64_t z) const {
    const std::uint64_t i = prm_index(k);
    if (i < N) return params[i].is_reacting(z);
    const auto m = held_member(k);
    return m != nullptr && m->is_reacting(z);
}

bool k_Denizen::is_reaction_source(k_Type_Params k) const {
    const std::uint64_t i = prm_index(k);
    if (i < N) return params[i].has_dependants();
    const auto m = held_member(k);
    return m != nullptr && m->has_dependants();
}

std::vector<k_Reaction> k_Denizen::get_reactions(k_Type_Params k) {
    const std::uint64_t i = prm_index(k);
    if (i < N) return params[i].get_reactions();
    const auto m = member_param(k);
    return m == nullptr ? std::vector<k_Reaction>() : m->get_reactions();
}

// ---- variables and tolerances -------------------------------------------------------

namespace {
// Being noreturn, it ends the caller's path, so params is not indexed with N or more after it.
[[noreturn]] void refuse_member_use(k_Type_Params k, const std::string& item_label, k_Denizen::Use use) {
    throw APPception(param_keyword(k) + ": " + to_display_label(item_label) +
                     (use == k_Denizen::Use::vary ? ": not a variable!" : ": not a perturbable!"));
}
}  // namespace

void k_Denizen::vary(k_Type_Params k, std::uint64_t z) {
    // The last argument is true where a mark is set (here and in set_tol), false for removals and
    // queries.
    check_use(k, Use::vary, true);
    const std::uint64_t i = prm_index(k);
    if (i >= N) refuse_member_use(k, label, Use::vary);
    params[i].vary(z);
}

void k_Denizen::freeze(k_Type_Params k, std::uint64_t z) {
    check_use(k, Use::vary, false);
    const std::uint64_t i = prm_index(k);
    // Member parameters are refused by vary, so there is no mark to take off.
    if (i < N) params[i].freeze(z);
}

bool k_Denizen::is_variable(k_Type_Params k, std::uint64_t z) const {
    check_use(k, Use::vary, false);
    const std::uint64_t i = prm_index(k);
    // The index test comes first and guards the element access.
    return i < N && params[i].is_variable(z);
}

void k_Denizen::set_tol(k_Type_Params k, std::uint64_t z, double tol) {
    check_use(k, Use::perturb, true);
    const std::uint64_t i = prm_index(k);
    if (i >= N) refuse_member_use(k, label, Use::perturb);
    params[i].set_perturbor(z, tol);
}

void k_Denizen::del_tol(k_Type_Params k, std::uint64_t z) {
    check_use(k, Use::perturb, false);
    const std::uint64_t i = prm_index(k);
    if (i < N) params[i].del_perturbor(z);
}

bool k_Denizen::is_tolerating(k_Type_Params k, std::uint64_t z) const {
    check_use(k, Use::perturb, false);
    const std::uint64_t i = prm_index(k);
    return i < N && params[i].is_perturbor(z);
}

double k_Denizen::get_tol(k_Type_Params k, std::uint64_t z) const {
    check_use(k, Use::perturb, false);
    const std::uint64_t i = prm_index(k);
    // A member parameter cannot carry a tolerance here and reads as 0.
    return i < N ? params[i].get_perturbation(z) : 0.0;
}

std::string k_Denizen::listing() {
    k_oStringStrm out;
    out << to_display_label(label);
    if (!comment.empty()) out << " '" << comment << "'";
    // Own parameters only; member parameters are not listed.
    for (const k_Variator& p : params) out << "\n" << p.listing();
    return out.str();
}

// Inverts prm_map for the indices below N. The break keeps one keyword per index even if several
// share it; an index without a keyword is left out.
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

// The active parameters in index order, whatever order get_active_params gives: active indices 2,
// 0, 2 come out as 0, 2. Duplicates vanish, and so do member keywords, which keywords_by_index
// does not return.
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
    // With no infomer set, the change is not passed on.
    if (infomer) infomer(prm_label, z);
}

k_Prm_State k_Denizen::get_prm_state(k_Type_Params k) const {
    const std::uint64_t i = prm_index(k);
    if (i >= N) {
        const auto m = held_member(k);
        // An absent member yields a default-constructed state.
        return m == nullptr ? k_Prm_State() : m->state();
    }
    const k_Variator& p = params[i];
    k_Prm_State s;
    s.id = p.get_label();
    s.reactions = p.get_reactions();
    s.dependants = p.get_dependants();
    // The followers' reactions are kept beside their labels: dependant_reactions[j] belongs to
    // dependants[j]. The lookup needs s.id, which is why the label is stored first.
    for (const std::string& d : s.dependants) s.dependant_reactions.push_back(reactions_on_source(s.id, d));
    s.add_values(p.get_values());
    s.variable = p.variables();
    s.tolerating = p.perturbors();
    s.tolerance = p.tolerances();
    return s;
}
