#pragma once
// A parameter that an item or a list keeps in a member of its own (a k_Zoom_P or a
// k_Reactor) rather than in its parameter vector, seen without its value type. The
// item and list bases run the labelling, zoom, reaction, registration and
// snapshot operations through it, so that a class with such members only says which member
// a keyword names (k_Denizen::member_param, k_DenizenManager::member_param).
//
// Three kinds of member:
//   reacting_member  a reactor that enters the reaction registry under its label
//                    and takes reactions;
//   unlinked_member  a reactor that is never registered (a mode that takes no
//                    reaction): its reaction data are read as they stand, a
//                    deletion of a reaction there changes nothing;
//   value_member     a value alone: it has no reaction, and setting one up or
//                    listing its reactions is refused with the owner's text.
//
// A snapshot writes the values in the form set_value takes them back: a member
// whose values are codes or handles is given the text of one value.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.hpp"
#include "core/prm_state.hpp"
#include "core/reaction.hpp"
#include "core/reactor.hpp"
#include "core/zoom_value.hpp"

class k_Member_Param {
public:
    virtual ~k_Member_Param() = default;

    virtual void set_label(const std::string& label) = 0;
    virtual void zoom() = 0;
    virtual void dezoom(std::uint64_t z) = 0;
    virtual bool not_zoomed() const = 0;

    virtual void setup_reaction(const k_Reaction& r) = 0;
    virtual void del_reaction(std::uint64_t z) = 0;
    virtual bool is_reacting(std::uint64_t z) const = 0;
    virtual bool has_dependants() const = 0;
    virtual std::vector<k_Reaction> get_reactions() const = 0;

    // Only a reacting member enters the registry and can find its label taken
    // by another reactor there.
    virtual void register_id() = 0;
    virtual void unregister_id() = 0;
    virtual bool label_taken(const std::string& label) const = 0;

    // Label and values; a reactor's reactions and its followers' reactions on it
    // (no variable or tolerance marks), a value's marks all off.
    virtual k_Prm_State state() const = 0;

protected:
    k_Member_Param() = default;
    k_Member_Param(const k_Member_Param&) = delete;
    k_Member_Param& operator=(const k_Member_Param&) = delete;
};

namespace member_param_detail {

enum class Kind { reacting, unlinked, value };

template <class T>
class Member final : public k_Member_Param {
public:
    using Text = std::function<std::string(const T&)>;

    Member(k_Zoom_P<T>& value, k_Reactor<T>* reactor, Kind kind, std::string no_reaction, Text text)
        : value(value), reactor(reactor), kind(kind), no_reaction(std::move(no_reaction)), text(std::move(text)) {}

    void set_label(const std::string& label) override { value.set_label(label); }
    void zoom() override { value.zoom(); }
    void dezoom(std::uint64_t z) override { value.dezoom(z); }
    bool not_zoomed() const override { return value.not_zoomed(); }

    void setup_reaction(const k_Reaction& r) override {
        if (reactor == nullptr) throw APPception(no_reaction);
        reactor->setup_reaction(r);
    }
    void del_reaction(std::uint64_t z) override {
        if (kind == Kind::reacting) reactor->del_reaction(z);
    }
    bool is_reacting(std::uint64_t z) const override { return reactor != nullptr && reactor->is_reacting(z); }
    bool has_dependants() const override { return reactor != nullptr && reactor->has_dependants(); }
    std::vector<k_Reaction> get_reactions() const override {
        if (reactor == nullptr) throw APPception(no_reaction);
        return reactor->get_reactions();
    }

    void register_id() override {
        if (kind == Kind::reacting) reactor->register_id();
    }
    void unregister_id() override {
        if (kind == Kind::reacting) reactor->unregister_id();
    }
    bool label_taken(const std::string& label) const override {
        if (kind != Kind::reacting) return false;
        const auto& registry = k_Reactor<T>::registry();
        const auto it = registry.find(label);
        return it != registry.end() && it->second != reactor;
    }

    k_Prm_State state() const override {
        if (text) {
            std::vector<std::string> texts;
            for (const T& v : value.get_values()) texts.push_back(text(v));
            return state_of(texts);
        }
        if constexpr (requires(k_Prm_State& p, const std::vector<T>& v) { p.add_values(v); })
            return state_of(value.get_values());
        else
            return state_of(std::vector<std::string>{});
    }

private:
    // The snapshot with these values: a value's is read only, a reactor's
    // carries its reactions and its followers'.
    template <class V> k_Prm_State state_of(const std::vector<V>& values) const {
        if (reactor == nullptr) return k_Prm_State::read_only(value.get_label(), values);
        k_Prm_State s;
        s.id = value.get_label();
        s.add_values(values);
        s.reactions = reactor->get_reactions();
        s.dependants = reactor->get_dependants();
        for (const std::string& d : s.dependants) s.dependant_reactions.push_back(reactions_on_source(s.id, d));
        return s;
    }

    k_Zoom_P<T>& value;
    k_Reactor<T>* reactor;
    Kind kind;
    std::string no_reaction;
    Text text;
};

}  // namespace member_param_detail

template <class T>
using k_Member_Text = std::function<std::string(const T&)>;

template <class T>
std::unique_ptr<k_Member_Param> reacting_member(k_Reactor<T>& r, k_Member_Text<T> text = {}) {
    using namespace member_param_detail;
    return std::make_unique<Member<T>>(r, &r, Kind::reacting, std::string(), std::move(text));
}

template <class T>
std::unique_ptr<k_Member_Param> unlinked_member(k_Reactor<T>& r, k_Member_Text<T> text = {}) {
    using namespace member_param_detail;
    return std::make_unique<Member<T>>(r, &r, Kind::unlinked, std::string(), std::move(text));
}

template <class T>
std::unique_ptr<k_Member_Param> value_member(k_Zoom_P<T>& v, std::string no_reaction, k_Member_Text<T> text = {}) {
    using namespace member_param_detail;
    return std::make_unique<Member<T>>(v, nullptr, Kind::value, std::move(no_reaction), std::move(text));
}
