#pragma once
// A snapshot of one parameter of one item: its values at every zoom position, its
// own reactions, the reactions of the parameters that follow it, and its variable
// and tolerance state. Taken before a change and written back to undo it. A plain
// value: it holds no pointer into the model and outlives the parameter.
//
// Positions are 0-based; `id` and `dependants` are internal labels ("THI S 4"),
// read back as addresses whose position is the list index.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "core/prm_value.hpp"
#include "core/reaction.hpp"

class k_DenizenEscort;

class k_Prm_State {
public:
    std::string id;
    std::vector<k_Prm_Value> values;
    std::vector<k_Reaction> reactions;
    std::vector<std::string> dependants;
    std::vector<std::vector<k_Reaction>> dependant_reactions;
    std::vector<bool> variable;
    std::vector<bool> tolerating;
    std::vector<double> tolerance;

    // Append one value per element, in order.
    void add_values(const std::vector<double>& v);
    void add_values(const std::vector<std::string>& v);
    void add_values(const std::vector<bool>& v);
    void add_values(const std::vector<Eigen::Vector4d>& v);
    void add_values(const std::vector<Eigen::Matrix2cd>& v);

    // The snapshot of a parameter that neither varies nor carries a tolerance:
    // its id and values, every variable and tolerance mark off.
    template <class T>
    static k_Prm_State read_only(std::string id, const std::vector<T>& values) {
        k_Prm_State s;
        s.id = std::move(id);
        s.add_values(values);
        s.variable.assign(s.values.size(), false);
        s.tolerating.assign(s.values.size(), false);
        return s;
    }

    // Restoring runs in two passes, so that every reaction source is back in its
    // zoom state before any reaction is set up again: a caller that restores
    // several parameters runs the values pass of all of them, then the reactions
    // pass of all of them (restore_prm_states does exactly that).
    //
    // Values pass: writes the snapshot's values into the parameter the address
    // names (its list and keyword; the item is the one at position q). First
    // everything the parameter has now is taken away (its reactions, its
    // followers' reactions on it, its variable marks and tolerances), then the
    // captured zoom state and values, the variable marks and the tolerances. A
    // value that the list refuses to write while it holds that value already is
    // passed over.
    static void restore_values_only(std::uint64_t q, const k_Prm_State& S, const k_DenizenEscort& A);

    // Reactions pass: sets again the captured reactions of the parameter (the
    // address gives list, position and keyword) and of its followers on it,
    // skipping every destination position that reacts already.
    void restore_reactions(const k_DenizenEscort& A) const;

    // Both passes for one parameter: restore_values_only, then restore_reactions.
    static void restore_values(std::uint64_t q, const k_Prm_State& S, const k_DenizenEscort& A);
};

// The reaction records of the parameter labelled `follower_id` whose source id is
// `source_label`, in position order.
std::vector<k_Reaction> reactions_on_source(const std::string& source_label,
                                            const std::string& follower_id);

// Writes back several snapshots at once (the undo of a zoom command, say), each into
// the parameter its id names: the values pass of every snapshot, in order, then the
// reactions pass of every snapshot, with the change notices held back and
// delivered once at the end (also when a pass fails; the failure goes on). It
// is a restore (core/restore_scope.hpp): the checks that relate one item to
// another hold on the state it ends in, not on each write.
void restore_prm_states(const std::vector<k_Prm_State>& states);
// The same with between_passes run after every values pass and before the first
// reactions pass: what the reactions will point at and no snapshot holds (a
// value of the system outside the lists) is put back there.
void restore_prm_states(const std::vector<k_Prm_State>& states, const std::function<void()>& between_passes);

// Removes from the parameter at position q of the address's list everything a
// snapshot restores: its reactions, its followers' reactions on it, its variable
// marks and its tolerances.
void clear_prm_links(std::uint64_t q, const k_DenizenEscort& A);
