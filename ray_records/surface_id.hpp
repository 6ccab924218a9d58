#pragma once
// The identifier of one surface of the system: which surface list, and the
// 0-based position in it.
#include <cstdint>
#include <string>

struct k_Surf_ID {
    // 0: the sequential surface list; any other value: the non-sequential list.
    // Two identifiers with different non-zero kinds are different identifiers,
    // although both name the non-sequential list.
    std::int32_t kind = 0;
    std::uint64_t list_index = 0;

    bool operator==(const k_Surf_ID&) const = default;

    bool is_sequential() const { return kind == 0; }
};

// "_S3_" for kind 0 and list index 2, "_N3_" for any other kind.
std::string surface_id_text(const k_Surf_ID& id);
