#pragma once
// A thin-film coating: an ordered list of at most 100 film layers, layer 1 being
// the one the light meets first when it comes from the front. Its layers are items
// like any other list's; a change inside a stack of the film library is
// announced as a change of the materials (GLASS_HOUSE).
//
// `layers` mirrors the items as plain typed pointers, for the per-ray optics.
// calc_amplitudes runs on the ray-tracing threads: it only reads the stack, its
// layers, their media's index caches and the wavelength list, allocates nothing
// and touches no reference count.
#include <cstdint>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "core/denizen_manager.hpp"
#include "materials/film_layer.hpp"
#include "materials/thin_film_optics.hpp"

class k_FilmStack : public k_DenizenManager {
public:
    static constexpr std::uint64_t max_layers = 100;

    k_FilmStack();
    ~k_FilmStack() override;

    // An empty item becomes a default layer; anything but a film layer is refused
    // with "k_FilmStack::ins_denizen: Denizen is not a film layer!".
    void ins_denizen(std::uint64_t pos, Item item) override;
    void del_denizen(std::uint64_t pos) override;
    void reset() override;
    // Zooming or dezooming a layer's parameter through the stack keeps
    // `thickness` in step.
    void zoom_param(std::uint64_t pos, k_Type_Params k) override;
    void dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z) override;

    // Takes the layers out of the reaction registries and gives up their labels,
    // keeping them in the stack: the film library lets go of a stack that
    // something else still holds this way.
    void release_labels();

    // The thin-film optics of the stack (a bare interface when it is empty). The
    // walk over the layers is the one the model has; calc_rt's transmittance is
    // the power that leaves the stack (none past a thick layer).
    int walk_layers(k_LayerQuery& l, double wl, k_CharMatrix& m) const;
    int calc_amplitudes(k_FilmQuery& q, k_AmplitudeView out) const;
    int calc_rt(k_FilmQuery& q, const double& angle_deg, std::vector<double>& row) const;

    std::vector<k_FilmLayer*> layers;
    // The total physical thickness of the layers in millimetres (the sum of their
    // THI, nanometres, times 1e-6), one value or one per zoom position as the
    // layers' THI are. Kept current through every change the stack sees: a
    // layer's value set (directly, by a reaction or a restore), a layer inserted,
    // deleted or the stack reset, a layer's parameter zoomed or dezoomed through
    // the stack; the system zoom operations move it with the layers' values.
    // Read per ray in place (ref_at), without allocation.
    k_Zoom_P<double> thickness{0.0};

protected:
    // A layer's change brings `thickness` up to date; the stack itself announces
    // nothing (a library film's change reaches the materials' observer).
    void param_changed(std::uint64_t pos, k_Type_Params k) override;
    bool announces(k_Type_Params k) const override;

private:
    void update_thickness();
};

// The stack's label (a library film's name), nothing for an empty handle.
std::ostream& operator<<(std::ostream& out, const std::shared_ptr<k_FilmStack>& stack);

