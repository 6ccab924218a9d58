#pragma once
// The definitions of k_Reactor's members, for the files that instantiate it
// (core/reactor_*.cpp, a few value types each, so that they build in parallel).
// What does not depend on the value type is in core/reactor.cpp.
#include "core/reactor.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "base/exceptions.hpp"
#include "core/observer.hpp"

template <class T>
T k_Reactor<T>::transformed(const T& x, double factor, double offset) {
    if constexpr (std::is_same_v<T, double>) {
        const double product = x * factor;
        return product + offset;
    } else if constexpr (std::is_same_v<T, bool>) {
        return factor < 1.0 ? !x : x;  // a factor that is not a number copies
    } else {
        return x;
    }
}

// One level of the passing on: the followers of (label, pos) that are found
// through source's dependants are brought up to date one after the other; current
// is the follower whose positions are being visited. A frame without source makes
// only current react (react() called directly).
template <class T>
struct k_Reactor<T>::Frame {
    const k_Reactor* source;
    T value;
    std::string label;
    std::uint64_t pos;
    std::size_t next_dependant;
    k_Reactor* current;
    std::size_t next_position;
};

template <class T>
typename k_Reactor<T>::Registry& k_Reactor<T>::reg() {
    static auto* r = new Registry;  // never released: reactors destroyed at exit still leave it
    return *r;
}

template <class T>
k_Reactor<T>* k_Reactor<T>::find(const std::string& label) {
    auto& r = reg();
    const auto it = r.find(label);
    return it == r.end() ? nullptr : it->second;
}

template <class T>
k_Reactor<T>::k_Reactor(T value) : k_Zoom_P<T>(std::move(value)) {}

// The part of a move that follows taking over the members: the registry entry
// points at this reactor, and other is left without anything.
template <class T>
void k_Reactor<T>::adopt_registration(k_Reactor& other) noexcept {
    if (registered) {
        // The label has moved with the value part; the entry is re-pointed in place.
        auto it = reg().find(this->label_view());
        if (it != reg().end() && it->second == &other) it->second = this;
    }
    other.clear_reaction_data();
    other.value_check = nullptr;
}

// Every member is initialised from other (no default initialiser runs, so nothing
// is allocated).
template <class T>
k_Reactor<T>::k_Reactor(k_Reactor&& other) noexcept
    : k_Zoom_P<T>(std::move(other)),
      k_Reaction_Data(std::move(other)),
      value_check(std::move(other.value_check)) {
    adopt_registration(other);
}

template <class T>
k_Reactor<T>& k_Reactor<T>::operator=(k_Reactor&& other) noexcept {
    if (this == &other) return *this;
    unregister_id();
    k_Zoom_P<T>::operator=(std::move(other));
    k_Reaction_Data::operator=(std::move(other));
    value_check = std::move(other.value_check);
    adopt_registration(other);
    return *this;
}

template <class T>
k_Reactor<T>::~k_Reactor() {
    unregister_id();
}

template <class T>
void k_Reactor<T>::register_id() {
    if (registered) return;
    const std::string& label = this->label_view();
    if (label.empty()) throw APPception("Cannot register for reactions, no id!");
    auto& r = reg();
    if (r.count(label) != 0) throw APPception("Cannot register for reactions, id already in use!");
    r.emplace(label, this);
    registered = true;
}

// Allocates nothing: a move assignment runs it.
template <class T>
void k_Reactor<T>::unregister_id() {
    if (!registered) return;
    for (std::uint64_t i = 0; i < reacting.size(); ++i)
        if (reacting[i]) del_reaction(i);
    const std::string& label = this->label_view();
    // Each follower, taken off the list first, drops its reactions on this one
    // (which would otherwise take it off the list while the list is walked).
    while (!dependants.empty()) {
        const std::string follower = std::move(dependants.back());
        dependants.pop_back();
        if (k_Reactor* r = find(follower)) r->del_reactions_from(label);
    }
    // Only this reactor's own entry: a label taken over by another reactor stays.
    auto it = reg().find(label);
    if (it != reg().end() && it->second == this) reg().erase(it);
    registered = false;
}

template <class T>
void k_Reactor<T>::set_label(const std::string& new_label) {
    if (registered) {
        const std::string old_label = this->get_label();
        if (new_label != old_label) {
            auto& r = reg();
            // The sources under the labels they have before any renaming (a reactor
            // that follows itself renames its own source ids below).
            std::vector<k_Reactor*> sources;
            for (std::size_t i = 0; i < reacting.size(); ++i)
                if (reacting[i])
                    if (k_Reactor* src = find(source_ids[i])) sources.push_back(src);
            std::vector<k_Reactor*> followers;
            for (const std::string& f : dependants)
                if (k_Reactor* d = find(f)) followers.push_back(d);
            if (r.find(new_label) == r.end()) r.emplace(new_label, this);  // may fail: nothing changed yet
            for (k_Reactor* d : followers) d->rename_source(old_label, new_label);
            for (k_Reactor* src : sources) src->rename_dependant(old_label, new_label);
            // A reactor that follows itself found itself under the old label above;
            // its own source ids and dependants now read the new label.
            auto it = r.find(old_label);
            if (it != r.end() && it->second == this) r.erase(it);
            r[new_label] = this;
        }
    }
    k_Zoom_P<T>::set_label(new_label);
}

template <class T>
void k_Reactor<T>::check_set(std::uint64_t pos, const T& value) const {
    if (pos >= reacting.size()) throw_refusal(this->label_view(), " : Cannot set value, wrong zoom position!");
    if (reacting[pos]) throw_refusal(this->label_view(), " : Cannot set value, parameter is reacting!");
    check_passing_on(value, pos);
}

template <class T>
void k_Reactor<T>::check_passing_on(const T& value, std::uint64_t pos) const {
    if (value_check) value_check(value, pos);
    if (dependants.empty()) return;
    std::vector<Frame> stack;
    stack.push_back(Frame{this, value, this->label_view(), pos, 0, nullptr, 0});
    propagate(stack, true);
}

template <class T>
void k_Reactor<T>::set(std::uint64_t pos, const T& value) {
    check_set(pos, value);
    if (!registered) {
        k_Zoom_P<T>::set(pos, value);
        return;
    }
    k_NoticeHold hold;
    k_Zoom_P<T>::set(pos, value);
    if (!dependants.empty()) notify_dependants(value, this->label_view(), pos);
    hold.deliver();
}

template <class T>
void k_Reactor<T>::propagate(std::vector<Frame>& stack, bool dry) {
    while (!stack.empty()) {
        const std::size_t top = stack.size() - 1;
        if (k_Reactor* f = stack[top].current) {
            bool descended = false;
            while (stack[top].next_position < f->reacting.size()) {
                const std::size_t i = stack[top].next_position++;
                if (!f->reacting[i] || f->source_positions[i] != stack[top].pos ||
                    f->source_ids[i] != stack[top].label)
                    continue;
                T v = transformed(stack[top].value, f->factors[i], f->offsets[i]);
                if (dry) {
                    if (f->value_check) f->value_check(v, i);
                } else {
                    f->k_Zoom_P<T>::set(i, v);
                }
                if (!f->dependants.empty()) {
                    if (stack.size() >= k_max_propagation_depth)
                        throw_refusal(f->get_label(), " : Cannot set value, chain reaction too long!");
                    stack.push_back(Frame{f, std::move(v), f->get_label(), i, 0, nullptr, 0});
                    descended = true;
                    break;
                }
            }
            if (descended) continue;
            stack[top].current = nullptr;
        }
        Frame& frame = stack[top];
        if (frame.source == nullptr || frame.next_dependant >= frame.source->dependants.size()) {
            stack.pop_back();
            continue;
        }
        frame.current = find(frame.source->dependants[frame.next_dependant++]);
        frame.next_position = 0;
    }
}

template <class T>
void k_Reactor<T>::react(const T& value, const std::string& source_id, std::uint64_t source_pos) {
    std::vector<Frame> stack;
    stack.push_back(Frame{nullptr, value, source_id, source_pos, 0, this, 0});
    propagate(stack, false);
}

template <class T>
void k_Reactor<T>::notify_dependants(const T& value, const std::string& label,
                                     std::uint64_t pos) const {
    if (dependants.empty()) return;
    std::vector<Frame> stack;
    stack.push_back(Frame{this, value, label, pos, 0, nullptr, 0});
    propagate(stack, false);
}

// ---- reactions --------------------------------------------------------------

template <class T>
void k_Reactor<T>::setup_reaction(const k_Reaction& r) {
    const std::string label = this->get_label();
    if (!registered) throw_refusal(label, " : Cannot setup reaction, reaction disabled!");
    const std::uint64_t d = r.destination_position;
    if (this->not_zoomed()) {
        if (d != 0) throw_refusal(label, " : Cannot setup reaction, higher zoom needed but not zoomed!");
    } else if (d > g_num_zooms || d >= reacting.size()) {
        throw_refusal(label, " : Cannot setup reaction, destination zoom out of range!");
    }
    if (r.source_id.empty()) throw_refusal(label, " : Cannot setup reaction, no source name!");
    if (reacting[d]) throw_refusal(label, " : Cannot setup reaction, destination already reacting!");
    k_Reactor* source = find(r.source_id);
    if (source == nullptr) throw_refusal(label, " : Cannot setup reaction, source not found!");
    if (source->not_zoomed() && r.source_position != 0)
        throw_refusal(label, " : Cannot setup reaction, higher zoom needed but source not zoomed!");
    const T x = source->get(r.source_position);
    std::uint64_t depth = 0;
    if (!check_chain(k_Reaction(r), depth))
        throw_refusal(label, " : Cannot setup reaction, cyclic referencing!");
    // The value the destination takes at once, and what it passes on, must pass
    // their checks before anything is recorded.
    check_passing_on(transformed(x, r.factor, r.offset), d);

    source->add_dependant(label);
    reacting[d] = true;
    source_ids[d] = r.source_id;
    source_positions[d] = r.source_position;
    factors[d] = r.factor;
    offsets[d] = r.offset;
    react(x, r.source_id, r.source_position);
}

template <class T>
std::uint64_t k_Reactor<T>::depth_below(std::uint64_t pos, std::uint64_t budget) const {
    struct Node {
        const k_Reactor* reactor;
        std::uint64_t pos;
        std::uint64_t depth;
    };
    std::vector<Node> stack{{this, pos, 0}};
    std::uint64_t deepest = 0;
    while (!stack.empty()) {
        const Node n = stack.back();
        stack.pop_back();
        if (n.reactor->dependants.empty()) continue;
        const std::string label = n.reactor->get_label();
        for (const std::string& f : n.reactor->dependants) {
            const k_Reactor* follower = find(f);
            if (follower == nullptr) continue;
            for (std::uint64_t j = 0; j < follower->reacting.size(); ++j) {
                if (!follower->reacting[j] || follower->source_positions[j] != n.pos ||
                    follower->source_ids[j] != label)
                    continue;
                const std::uint64_t depth = n.depth + 1;
                if (depth > deepest) {
                    deepest = depth;
                    if (deepest > budget) return deepest;
                }
                stack.push_back({follower, j, depth});
            }
        }
    }
    return deepest;
}

template <class T>
bool k_Reactor<T>::check_chain(const k_Reaction& r, std::uint64_t& depth) const {
    constexpr std::uint64_t max_above = k_max_reaction_chain_links - 1;
    const std::string label = this->get_label();
    const std::uint64_t d = r.destination_position;
    const std::uint64_t start = depth;
    std::string s = r.source_id;
    std::uint64_t p = r.source_position;
    // Up from the new reaction's source to the head of its chain.
    for (;;) {
        if (s == label && p == d) return false;
        if (depth > max_above) throw_refusal(label, " : Cannot setup reaction, chain reaction too long!");
        ++depth;
        const k_Reactor* source = find(s);
        if (source == nullptr || p >= source->reacting.size() || !source->reacting[p]) break;
        const std::string next = source->source_ids[p];
        p = source->source_positions[p];
        s = next;
    }
    // Down from the new reaction's destination: the whole chain counts.
    const std::uint64_t above = depth - start - 1;
    const std::uint64_t budget = above <= max_above ? max_above - above : 0;
    if (depth_below(d, budget) > budget)
        throw_refusal(label, " : Cannot setup reaction, chain reaction too long!");
    return true;
}

template <class T>
void k_Reactor<T>::del_reaction(std::uint64_t q) {
    const std::string& label = this->label_view();
    if (q >= reacting.size()) throw_refusal(label, " : Cannot delete reaction, wrong zoom position!");
    if (!reacting[q]) throw_refusal(label, " : Cannot delete reaction, already not reacting!");
    bool other_on_same_source = false;
    for (std::uint64_t i = 0; i < reacting.size(); ++i)
        if (i != q && reacting[i] && source_ids[i] == source_ids[q]) {
            other_on_same_source = true;
            break;
        }
    if (!other_on_same_source)
        if (k_Reactor* source = find(source_ids[q])) source->remove_dependant(label);
    reacting[q] = false;
    source_ids[q].clear();
    source_positions[q] = 0;
    factors[q] = 1.0;
    offsets[q] = 0.0;
}

template <class T>
void k_Reactor<T>::del_reactions_from(const std::string& label) {
    for (std::uint64_t i = 0; i < reacting.size(); ++i)
        if (reacting[i] && source_ids[i] == label) del_reaction(i);
}

template <class T>
bool k_Reactor<T>::is_reacting(std::uint64_t pos) const {
    if (pos >= reacting.size())
        throw_refusal(this->get_label(), " : Cannot check reaction, wrong zoom position!");
    return registered && reacting[pos];
}

// ---- zoom operations ----------------------------------------------------------
//
// The reaction data hold one entry per value, registered or not. The structural
// operations leave the reactor unchanged when they fail, and they fail only when
// memory runs out: room is made first, then nothing below can fail.

template <class T>
void k_Reactor<T>::source_dezoomed(const std::string& source_id, std::uint64_t pos) {
    for (std::uint64_t i = 0; i < reacting.size(); ++i) {
        if (!reacting[i] || source_ids[i] != source_id) continue;
        if (source_positions[i] == pos)
            source_positions[i] = 0;
        else
            del_reaction(i);
    }
}

template <class T>
void k_Reactor<T>::sources_inserted(std::uint64_t pos) {
    const std::string& label = this->label_view();
    for (const std::string& f : dependants) {
        k_Reactor* follower = find(f);
        if (follower == nullptr) continue;
        for (std::uint64_t i = 0; i < follower->reacting.size(); ++i)
            if (follower->reacting[i] && follower->source_ids[i] == label &&
                follower->source_positions[i] >= pos)
                ++follower->source_positions[i];
    }
}

template <class T>
void k_Reactor<T>::sources_deleted(std::uint64_t pos) {
    const std::string& label = this->label_view();
    // A copy: a follower that loses its last reaction on this one leaves the list.
    const std::vector<std::string> followers = dependants;
    for (const std::string& f : followers) {
        k_Reactor* follower = find(f);
        if (follower == nullptr) continue;
        for (std::uint64_t i = 0; i < follower->reacting.size(); ++i) {
            if (!follower->reacting[i] || follower->source_ids[i] != label) continue;
            if (follower->source_positions[i] == pos)
                follower->del_reaction(i);  // the follower keeps its value
            else if (follower->source_positions[i] > pos)
                --follower->source_positions[i];
        }
    }
}

template <class T>
void k_Reactor<T>::ins_zoom(std::uint64_t pos) {
    const std::size_t before = this->value_count();
    reserve_position_data(before + 1);
    k_Zoom_P<T>::ins_zoom(pos);
    if (this->value_count() == before) return;
    // The new position follows nothing, also when the one it copies reacts.
    insert_position_data(pos);
    if (registered && !dependants.empty()) sources_inserted(pos);
}

template <class T>
void k_Reactor<T>::del_zoom(std::uint64_t q) {
    if (registered && !this->not_zoomed()) {
        if (q < reacting.size() && reacting[q]) del_reaction(q);
        if (!dependants.empty()) sources_deleted(q);
    }
    const std::size_t before = this->value_count();
    k_Zoom_P<T>::del_zoom(q);
    if (this->value_count() < before) erase_position_data(q);
}

template <class T>
void k_Reactor<T>::copy_zoom(std::uint64_t to, std::uint64_t from) {
    if (!registered) {
        k_Zoom_P<T>::copy_zoom(to, from);
        return;
    }
    if (to < reacting.size() && reacting[to]) return;
    const T x = this->get(from);
    this->set(to, x);
}

template <class T>
void k_Reactor<T>::copied_onto(std::uint64_t to) {
    if (registered && (!this->not_zoomed() || (to < reacting.size() && reacting[to]))) this->announce(to);
}

template <class T>
void k_Reactor<T>::zoom() {
    const bool was_single = this->not_zoomed();
    if (was_single) reserve_position_data(g_num_zooms + 1);
    k_Zoom_P<T>::zoom();
    // The former single entry, with its reaction, stays at position 0; the others
    // follow nothing.
    if (was_single && !this->not_zoomed())
        for (std::uint64_t k = 0; k < g_num_zooms; ++k) insert_position_data(1);
}

template <class T>
void k_Reactor<T>::dezoom(std::uint64_t pos) {
    const bool was_zoomed = !this->not_zoomed();
    k_Zoom_P<T>::dezoom(pos);
    if (!was_zoomed) return;
    if (registered) {
        const std::string& label = this->label_view();
        const std::vector<std::string> followers = dependants;
        for (const std::string& f : followers)
            if (k_Reactor* r = find(f)) r->source_dezoomed(label, pos);
        for (std::uint64_t i = 0; i < reacting.size(); ++i)
            if (i != pos && reacting[i]) del_reaction(i);
    }
    const std::uint64_t keep = std::min<std::uint64_t>(pos, reacting.size() - 1);
    for (std::uint64_t k = 0; k < keep; ++k) erase_position_data(0);
    while (reacting.size() > 1) erase_position_data(1);
}

template <class T>
std::string k_Reactor<T>::zoom_marker() const {
    std::string m = k_Zoom_P<T>::zoom_marker();
    if (reacts_at_some_position()) m[1] = 'r';
    return m;
}

template <class T>
void k_Reactor<T>::reset() {
    const bool was_registered = registered;
    unregister_id();
    this->dezoom(0);
    k_Zoom_P<T>::reset();
    if (was_registered) register_id();
}

// ---- listings -------------------------------------------------------------------

template <class T>
std::string k_Reactor<T>::listing() const {
    std::string text = k_Zoom_P<T>::listing();
    if (!reacts_at_some_position()) return text;
    return text + reaction_lines(this->get_label());
}

template <class T>
std::string k_Reactor<T>::all_reactions_listing() {
    std::vector<std::pair<std::string, std::string>> listings;
    for (const auto& [label, r] : reg())
        if (r != nullptr && r->reacts_anywhere()) listings.emplace_back(r->get_label(), r->listing());
    return reaction_blocks(std::move(listings));
}

template <class T>
void k_Reactor<T>::append_reacting_labels(std::vector<std::string>& labels) {
    for (const auto& [label, r] : reg())
        if (r != nullptr && r->reacts_anywhere()) labels.push_back(r->get_label());
}
