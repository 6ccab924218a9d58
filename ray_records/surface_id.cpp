/*
 * Formats a surface identifier as text, with its position counted from 1.
 */
#include "ray_records/surface_id.hpp"

std::string surface_id_text(const k_Surf_ID& id) {
    return std::string(id.is_sequential() ? "_S" : "_N") + std::to_string(id.list_index + 1) + "_";
}
