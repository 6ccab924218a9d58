/*
 * Builds the per-zoom table that lets a trace cross simple refracting surfaces without asking
 * their materials. For each wanted position, build copies every active surface's data into an
 * entry, then is_plain decides whether its indices may be stored as bare real numbers. Entries,
 * offsets and indices grow together in one pass, so the header's accessors find them by arithmetic
 * alone.
 */
#include "rays/plain_path.hpp"

#include <cmath>
#include <typeinfo>

#include "base/near_zero.hpp"
#include "surfaces/sphere.hpp"
#include "system/wavelength_list.hpp"

namespace {

// A real index the bare interface takes in real arithmetic: positive, finite
// and far from the ends of the range of its square.
bool plain_index(std::complex<double> n) { return n.imag() == 0.0 && n.real() > 1e-70 && n.real() < 1e70; }

bool plain_medium(const k_Sphere& s, bool gls1, std::uint64_t z, std::uint64_t wavelengths) {
    if (s.medium_kind(gls1, z) != 0) return false;
    const k_SurfRay_Intrf::Material& m = s.material_at(gls1, z);
    if (!m || !m->is_homogeneous()) return false;
    // One failing wavelength rejects the medium, since a plain entry has to serve them all.
    for (std::uint64_t w = 0; w < wavelengths; ++w)
        if (!plain_index(m->get_index(w, z)) || m->get_absorption(w, z) != 0.0) return false;
    return true;
}

}  // namespace

bool k_Plain_Path::is_plain(const k_Sphere& s, std::uint64_t z, std::uint64_t wavelengths) {
    if (typeid(s) != typeid(k_Sphere)) return false;
    if (!k_SurfCoord_Intrf::is_identity(s.surface_rotation.ref_at(z))) return false;
    if (s.film.ref_at(z) || s.use_jones.value_at(z)) return false;
    const Eigen::Vector4d& apdz = s.apodization.ref_at(z);
    // Written as a negated test so that a NaN weight also makes the surface not plain.
    if (!(std::fabs(apdz[2]) <= k_zero && std::fabs(apdz[3]) <= k_zero)) return false;
    if (s.doe_type.value_at(z) != static_cast<unsigned long long>(k_Type_Diffractor::NONE)) return false;
    if (s.interaction.value_at(z) != static_cast<unsigned long long>(k_Type_Interaction::TRANSMIT)) return false;
    return plain_medium(s, true, z, wavelengths) && plain_medium(s, false, z, wavelengths);
}

void k_Plain_Path::build(const std::vector<std::vector<k_Sphere*>>& active, const std::vector<bool>* wanted) {
    waves = system_wavelengths().size();
    entries.clear();
    // The leading 0 lets size(z) be the difference of two neighbouring starts.
    zoom_start.assign(1, 0);
    indices.clear();
    inverses.clear();
    for (std::uint64_t z = 0; z < active.size(); ++z) {
        // Positions past the end of a shorter wanted list count as not wanted.
        if (wanted && !(z < wanted->size() && (*wanted)[z])) {
            // Repeating the current end gives this position size 0 and keeps later positions at
            // their own z.
            zoom_start.push_back(entries.size());
            continue;
        }
        for (const k_Sphere* s : active[z]) {
            k_Plain_Surface e;
            e.surface = s;
            e.position = s->surface_position.ref_at(z);
            e.curvature = s->curvature(z);
            e.radius = s->vertex_radius.value_at(z);
            e.plane = -k_zero < e.curvature && e.curvature < k_zero;
            e.enter_from_gls1 = s->enter_from_gls1.value_at(z);
            e.film_on_gls1 = s->film_on_gls1.value_at(z);
            e.id = s->surf_id;
            e.medium[0] = s->medium_handle(true, z);
            e.medium[1] = s->medium_handle(false, z);
            e.plain = is_plain(*s, z, waves);
            if (e.plain) {
                // With 3 wavelengths a second plain surface starts at 6, and its GLS2 index at w =
                // 1 lies at 6 + 2 + 1 = 9. An entry that is not plain keeps offset 0, so check
                // plain before calling index.
                e.index_offset = static_cast<std::uint32_t>(indices.size());
                for (std::uint64_t w = 0; w < waves; ++w)
                    for (const bool gls1 : {true, false}) {
                        const double n = s->material_at(gls1, z)->get_index(w, z).real();
                        indices.push_back(n);
                        inverses.push_back(1.0 / n);
                    }
            }
            entries.push_back(e);
        }
        zoom_start.push_back(entries.size());
    }
}
