// The process-wide model is built before main, in the order of its parts list
// (commands/system_parts.hpp), so that every part of it outlives the exit
// clean-up that main registers (objects built later would be destroyed before
// that clean-up runs).
#include "commands/system_parts.hpp"

namespace {

bool build_process_objects() {
    for (const System_Parts::Part& p : System_Parts::parts()) p.build();
    return true;
}

[[maybe_unused]] const bool g_process_objects_built = build_process_objects();

}  // namespace

// Referenced by the application object so that this file is always linked.
bool process_objects_built() { return g_process_objects_built; }
