#pragma once
// Reference ids: how a global reference of a surface is named to users and
// read back by the reference commands. An id is "NIL" (no reference) or the
// keyword of the referenced surface's list, a blank and its 0-based position
// ("S 0" is the first sequential surface); listings show the number one-based
// through to_display_label. Both check the position with the list's messages.
#include <cstdint>
#include <string>

class k_Surf_List;

// The surface whose frame the surface at pos takes its global position from.
std::string get_glb_ref_id(const k_Surf_List& list, std::uint64_t pos);
// The surface to whose frame the GLS1 (gls1 set) or GLS2 medium of the surface
// at pos is tied; for a sequential GLS1 the value of the first zoom position.
std::string get_gls_ref_id(const k_Surf_List& list, std::uint64_t pos, bool gls1);
