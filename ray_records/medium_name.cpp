/*
 * Stores each distinct medium text once in a mutex-guarded set and hands out its address, so
 * handles compare as pointers.
 */
#include "ray_records/medium_name.hpp"

#include <mutex>
#include <ostream>
#include <set>

namespace {

// Never destroyed: rays held by static objects may outlive every other static.
struct Interned {
    std::mutex lock;
    std::set<std::string, std::less<>> texts;
};

Interned& interned() {
    static Interned* table = new Interned;
    return *table;
}

const std::string* intern(std::string_view text) {
    Interned& t = interned();
    const std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.texts.find(text);
    if (it == t.texts.end()) it = t.texts.emplace(text).first;
    // Set nodes stay put when others are added, so this address remains valid after the lock is
    // released.
    return &*it;
}

}  // namespace

k_Medium_Name::k_Medium_Name() {
    // Looked up once, so later default constructions skip the lock and the search.
    static const std::string* const air = intern("AIR");
    text_ = air;
}

k_Medium_Name::k_Medium_Name(std::string_view text) : text_(intern(text)) {}

std::ostream& operator<<(std::ostream& out, const k_Medium_Name& name) { return out << name.str(); }
