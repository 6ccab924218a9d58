#include "core/reactor.hpp"

#include <algorithm>
#include <iomanip>
#include <type_traits>
#include <utility>

#include <Eigen/Dense>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/display_label.hpp"
#include "core/observer.hpp"

namespace {

// Nesting of the passing on beyond which the reactions can only have been made
// cyclic (a chain never holds more than k_max_reaction_chain_links links); the
// passing on then stops with an error instead of running for ever.
constexpr std::size_t k_max_propagation_depth = 1024;

template <class T>
T transformed(const T& x, double factor, double offset) {
    if constexpr (std::is_same_v<T, double>) {
        const double product = x * factor;
        return product + offset;
    } else if constexpr (std::is_same_v<T, bool>) {
        return factor < 1.0 ? !x : x;  // a factor that is not a number copies
    } else {
        return x;
    }
}

[[noreturn]] void refuse(const std::string& label, const char* text) {
    throw APPception(to_display_label(label) + text);
}

std::string clipped_display(const std::string& label) {
    return k_oStringStrm::clip_string(to_display_label(label), 13, true);
}

}  // namespace

// ---- the reaction data --------------------------------------------------------

k_Reaction_Data::k_Reaction_Data() = default;

void k_Reaction_Data::add_dependant(const std::string& label) {
    if (std::find(dependants.begin(), dependants.end(), label) == dependants.end())
        dependants.push_back(label);
}

void k_Reaction_Data::remove_dependant(const std::string& label) {
    auto it = std::find(dependants.begin(), dependants.end(), label);
    if (it != dependants.end()) dependants.erase(it);
}

void k_Reaction_Data::rename_source(const std::string& old_label, const std::string& new_label) {
    for (std::string& s : source_ids)
        if (s == old_label) s = new_label;
}

void k_Reaction_Data::rename_dependant(const std::string& old_label, const std::string& new_label) {
    for (std::string& d : dependants)
        if (d == old_label) d = new_label;
}

bool k_Reaction_Data::reacts_at_some_position() const {
    return std::find(reacting.begin(), reacting.end(), true) != reacting.end();
}

bool k_Reaction_Data::reacts_anywhere() const { return registered && reacts_at_some_position(); }

std::vector<k_Reaction> k_Reaction_Data::get_reactions() const {
    std::vector<k_Reaction> out(reacting.size());
    for (std::uint64_t i = 0; i < reacting.size(); ++i)
        if (reacting[i]) out[i] = {source_ids[i], source_positions[i], i, factors[i], offsets[i]};
    return out;
}

void k_Reaction_Data::reserve_position_data(std::size_t count) {
    reacting.reserve(count);
    source_ids.reserve(count);
    source_positions.reserve(count);
    factors.reserve(count);
    offsets.reserve(count);
}

void k_Reaction_Data::insert_position_data(std::uint64_t pos) {
    const auto at = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(pos, reacting.size()));
    reacting.insert(reacting.begin() + at, false);
    source_ids.insert(source_ids.begin() + at, std::string());
    source_positions.insert(source_positions.begin() + at, 0);
    factors.insert(factors.begin() + at, 1.0);
    offsets.insert(offsets.begin() + at, 0.0);
}

void k_Reaction_Data::erase_position_data(std::uint64_t pos) {
    if (pos >= reacting.size()) return;
    const auto at = static_cast<std::ptrdiff_t>(pos);
    reacting.erase(reacting.begin() + at);
    source_ids.erase(source_ids.begin() + at);
    source_positions.erase(source_positions.begin() + at);
    factors.erase(factors.begin() + at);
    offsets.erase(offsets.begin() + at);
}

void k_Reaction_Data::clear_reaction_data() noexcept {
    registered = false;
    dependants.clear();
    reacting.clear();
    source_ids.clear();
    source_positions.clear();
    factors.clear();
    offsets.clear();
}

std::string k_Reaction_Data::reaction_lines(const std::string& label) const {
    k_oStringStrm s;
    const std::string shown = clipped_display(label);
    for (std::uint64_t j = 0; j < reacting.size(); ++j) {
        if (!reacting[j]) continue;
        s << '\n' << std::setw(13) << shown << ": " << std::setw(4)
          << ("z " + std::to_string(j + 1)) << " <--- " << std::setw(4)
          << ("z " + std::to_string(source_positions[j] + 1)) << ' ' << std::setw(13)
          << clipped_display(source_ids[j]) << ' ' << '[' << factors[j] << ", " << offsets[j]
          << ']';
    }
    return s.str();
}

std::string k_Reaction_Data::reaction_blocks(std::vector<std::pair<std::string, std::string>> listings) {
    if (listings.empty()) return std::string();
    std::stable_sort(listings.begin(), listings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    k_oStringStrm s;
    for (auto& [label, text] : listings) {
        const std::size_t first_nl = text.find('\n');
        if (first_nl != std::string::npos) text.erase(0, first_nl + 1);
        const std::size_t last_bracket = text.rfind(']');
        if (last_bracket == std::string::npos)
            text.clear();
        else
            text.erase(last_bracket + 1);
        s << text << '\n';
    }
    std::string out = s.str();
    out.pop_back();
    return out;
}

// ---- the reactor ----------------------------------------------------------------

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
    if (pos >= reacting.size()) refuse(this->label_view(), " : Cannot set value, wrong zoom position!");
    if (reacting[pos]) refuse(this->label_view(), " : Cannot set value, parameter is reacting!");
    check_passing_on(value, pos);
}

template <class T>
void k_Reactor<T>::check_passing_on(const T& value, std::uint64_t pos) const {
    if (value_check) value_check(value);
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
                T v = transformed<T>(stack[top].value, f->factors[i], f->offsets[i]);
                if (dry) {
                    if (f->value_check) f->value_check(v);
                } else {
                    f->k_Zoom_P<T>::set(i, v);
                }
                if (!f->dependants.empty()) {
                    if (stack.size() >= k_max_propagation_depth)
                        refuse(f->get_label(), " : Cannot set value, chain reaction too long!");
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
    if (!registered) refuse(label, " : Cannot setup reaction, reaction disabled!");
    const std::uint64_t d = r.destination_position;
    if (this->not_zoomed()) {
        if (d != 0) refuse(label, " : Cannot setup reaction, higher zoom needed but not zoomed!");
    } else if (d > g_num_zooms || d >= reacting.size()) {
        refuse(label, " : Cannot setup reaction, destination zoom out of range!");
    }
    if (r.source_id.empty()) refuse(label, " : Cannot setup reaction, no source name!");
    if (reacting[d]) refuse(label, " : Cannot setup reaction, destination already reacting!");
    k_Reactor* source = find(r.source_id);
    if (source == nullptr) refuse(label, " : Cannot setup reaction, source not found!");
    if (source->not_zoomed() && r.source_position != 0)
        refuse(label, " : Cannot setup reaction, higher zoom needed but source not zoomed!");
    const T x = source->get(r.source_position);
    std::uint64_t depth = 0;
    if (!check_chain(k_Reaction(r), depth))
        refuse(label, " : Cannot setup reaction, cyclic referencing!");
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
        if (depth > max_above) refuse(label, " : Cannot setup reaction, chain reaction too long!");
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
        refuse(label, " : Cannot setup reaction, chain reaction too long!");
    return true;
}

template <class T>
void k_Reactor<T>::del_reaction(std::uint64_t q) {
    const std::string& label = this->label_view();
    if (q >= reacting.size()) refuse(label, " : Cannot delete reaction, wrong zoom position!");
    if (!reacting[q]) refuse(label, " : Cannot delete reaction, already not reacting!");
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
        refuse(this->get_label(), " : Cannot check reaction, wrong zoom position!");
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

std::vector<std::string> reacting_labels() {
    std::vector<std::string> labels;
    k_Reactor<std::string>::append_reacting_labels(labels);
    k_Reactor<double>::append_reacting_labels(labels);
    k_Reactor<bool>::append_reacting_labels(labels);
    k_Reactor<int>::append_reacting_labels(labels);
    k_Reactor<unsigned long long>::append_reacting_labels(labels);
    k_Reactor<std::shared_ptr<k_Material_Interface>>::append_reacting_labels(labels);
    k_Reactor<std::shared_ptr<const k_Material_Interface>>::append_reacting_labels(labels);
    k_Reactor<std::shared_ptr<k_FilmStack>>::append_reacting_labels(labels);
    k_Reactor<std::shared_ptr<const k_FilmStack>>::append_reacting_labels(labels);
    k_Reactor<Eigen::Matrix2cd>::append_reacting_labels(labels);
    k_Reactor<Eigen::Vector4d>::append_reacting_labels(labels);
    return labels;
}

std::string reactions_listing() {
    const std::string blocks[] = {
        k_Reactor<std::string>::all_reactions_listing(),
        k_Reactor<double>::all_reactions_listing(),
        k_Reactor<bool>::all_reactions_listing(),
        k_Reactor<int>::all_reactions_listing(),
        k_Reactor<unsigned long long>::all_reactions_listing(),
        k_Reactor<std::shared_ptr<k_Material_Interface>>::all_reactions_listing(),
        k_Reactor<std::shared_ptr<const k_Material_Interface>>::all_reactions_listing(),
        k_Reactor<std::shared_ptr<k_FilmStack>>::all_reactions_listing(),
        k_Reactor<std::shared_ptr<const k_FilmStack>>::all_reactions_listing(),
        k_Reactor<Eigen::Matrix2cd>::all_reactions_listing(),
        k_Reactor<Eigen::Vector4d>::all_reactions_listing(),
    };
    std::string text;
    for (const std::string& b : blocks)
        if (!b.empty()) text += b + "\n\n";
    if (text.empty()) return "There are no reactions!";
    text.resize(text.size() - 2);
    return text;
}

template class k_Reactor<Eigen::Matrix2cd>;
template class k_Reactor<Eigen::Vector4d>;
template class k_Reactor<std::string>;
template class k_Reactor<std::shared_ptr<k_FilmStack>>;
template class k_Reactor<std::shared_ptr<k_Material_Interface>>;
template class k_Reactor<std::shared_ptr<const k_FilmStack>>;
template class k_Reactor<std::shared_ptr<const k_Material_Interface>>;
template class k_Reactor<bool>;
template class k_Reactor<double>;
template class k_Reactor<int>;
template class k_Reactor<unsigned long long>;
