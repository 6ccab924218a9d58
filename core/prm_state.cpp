#include "core/prm_state.hpp"

#include "base/exceptions.hpp"
#include "core/denizen_escort.hpp"
#include "core/denizen_manager.hpp"
#include "core/observer.hpp"
#include "core/restore_scope.hpp"
#include "core/zoom_state.hpp"

void k_Prm_State::add_values(const std::vector<double>& v) {
    for (double x : v) values.emplace_back(std::in_place_index<PRM_NUMBER>, x);
}
void k_Prm_State::add_values(const std::vector<std::string>& v) {
    for (const std::string& x : v) values.emplace_back(std::in_place_index<PRM_TEXT>, x);
}
void k_Prm_State::add_values(const std::vector<bool>& v) {
    for (bool x : v) values.emplace_back(std::in_place_index<PRM_FLAG>, x);
}
void k_Prm_State::add_values(const std::vector<Eigen::Vector4d>& v) {
    for (const Eigen::Vector4d& x : v) values.emplace_back(std::in_place_index<PRM_VECTOR4>, x);
}
void k_Prm_State::add_values(const std::vector<Eigen::Matrix2cd>& v) {
    for (const Eigen::Matrix2cd& x : v) values.emplace_back(std::in_place_index<PRM_MATRIX2C>, x);
}

std::vector<k_Reaction> reactions_on_source(const std::string& source_label,
                                            const std::string& follower_id) {
    const k_DenizenEscort follower(follower_id);
    std::vector<k_Reaction> result;
    for (const k_Reaction& r :
         follower.get_manager()->get_reactions(follower.get_position(), follower.get_prm()))
        if (r.source_id == source_label) result.push_back(r);
    return result;
}

void clear_prm_links(std::uint64_t q, const k_DenizenEscort& A) {
    k_DenizenManager& list = *A.get_manager();
    const k_Type_Params p = A.get_prm();
    const k_Prm_State now = list.get_prm_state(q, p);
    // A parameter of the list itself (TEM, FTYP, PUPIL ...) has no item: the item
    // is looked up only when there is a link to take away.
    const auto item = [&list, q] { return list.get_denizen(q); };
    for (const k_Reaction& r : now.reactions)
        if (!r.source_id.empty() && item()->is_reacting(p, r.destination_position))
            item()->del_reaction(p, r.destination_position);
    // The followers' reactions on the parameter. A parameter that follows itself
    // is its own follower: those reactions went in the step before.
    for (std::size_t i = 0; i < now.dependants.size(); ++i) {
        const k_DenizenEscort f(now.dependants[i]);
        k_DenizenManager& flist = *f.get_manager();
        for (const k_Reaction& r : now.dependant_reactions[i]) {
            const auto follower = flist.get_denizen(f.get_position());
            if (follower->is_reacting(f.get_prm(), r.destination_position))
                follower->del_reaction(f.get_prm(), r.destination_position);
        }
    }
    for (std::uint64_t j = 0; j < now.variable.size(); ++j) {
        if (now.variable[j]) item()->freeze(p, j);
        if (j < now.tolerating.size() && now.tolerating[j]) item()->del_tol(p, j);
    }
}

void k_Prm_State::restore_values(std::uint64_t q, const k_Prm_State& S, const k_DenizenEscort& A) {
    restore_values_only(q, S, A);
    S.restore_reactions(A);
}

void restore_prm_states(const std::vector<k_Prm_State>& states) { restore_prm_states(states, nullptr); }

void restore_prm_states(const std::vector<k_Prm_State>& states, const std::function<void()>& between_passes) {
    k_NoticeHold hold;
    k_RestoreScope restoring;
    std::vector<k_DenizenEscort> addresses;
    addresses.reserve(states.size());
    for (const k_Prm_State& s : states) addresses.emplace_back(s.id);
    for (std::size_t i = 0; i < states.size(); ++i)
        k_Prm_State::restore_values_only(addresses[i].get_position(), states[i], addresses[i]);
    if (between_passes) between_passes();
    for (std::size_t i = 0; i < states.size(); ++i) states[i].restore_reactions(addresses[i]);
    restoring.finish();
    hold.deliver();
}

namespace {

// Writes v at zoom position j. A refused write of the value the parameter holds
// already is no failure: a restore writes every value back, also those a list
// lets nobody write (the ignore flag of the object, image or stop surface)
// and that therefore never changed.
void write_back(k_DenizenManager& list, std::uint64_t q, k_Type_Params p, std::uint64_t j, const k_Prm_Value& v) {
    try {
        list.set_value(q, p, j, v);
    } catch (const APPception&) {
        bool same = false;
        try {
            same = list.get_value(q, p, j) == v;
        } catch (const APPception&) {
        }
        if (!same) throw;
    }
}

}  // namespace

void k_Prm_State::restore_values_only(std::uint64_t q, const k_Prm_State& S,
                                      const k_DenizenEscort& A) {
    clear_prm_links(q, A);
    k_DenizenManager& list = *A.get_manager();
    const k_Type_Params p = A.get_prm();
    if (S.values.size() > 1) {
        list.zoom_param(q, p);
    } else if (!list.is_single_valued(q, p)) {
        // The snapshot was taken with one value for every position: go back to it.
        list.dezoom_param(q, p, 0);
    }
    const auto item = [&list, q] { return list.get_denizen(q); };
    for (std::uint64_t j = 0; j < S.values.size(); ++j) {
        write_back(list, q, p, j, S.values[j]);
        if (j < S.variable.size() && S.variable[j]) item()->vary(p, j);
        if (j < S.tolerating.size() && S.tolerating[j]) item()->set_tol(p, j, S.tolerance[j]);
    }
}

void k_Prm_State::restore_reactions(const k_DenizenEscort& A) const {
    k_DenizenManager& list = *A.get_manager();
    const std::uint64_t q = A.get_position();
    const k_Type_Params p = A.get_prm();
    for (std::size_t i = 0; i < reactions.size(); ++i) {
        const k_Reaction& r = reactions[i];
        if (r.source_id.empty()) continue;
        if (!list.get_denizen(q)->is_reacting(p, i)) list.set_reaction(q, p, r);
    }
    for (std::size_t i = 0; i < dependants.size(); ++i) {
        const k_DenizenEscort f(dependants[i]);
        k_DenizenManager& flist = *f.get_manager();
        for (const k_Reaction& r : dependant_reactions[i])
            if (!flist.get_denizen(f.get_position())->is_reacting(f.get_prm(), r.destination_position))
                flist.set_reaction(f.get_position(), f.get_prm(), r);
    }
}
