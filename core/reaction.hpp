#pragma once
// One reaction: the zoom position `destination_position` of a parameter follows the
// zoom position `source_position` of the parameter registered under `source_id`
// (its internal label), through a factor and an offset.
#include <cstdint>
#include <string>

struct k_Reaction {
    std::string source_id;
    std::uint64_t source_position = 0;
    std::uint64_t destination_position = 0;
    double factor = 1.0;
    double offset = 0.0;

    bool operator==(const k_Reaction&) const = default;
};
