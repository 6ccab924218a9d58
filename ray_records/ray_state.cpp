/*
 * Moves a ray state onto its frame's z = 0 plane and prints states.
 */
#include "ray_records/ray_state.hpp"

#include <ostream>

#include "base/near_zero.hpp"

double k_Ray_State::propagate_to_z0() {
    const double z = pos.z();
    const double dz = dir.z();
    // Avoids dividing by a near-zero dz. With z = -2 and dz = 0.5, t is 4 and z becomes 0.
    const double t = near_zero(dz) ? 0.0 : -z / dz;
    pos.x() += t * dir.x();
    pos.y() += t * dir.y();
    pos.z() = z + t * dz;
    return pos.z();
}

std::ostream& operator<<(std::ostream& out, const k_Ray_State& s) {
    out << (s.sur.is_sequential() ? "S " : "N ") << s.sur.list_index + 1;
    out << " D: " << s.dir.transpose() << " P: " << s.pos.transpose() << "\n";
    out << "E: \n" << s.E;
    return out;
}
