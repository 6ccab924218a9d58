// The surface memento and the mementos of its three modes.
#include "base/exceptions.hpp"
#include "core/denizen_escort.hpp"
#include "core/denizen_manager.hpp"
#include "core/observer.hpp"
#include "core/prm_state.hpp"
#include "core/restore_scope.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/surface.hpp"

namespace {

using P = k_Type_Params;

// The values and zoom state of a derived value that no parameter write gives
// back exactly: the grating of a surface without a linear grating is (0, 0, 0)
// until its DOE is first written, (0, 1, 0) afterwards.
template <class T>
struct Derived_Copy {
    std::vector<T> values;
    bool single = true;

    explicit Derived_Copy(const k_Zoom_P<T>& v) : values(v.get_values()), single(v.not_zoomed()) {}
    // Only into the zoom state it was taken in.
    void put_back(k_Zoom_P<T>& v) const {
        if (values.size() != (single ? 1 : g_num_zooms + 1)) return;
        if (single && !v.not_zoomed()) v.dezoom(0);
        if (!single) v.zoom();
        for (std::uint64_t z = 0; z < values.size(); ++z) v.set(z, values[z]);
    }
};

// The codes a mode governs at the mode value given.
std::vector<P> governed_codes(P code, unsigned long long mode) {
    std::vector<P> codes;
    if (code == P::REPOS) {
        if (mode != static_cast<unsigned long long>(k_Type_CoordMode::NONE))
            codes.assign(k_Surface::repos_prms.begin(), k_Surface::repos_prms.end());
    } else if (code == P::DOE) {
        if (mode == static_cast<unsigned long long>(k_Type_Diffractor::LINEAR))
            codes.assign(k_Surface::doe_prms.begin(), k_Surface::doe_prms.begin() + 5);
        else if (mode == static_cast<unsigned long long>(k_Type_Diffractor::ZERNIKE))
            codes.assign(k_Surface::doe_prms.begin(), k_Surface::doe_prms.end());
    } else if (code == P::APE) {
        if (mode != static_cast<unsigned long long>(k_Type_Aperture::AUTO))
            codes.assign(k_Surface::ape_prms.begin() + 1, k_Surface::ape_prms.end());
    } else {
        throw APPception("Invalid parameter type for the surface!");
    }
    return codes;
}

}  // namespace

k_Denizen_Memento k_Surface::get_memento() const {
    const k_Denizen_Memento base = k_Denizen::get_memento();
    const std::vector<P> codes = get_state_params();
    std::vector<k_Prm_State> states;
    states.reserve(codes.size());
    for (const P code : codes) states.push_back(get_prm_state(code));
    const std::uint64_t count = N;
    const Derived_Copy<Eigen::Vector3d> direction(grating_dir);
    const Derived_Copy<double> frequency(grating_freq);
    return [count, codes, states, base, direction, frequency](
               std::shared_ptr<k_Denizens_Interface>& target,
               bool reactions) -> std::shared_ptr<k_Denizens_Interface> {
        if (!target) return std::make_shared<k_Surface>(count);
        // The checks between parameters (the linear grating, coating against
        // Jones matrix) would refuse states a valid saved one passes through.
        k_RestoreScope restoring;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const P code = codes[i];
            if (!target->has_prm(code)) continue;
            const k_Prm_State& s = states[i];
            if (reactions) {
                s.restore_reactions(k_DenizenEscort(s.id));
                continue;
            }
            if (s.values.size() > 1)
                target->zoom_param(code);
            else if (!target->is_single_valued(code))
                target->dezoom_param(code, 0);
            for (std::uint64_t k = 0; k < s.values.size(); ++k) target->set_value(code, k, s.values[k]);
        }
        base(target, reactions);
        if (auto* surface = dynamic_cast<k_Surface*>(target.get()); surface != nullptr && !reactions) {
            direction.put_back(surface->grating_dir);
            frequency.put_back(surface->grating_freq);
        }
        restoring.finish();
        return target;
    };
}

std::function<void()> k_Surface::get_mode_prm_memento(k_Type_Params code) const {
    unsigned long long mode = 0;
    if (code == P::REPOS)
        mode = repos_mode.value_at(0);
    else if (code == P::DOE)
        mode = doe_type.value_at(0);
    else if (code == P::APE)
        mode = ape_mode.value_at(0);
    else
        throw APPception("Invalid parameter type for the surface!");
    // A shape that withdraws the mode (the terse surfaces' DOE) keeps it as it
    // is: there is nothing to put back.
    if (!has_prm(code)) return [] {};
    const std::string keyword = mode_keyword(mode, code);
    std::vector<k_Prm_State> states;
    for (const P c : governed_codes(code, mode)) states.push_back(get_prm_state(c));
    const std::string item = label;
    return [item, code, keyword, states]() {
        const k_DenizenEscort address(item);
        k_DenizenManager& list = *address.get_manager();
        const std::uint64_t p = address.get_position();
        k_NoticeHold hold;
        k_AnnounceOnce announce(list.get_observer());
        {
            k_RestoreScope restoring;
            list.set_value(p, code, 0, k_Prm_Value(keyword));
            // Values (with zoom state, variables and tolerances) of every
            // parameter, then the reactions of every parameter.
            restore_prm_states(states);
            restoring.finish();
        }
        announce.finish();
        hold.deliver();
    };
}
