#pragma once
// k_EnumNames<E, V>: a two-way table between the values of an enumeration and
// their keywords. V is the keyword type: a text for every table but one, which
// pairs the optimiser's algorithms with NLopt's own algorithm codes.
//
// Lookups compare keywords exactly (case-sensitive, no trimming; the empty text
// is a keyword like any other). A miss in either direction throws
// std::out_of_range with the text "map::at", as std::map::at does.
//
// Each enumeration has one program-wide table, reached through
// keyword_table<E>() (or keyword_table<E, V>() for a non-text keyword type).
// The header that defines the enumeration declares its specialisation; the
// table is built on first use and never destroyed, so static objects may read
// it at any time, and it is read-only afterwards, so any thread may read it.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

template <typename E, typename V = std::string>
class k_EnumNames {
    static_assert(std::is_enum_v<E>, "k_EnumNames needs an enumeration");
    static_assert(sizeof(std::underlying_type_t<E>) == 4 && std::is_signed_v<std::underlying_type_t<E>>,
                  "keyword-table enumerations are stored as 32-bit signed integers");

public:
    using value_type = E;
    using keyword_type = V;

    // Copies the pairs into value_to_name and builds name_to_value from them in
    // ascending value order, so where two values share a keyword the larger
    // value is the one the keyword finds.
    explicit k_EnumNames(const std::map<E, V>& pairs) : value_to_name(pairs) {
        for (const auto& [value, name] : value_to_name) name_to_value[name] = value;
    }

    // The keyword of a value; std::out_of_range "map::at" when it has none.
    V get_name(const E& value) const { return value_to_name.at(value); }

    // The value of a keyword, by exact comparison; std::out_of_range "map::at"
    // when the text is no keyword of this table.
    E get_value(const V& name) const { return name_to_value.at(name); }

    bool has_value(const E& value) const { return value_to_name.count(value) != 0; }
    bool has_name(const V& name) const { return name_to_value.count(name) != 0; }

    // Inserts the pair only when neither half is present yet; otherwise
    // changes nothing.
    void add(const E& value, const V& name) {
        if (value_to_name.count(value) != 0 || name_to_value.count(name) != 0) return;
        value_to_name.emplace(value, name);
        name_to_value.emplace(name, value);
    }

    // Drops a value and its keyword; nothing happens for an absent value.
    void remove(const E& value) {
        const auto it = value_to_name.find(value);
        if (it == value_to_name.end()) return;
        const auto named = name_to_value.find(it->second);
        if (named != name_to_value.end() && named->second == value) name_to_value.erase(named);
        value_to_name.erase(it);
    }

    const std::map<E, V>& values() const { return value_to_name; }
    const std::map<V, E>& names() const { return name_to_value; }

private:
    std::map<E, V> value_to_name;  // ascending by value
    std::map<V, E> name_to_value;  // ascending by keyword
};

// The program-wide table of an enumeration. Only explicit specialisations
// exist; each is declared beside its enumeration and defined in that
// enumeration's source file.
template <typename E, typename V = std::string>
const k_EnumNames<E, V>& keyword_table();

// Builds a program-wide table from its literal pairs, which must be in strictly
// ascending value order. The table is heap-allocated and never freed: it must
// stay readable by static objects until the process ends.
template <typename E, typename V = std::string>
const k_EnumNames<E, V>& build_keyword_table(std::initializer_list<std::pair<E, V>> pairs) {
    std::map<E, V> by_value;
    for (const auto& [value, name] : pairs) {
        if (!by_value.empty() && !(by_value.rbegin()->first < value))
            throw std::logic_error("build_keyword_table: Values out of order or repeated!");
        by_value.emplace(value, name);
    }
    return *new k_EnumNames<E, V>(by_value);
}

// Shorthands for the text tables: the keyword of a value and the value of a
// keyword (exact comparison). Both throw std::out_of_range "map::at" on a miss.
template <typename E>
std::string keyword_of(E value) {
    return keyword_table<E>().get_name(value);
}

template <typename E>
E value_of(const std::string& keyword) {
    return keyword_table<E>().get_value(keyword);
}

// The stored integer of an enumeration value.
template <typename E>
constexpr std::int32_t enum_int(E value) {
    return static_cast<std::int32_t>(value);
}
