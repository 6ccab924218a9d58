#pragma once
// The surface factory: a new default surface of a surface type, not yet in a
// list. The surface commands insert what it makes; a surface list's change of
// type (k_Surf_List::change_surf_typ) puts it in place of another surface.
#include <memory>

#include "core/denizens_interface.hpp"
#include "core/keyword_tables.hpp"

// A k_Sphere or a class derived from it, of the type's class and parameter
// count. APPception "Surface type not supported yet!" for the base types
// QV___ITR and QV___TERSE and for a value beyond the table.
std::shared_ptr<k_Denizens_Interface> make_surface(k_Type_SurfType type);

// Whether the type is a port of the non-sequential region (NSIN or NSOUT): a
// sequential surface whose hits inside its aperture enter or leave the region.
bool is_port(k_Type_SurfType type);
