#pragma once
// One layer of a thin-film coating: a homogeneous medium (GLS2) with a physical
// thickness in nanometres (THI). An item of a film stack: both parameters can be
// zoomed and can follow other parameters of their type; only the thickness can be
// an optimiser variable or carry a tolerance.
//
// The thickness is numbered parameter 0; the medium is held apart in `material`
// (member_param gives it to the base for GLS2). A new
// layer holds a private "AIR" glass of its own, kept current like every glass
// (see refresh_live_glasses), so that it works like a layer whose GLS2 was set to
// "AIR". A layer without a medium has no index (the optics' status null_index).
//
// No path stores a thickness the setter refuses (negative, NaN, infinite): the
// check sits in the thickness parameter itself, so reactions, variable writes and
// restores meet it too.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/denizen.hpp"
#include "core/reactor.hpp"
#include "materials/thin_film_optics.hpp"

class k_Material_Interface;

class k_FilmLayer : public k_Denizen {
public:
    using Medium = std::shared_ptr<const k_Material_Interface>;

    // Medium: a private built-in "AIR"; thickness 0.
    k_FilmLayer();
    // The given medium, stored without a test; thickness 0.
    explicit k_FilmLayer(std::shared_ptr<k_Material_Interface> medium);
    // Also sets THI at zoom position 0 (the caller tests the thickness first).
    k_FilmLayer(std::shared_ptr<k_Material_Interface> medium, double thickness);
    ~k_FilmLayer() override;

    void set_value(k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) override;
    k_Prm_Value get_value(k_Type_Params k, std::uint64_t z) override;
    std::string listing() override;
    k_Denizen_Memento get_memento() const override;
    std::string get_script() const override { return "FilmLayerTODO:"; }
    void on_system_change(k_Type_SystemData) override {}
    void setup_prm_map() override;
    void check_value_type(k_Type_Params k, const k_Prm_Value& v) override;

    // What the thin-film walk needs of this layer at system wavelength wl_index and
    // zoom position z: the medium's cached index (0 without a medium) and the
    // thickness. No allocation, no reference count touched.
    k_LayerOptics optics_at(std::uint64_t wl_index, std::uint64_t z) const;

    // Plain reads for the optics and the film library.
    double thickness_at(std::uint64_t z) const { return params[0].ref_at(z); }
    const Medium& medium_at(std::uint64_t z) const { return material.ref_at(z); }

    k_Reactor<Medium> material;

protected:
    // GLS2: the medium, by its name.
    std::unique_ptr<k_Member_Param> member_param(k_Type_Params k) override;

private:
    // GLS2 neither varies nor carries a tolerance ("GLS2: <label>: not a
    // variable!", "...: not a perturbable!").
    void check_use(k_Type_Params k, Use use, bool adds) const override;
    void install_callbacks();
    // "THI: <label>: thickness cannot be negative!" / "...: thickness must be a
    // finite number!".
    void check_thickness(double d) const;
    std::string display_label() const;
};
