/*
 * Turns a blank-separated ID string into an address and finds the list that address names.
 * Construction splits the string into tokens and then reads them by their number, filling in the
 * item identifier, film name, position and parameter, or throwing. The lists come from one
 * process-wide table of accessors, one slot per kind, which has to be filled before get_manager
 * can succeed. A quoted position needs that table while the string is still being parsed, so the
 * identifier and the film name are set before the position is read.
 */
#include "core/denizen_escort.hpp"

#include <array>
#include <sstream>
#include <stdexcept>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/denizen_manager.hpp"

namespace {
constexpr std::size_t k_num_lists = 7;  // W F S N L D G

// Never destroyed: lists are looked up until the last static has gone.
std::array<k_ManagerAccessor, k_num_lists>& accessors() {
    // Built on first use, so an accessor can be installed from a static initialiser in another
    // source file, whatever the order of initialisation.
    static auto* table = new std::array<k_ManagerAccessor, k_num_lists>();
    return *table;
}

// The enumerator's value is the slot, so the kinds with a list must keep the values 0 to 6. The
// sign is tested before the cast, which would turn a negative value into a huge index.
std::size_t list_index(k_Type_Denizens kind) {
    const auto i = static_cast<std::int32_t>(kind);
    if (i < 0 || static_cast<std::size_t>(i) >= k_num_lists)
        throw APPception(keyword_of(kind) + " : Invalid item identifier!");
    return static_cast<std::size_t>(i);
}

const std::string& film_layer_id() {
    static const std::string id = keyword_of(k_Type_Denizens::L);
    return id;
}
}  // namespace

void set_manager_accessor(k_Type_Denizens kind, k_ManagerAccessor accessor) {
    accessors()[list_index(kind)] = std::move(accessor);
}

void clear_manager_accessor(k_Type_Denizens kind) { accessors()[list_index(kind)] = nullptr; }

// Returns a copy, which stays usable after the slot is overwritten or cleared.
k_ManagerAccessor get_manager_accessor(k_Type_Denizens kind) { return accessors()[list_index(kind)]; }

k_Type_Params to_param_keyword(const std::string& token) { return param_from_keyword(token); }

k_DenizenEscort::k_DenizenEscort(const std::string& id) : id_text(id) {
    split_id();
    id_string_qualify();
}

void k_DenizenEscort::split_id() {
    std::istringstream in(id_text);
    std::string piece;
    // Repeated blanks give empty pieces, which are dropped: "RDY  S  3" still has three tokens.
    // Later code relies on no token being empty when it calls front().
    while (std::getline(in, piece, ' '))
        if (!piece.empty()) tokens.push_back(piece);
    if (tokens.empty()) throw APPception("Empty ID string!");
}

void k_DenizenEscort::reject(const char* message) const { throw APPception(id_text + message); }

// Writes item_id only on success, so a caller can try one token and then another. The upper-case
// form is stored because get_kind looks it up in the same table again.
bool k_DenizenEscort::read_item_id(std::size_t index) {
    const std::string upper = to_upper(tokens[index]);
    const auto& names = keyword_table<k_Type_Denizens>().names();
    if (upper.empty() || names.find(upper) == names.end()) return false;
    item_id = upper;
    return true;
}

bool k_DenizenEscort::read_position(std::size_t index) {
    const std::string& token = tokens[index];
    // A whole decimal integer, every character of it: "2.5", "2x" and "2e0"
    // are no position, and a negative one names no item.
    const bool negative = token.front() == '-';
    const std::size_t first = negative || token.front() == '+' ? 1 : 0;
    if (first < token.size() && token.find_first_not_of("0123456789", first) == std::string::npos) {
        const std::size_t nonzero = token.find_first_not_of('0', first);
        // Zero in any spelling passes, because internal labels are 0-based and "S 0" is their
        // first item.
        if (nonzero == std::string::npos) {
            position = 0;
            return true;
        }
        if (negative) reject(" : Position invalid!");
        if (token.size() - nonzero > 9) return false;  // beyond every list: no position
        // Leading zeros are skipped and at most nine digits are left, so stoull cannot overflow:
        // "007" gives 7.
        position = std::stoull(token.substr(nonzero));
        return true;
    }
    if (token.front() == '\'' && token.back() == '\'') {
        const std::string comment = token.size() < 2 ? std::string() : token.substr(1, token.size() - 2);
        // The search returns a 0-based index, so one is added to match a position written by a
        // user: the first item gives 1. An unknown or empty name throws from the search.
        position = get_manager()->position_of_label(comment) + 1;
        return true;
    }
    return false;
}

void k_DenizenEscort::id_string_qualify() {
    using P = k_Type_Params;
    switch (tokens.size()) {
    case 1: {
        prm = to_param_keyword(tokens[0]);
        // These parameters belong to a list, not to an item, so the keyword alone decides the
        // identifier: "TEM" addresses list W. Any other parameter needs an item and is refused.
        if (prm == P::FTYP) {
            item_id = "F";
        } else if (prm == P::PUPIL || prm == P::P_VAL || prm == P::POL_PLANE ||
                   prm == P::POL_STATE || prm == P::USE_XZ || prm == P::FOCAL_MODE) {
            item_id = "D";
        } else if (prm == P::TEM || prm == P::PRE || prm == P::RH) {
            item_id = "W";
        } else if (prm != P::NIL) {
            reject(": Unqualified parameter!");
        } else {
            if (!read_item_id(0)) reject(": Unqualified item!");
            if (item_id == film_layer_id()) reject(": Unqualified thin film layer identifier!");
            prm = P::NIL;
        }
        position = k_list_position;
        return;
    }
    case 2:
        // Two tokens are an item with its position ("S 3") or a film with the layer identifier
        // ("AR L"). The first reading is tried first, so a leading item identifier settles the
        // form.
        if (read_item_id(0)) {
            if (item_id == film_layer_id()) reject(": Unqualified thin film layer identifier!");
            if (!read_position(1)) reject(": Unqualified item position!");
            prm = P::NIL;
            return;
        }
        if (!read_item_id(1)) reject(": Could not find item identifier!");
        if (item_id != film_layer_id()) reject(": Misplaced item identifier!");
        position = k_list_position;
        sub_item = tokens[0];
        prm = P::NIL;
        return;
    case 3:
        if (!read_item_id(1)) reject(": Could not find item identifier!");
        // The middle token decides what the first one means: a film name in "AR L 2", a parameter
        // in "RDY S 3".
        if (item_id == film_layer_id()) {
            sub_item = tokens[0];
            if (!read_position(2)) reject(": Unqualified item position!");
            prm = P::NIL;
            return;
        }
        if (!read_position(2)) reject(": Unqualified item position!");
        prm = to_param_keyword(tokens[0]);
        if (prm == P::NIL) reject(": Unqualified parameter!");
        return;
    case 4:
        prm = to_param_keyword(tokens[0]);
        if (prm == P::NIL) reject(": Unqualified parameter!");
        sub_item = tokens[1];
        if (!read_item_id(2)) reject(": Unqualified item identifier!");
        if (!read_position(3)) reject(": Unqualified item position!");
        return;
    default:
        throw APPception("Invalid ID string!");
    }
}

k_Type_Denizens k_DenizenEscort::get_kind() const {
    const auto& names = keyword_table<k_Type_Denizens>().names();
    const auto it = item_id.empty() ? names.end() : names.find(item_id);
    if (it == names.end() || it->second == k_Type_Denizens::UNDEFINED)
        throw APPception(item_id + " : Invalid item identifier!");
    return it->second;
}

k_DenizenManager* k_DenizenEscort::get_manager() const {
    const k_Type_Denizens kind = get_kind();
    const k_ManagerAccessor& accessor = accessors()[list_index(kind)];
    if (!accessor) throw APPception(item_id + " : List not available!");
    k_DenizenManager* manager = accessor(sub_item);
    // An accessor may be installed and still find no list, which is reported like a missing
    // accessor.
    if (manager == nullptr) throw APPception(item_id + " : List not available!");
    return manager;
}

std::string k_DenizenEscort::id_string() const {
    std::string s;
    if (prm != k_Type_Params::NIL) s += keyword_table<k_Type_Params>().get_name(prm) + " ";
    if (!sub_item.empty()) s += sub_item + " ";
    // One is subtracted from the list position too, so "TEM" gives "TEM W 100". Position 0 would
    // wrap to 2^64 - 1.
    s += item_id + " " + std::to_string(position - 1);
    return s;
}
