#pragma once
// The address of a list, an item, a film layer or one of their parameters, parsed
// once from an ID string ("RDY S 3", "TEM", "THI AR L 2", "S 'front'").
//
// The position is kept exactly as written: 1-based in users' ID strings, 0-based
// in internal labels; 101 stands for the list itself. The escort holds no
// reference into a list: the list is looked up again at every get_manager().
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/keyword_tables.hpp"
#include "core/params.hpp"

class k_DenizenManager;

// Position that stands for the list itself (no list holds more than 100 items).
inline constexpr std::uint64_t k_list_position = 101;

// How the escort finds a list by its kind. Each list's own subsystem installs its
// accessor when it is built; the film-layer accessor is given the film name.
using k_ManagerAccessor = std::function<k_DenizenManager*(const std::string& sub_item)>;
void set_manager_accessor(k_Type_Denizens kind, k_ManagerAccessor accessor);
// Removes the accessor of a kind (tests, exit clean-up).
void clear_manager_accessor(k_Type_Denizens kind);
// The accessor installed for a kind (empty when none), so that a test can put
// back what it replaced.
k_ManagerAccessor get_manager_accessor(k_Type_Denizens kind);

class k_DenizenEscort {
public:
    // Splits and qualifies the ID string; throws APPception for every string that
    // does not qualify. A constructed escort is always qualified.
    explicit k_DenizenEscort(const std::string& id);
    k_DenizenEscort(const k_DenizenEscort&) = default;
    k_DenizenEscort& operator=(const k_DenizenEscort&) = default;
    ~k_DenizenEscort() = default;

    // The list named by the item identifier (for L, the film sub_item, asked for
    // afresh at each call). Throws "<id> : Invalid item identifier!" for an
    // identifier outside the table, and "<id> : List not available!" when the
    // list's subsystem has installed no accessor.
    k_DenizenManager* get_manager() const;

    // Redirects the address to another parameter (RDY to CUY, for instance).
    void set_prm(k_Type_Params k) { prm = k; }

    // The internal label of the addressed parameter or item, position less one:
    // "RDY S 3" gives "RDY S 2", "THI AR L 2" gives "THI AR L 1".
    std::string id_string() const;

    const std::string& get_id_text() const { return id_text; }
    const std::string& get_sub_item() const { return sub_item; }
    const std::string& get_item_id() const { return item_id; }
    std::uint64_t get_position() const { return position; }
    k_Type_Params get_prm() const { return prm; }
    const std::vector<std::string>& get_tokens() const { return tokens; }
    // The kind of list the identifier names.
    k_Type_Denizens get_kind() const;

private:
    void split_id();
    void id_string_qualify();
    bool read_item_id(std::size_t index);
    bool read_position(std::size_t index);
    [[noreturn]] void reject(const char* message) const;

    std::string id_text;
    std::string sub_item;
    std::string item_id;
    std::uint64_t position = 0;
    k_Type_Params prm = k_Type_Params::NIL;
    std::vector<std::string> tokens;
};

// A token in upper case read as a parameter keyword; NIL when it names none.
k_Type_Params to_param_keyword(const std::string& token);
