/*
 * Numbers the kinds of system data; 10 is left unassigned.
 */
#pragma once
#include <cstdint>
enum k_Type_SystemData : std::int32_t { SYSTEM_ZOOM = 0, WAVELENGTH = 1, GLASS_HOUSE = 2, NONE = 3, NONSEQ_SURF_DATA = 4, SEQ_SURF_DATA = 5, FIELD = 6, SYSTEM_SETTINGS = 7, USER_RAYS = 8, REF_RAYS = 9, MULTIPLE = 11 };
