#pragma once
// The base of the surfaces that keep of a surface only its frame, media and
// aperture (k_Ideal): it withdraws the coating FLM, SBS, TFD, the Jones matrix
// USE_JM and JM, the interaction RFR, the diffractive term DOE, the curvature
// CUY and APDZ. Addressing one of them fails like a parameter the surface does
// not have; the values stay where k_Surface put them (no film, TRANSMIT, DOE
// NONE, CUY 0, ...), so a terse surface is always the flat, uncoated,
// transmitting plane z = 0 of its frame.
//
// Reading the withdrawn values: through the members, as for every surface
// (curvature(z), interaction, film, film_on_gls1, film_deviation, use_jones,
// jones, doe_type / doe_mode(), apodization), never by keyword.
//
// The eight values other than DOE have no change notice and stay out of the
// reaction registry; DOE keeps both, as on every surface (it never reacts).
#include <array>
#include <cstdint>

#include "surfaces/sphere.hpp"

class k_Terse_Base : public k_Sphere {
public:
    // The codes withdrawn, in order.
    static constexpr std::array<k_Type_Params, 9> excluded_codes = {
        k_Type_Params::FLM, k_Type_Params::SBS, k_Type_Params::TFD, k_Type_Params::USE_JM, k_Type_Params::JM,
        k_Type_Params::RFR, k_Type_Params::DOE, k_Type_Params::CUY, k_Type_Params::APDZ};

    // Never built alone: N is the subclass's (84 for k_Ideal).
    explicit k_Terse_Base(std::uint64_t N);

    // The sphere's table without the nine codes.
    void setup_prm_map() override;
    // The surface's callbacks, with those of the eight values cut again.
    void setup_prm_infomers() override;
    // The surface's registration without the eight values.
    void register_reactors() override;

    static bool is_excluded(k_Type_Params code);

private:
    void cut_notices();
};
