#pragma once
// A zoomable parameter that can follow another parameter of its value type, per
// zoom position: numbers through a factor and an offset, flags straight or
// inverted, every other type by copy.
//
// Reactors that take part in reactions are entered under their internal label in
// one process-wide registry per value type; they refer to one another by label
// only (a follower keeps its sources' labels, a source its followers' labels).
// Setting a registered reactor passes the new value down every chain of followers,
// depth first, and delivers the observer notices once at the end of the outermost
// set. Chains are kept free of cycles and at most k_max_reaction_chain_links long,
// and the passing on runs on an explicit stack, never by recursion.
//
// The reaction data (one entry per position) follow the value's zoom state whether
// or not the reactor is registered: one entry while it holds one value, one per
// zoom position while it is zoomed. So a zoomed reactor accepts set at every
// position, registered or not (a member of an item outside any list included).
//
// Across the system's zoom operations every reaction keeps following the same
// source data: a source renumbers the recorded source positions of all its
// followers, zoomed or not, when a position is inserted into or deleted from it,
// and removes the reactions on a position it loses (the followers keep their
// values). A source that is not zoomed keeps standing for every position, so a
// reaction on it is never renumbered or removed by them.
//
// An owner may give a reactor a value check (a thickness that may not be negative,
// say): no path stores a value the check refuses. set, a variable write and a
// reaction set-up test the value and every value it would pass on down the chains
// before anything is stored, and refuse with the check's message.
//
// Positions are 0-based; every message shows labels in display form.
//
// Instantiated for the eleven value types listed at the end of this header.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "core/reaction.hpp"
#include "core/zoom_value.hpp"

// The longest chain of reactions: a new reaction is accepted when the links above
// its source plus the links below its destination come to at most 100, so that
// no chain ever holds more than 101 links.
inline constexpr std::uint64_t k_max_reaction_chain_links = 101;

template <class T>
class k_Reactor;

// The part of a reactor that does not depend on its value type, compiled once for
// them all: the reaction data (one entry per value), the labels of the followers,
// and whether the reactor is registered.
class k_Reaction_Data {
public:
    bool is_registered() const { return registered; }

    void add_dependant(const std::string& label);
    void remove_dependant(const std::string& label);
    void rename_source(const std::string& old_label, const std::string& new_label);
    void rename_dependant(const std::string& old_label, const std::string& new_label);
    bool reacts_anywhere() const;
    bool has_dependants() const { return !dependants.empty(); }
    std::vector<std::string> get_dependants() const { return dependants; }
    // One record per position of the reaction data; a position that does not react
    // gives the default record.
    std::vector<k_Reaction> get_reactions() const;
    // Multiplies the factor of the reaction at pos by factor_scale and its offset
    // by offset_scale (a lens scaling, so that the follower keeps its scaled
    // value once its source is scaled); no value changes here. Nothing at a
    // position that does not react.
    void scale_reaction(std::uint64_t pos, double factor_scale, double offset_scale);

    void insert_position_data(std::uint64_t pos);
    void erase_position_data(std::uint64_t pos);

    // The length of the reaction data: the number of values (0 once moved from).
    std::uint64_t reaction_data_size() const { return reacting.size(); }

private:
    template <class T>
    friend class k_Reactor;

    k_Reaction_Data();
    k_Reaction_Data(k_Reaction_Data&&) noexcept = default;
    k_Reaction_Data& operator=(k_Reaction_Data&&) noexcept = default;

    // Nesting of the passing on beyond which the reactions can only have been made
    // cyclic (a chain never holds more than k_max_reaction_chain_links links); the
    // passing on then stops with an error instead of running for ever.
    static constexpr std::size_t k_max_propagation_depth = 1024;

    // Throws APPception "<display label><text>".
    [[noreturn]] static void throw_refusal(const std::string& label, const char* text);

    bool reacts_at_some_position() const;
    // Room for one more entry in each vector of the reaction data.
    void reserve_position_data(std::size_t count);
    // No reaction data, no followers, not registered; allocates nothing.
    void clear_reaction_data() noexcept;
    // The listing's lines of the reacting positions, each after a newline, for the
    // reactor labelled label.
    std::string reaction_lines(const std::string& label) const;
    // The reaction lines of reacting reactors from their (label, listing) pairs, by
    // label: each listing without its first line and without what follows its last
    // ']'. Empty for no reactors.
    static std::string reaction_blocks(std::vector<std::pair<std::string, std::string>> listings);

    std::vector<std::string> dependants;
    std::vector<bool> reacting{false};
    std::vector<std::string> source_ids{std::string()};
    std::vector<std::uint64_t> source_positions{0};
    std::vector<double> factors{1.0};
    std::vector<double> offsets{0.0};
    bool registered = false;
};

template <class T>
class k_Reactor : public k_Zoom_P<T>, public k_Reaction_Data {
public:
    using Registry = std::map<std::string, k_Reactor<T>*>;

    // Refuses a value by throwing its own message; the reactor is unchanged then.
    using ValueCheck = std::function<void(const T& value)>;
    // The same, told the position the value is for (0 for a value held once).
    using PositionCheck = std::function<void(const T& value, std::uint64_t pos)>;

    explicit k_Reactor(T value);
    k_Reactor(const k_Reactor&) = delete;
    k_Reactor& operator=(const k_Reactor&) = delete;
    // Take over value, label, reactions, followers and value check; a registered
    // reactor's registry entry points at the new object afterwards. The moved-from
    // reactor is left unregistered without reaction data and followers. Nothing is
    // allocated.
    k_Reactor(k_Reactor&& other) noexcept;
    k_Reactor& operator=(k_Reactor&& other) noexcept;
    ~k_Reactor() override;

    // The registry of this value type: internal label -> registered reactor.
    static const Registry& registry() { return reg(); }

    // Enter the registry under the label. Nothing when already registered.
    // Throws "Cannot register for reactions, no id!" / "..., id already in use!".
    void register_id();
    // Leave the registry with every reaction from and to this reactor (followers
    // keep their last values).
    void unregister_id();

    // Relabel; a registered reactor carries its registry entry and every reference
    // to it (its followers' sources, its sources' followers) over to the new label.
    void set_label(const std::string& label) override;

    // Store the value and pass it down to the followers. Refuses a position outside
    // the reaction data, a reacting position, and a value that this reactor's check
    // or the check of a follower it would reach refuses (before anything is stored).
    void set(std::uint64_t pos, const T& value) override;
    // Throws what set(pos, value) would refuse; changes nothing. A caller that
    // writes several values tests them all first.
    void check_set(std::uint64_t pos, const T& value) const;
    // Installs (or, empty, removes) the value check.
    void set_value_check(ValueCheck check) {
        if (!check) {
            value_check = nullptr;
            return;
        }
        value_check = [check = std::move(check)](const T& value, std::uint64_t) { check(value); };
    }
    void set_value_check(PositionCheck check) { value_check = std::move(check); }

    // The source labelled source_id changed at source_pos: every position following
    // it takes the transformed value, and the change runs on down the chains.
    void react(const T& value, const std::string& source_id, std::uint64_t source_pos);
    // react(value, label, pos) on every follower found in the registry.
    void notify_dependants(const T& value, const std::string& label, std::uint64_t pos) const;

    // Make position r.destination_position follow r.source_id at r.source_position.
    // The refusals come in a fixed order and leave everything unchanged.
    virtual void setup_reaction(const k_Reaction& r);
    void del_reaction(std::uint64_t pos);
    void del_reactions_from(const std::string& label);
    // The chain test of setup_reaction: false when the new reaction would close a
    // cycle; throws "chain reaction too long!" when the whole chain through it
    // would exceed k_max_reaction_chain_links. depth counts the pairs walked above
    // the source.
    bool check_chain(const k_Reaction& r, std::uint64_t& depth) const;
    bool is_reacting(std::uint64_t pos) const;

    // Zoom operations keep the reaction data in step with the values and the
    // followers' records in step with the source's positions.
    void ins_zoom(std::uint64_t pos) override;
    void del_zoom(std::uint64_t pos) override;
    void copy_zoom(std::uint64_t to, std::uint64_t from) override;
    // The position a copy wrote (or left as it was, reacting) is announced again.
    void copied_onto(std::uint64_t to) override;
    void zoom() override;
    void dezoom(std::uint64_t pos) override;
    // The value part's marker with "r" as second character when a position reacts.
    std::string zoom_marker() const override;
    // Back to one zero value with no reactions and no followers, registered as before.
    void reset() override;
    // The value's listing followed by one line per reacting position.
    std::string listing() const override;

    // The source labelled source_id is being dezoomed to pos.
    void source_dezoomed(const std::string& source_id, std::uint64_t pos);

    // Reaction lines of every reacting reactor of this type, by label.
    static std::string all_reactions_listing();
    // Appends the label of every registered reactor of this type that reacts at
    // some position.
    static void append_reacting_labels(std::vector<std::string>& labels);

private:
    struct Frame;
    // The value a follower takes from its source's value x: numbers through the
    // factor and the offset, flags straight or (factor below 1) inverted, every
    // other type as it is.
    static T transformed(const T& x, double factor, double offset);
    static Registry& reg();
    static k_Reactor* find(const std::string& label);
    // Runs the passing on held in stack until it is empty. dry: store nothing,
    // only run the value checks of the positions that would be reached.
    static void propagate(std::vector<Frame>& stack, bool dry);
    // The value check at this reactor, then those of every follower reached from
    // position pos holding value.
    void check_passing_on(const T& value, std::uint64_t pos) const;
    std::uint64_t depth_below(std::uint64_t pos, std::uint64_t budget) const;
    void adopt_registration(k_Reactor& other) noexcept;
    // The source side of the zoom operations: followers' records of this reactor's
    // positions from pos on move up by one; those of pos go, those above move down.
    void sources_inserted(std::uint64_t pos);
    void sources_deleted(std::uint64_t pos);

    PositionCheck value_check;
};

// The reaction lines of the whole design, value type by value type, or
// "There are no reactions!".
std::string reactions_listing();

// The labels of every registered parameter that follows a source at some
// position, value type by value type.
std::vector<std::string> reacting_labels();

extern template class k_Reactor<Eigen::Matrix2cd>;
extern template class k_Reactor<Eigen::Vector4d>;
extern template class k_Reactor<std::string>;
extern template class k_Reactor<std::shared_ptr<k_FilmStack>>;
extern template class k_Reactor<std::shared_ptr<k_Material_Interface>>;
extern template class k_Reactor<std::shared_ptr<const k_FilmStack>>;
extern template class k_Reactor<std::shared_ptr<const k_Material_Interface>>;
extern template class k_Reactor<bool>;
extern template class k_Reactor<double>;
extern template class k_Reactor<int>;
extern template class k_Reactor<unsigned long long>;
