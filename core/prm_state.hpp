#pragma once
// A snapshot of one parameter of one item: its values at every zoom position, its
// own reactions, the reactions of the parameters that follow it, and its variable
// and tolerance state. Taken before a change and written back to undo it. A plain
// value: it holds no pointer into the model and outlives the parameter.
//
// Positions are 0-based; `id` and `dependants` are internal labels ("THI S 4"),
// read back as addresses whose position is the list index.
#include <cstdint>
#include <string>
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

    // Writes the snapshot back into the parameter the address names (its list and
    // keyword; the item is the one at position q): first everything the parameter
    // has now is taken away (its reactions, its followers' reactions on it, its
    // variable marks and tolerances), then the captured zoom state and values, the
    // variable marks and tolerances, and last the reactions on and from it.
    static void restore_values(std::uint64_t q, const k_Prm_State& S, const k_DenizenEscort& A);

    // Sets again the captured reactions of the parameter (the address gives list,
    // position and keyword) and of its followers on it, skipping every
    // destination position that reacts already.
    void restore_reactions(const k_DenizenEscort& A) const;
};

// The reaction records of the parameter labelled `follower_id` whose source id is
// `source_label`, in position order.
std::vector<k_Reaction> reactions_on_source(const std::string& source_label,
                                            const std::string& follower_id);

// Removes from the parameter at position q of the address's list everything a
// snapshot restores: its reactions, its followers' reactions on it, its variable
// marks and its tolerances.
void clear_prm_links(std::uint64_t q, const k_DenizenEscort& A);
