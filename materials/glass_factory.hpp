#pragma once
// Turns the two glass records into a finished glass, and knows the three classes of
// glass names: 0 a built-in medium ("AIR", "VACUUM", "WATER", exactly), 1 a plain
// user-glass name, 2 a catalogue-qualified name (glass name, separator, catalogue).
#include <memory>
#include <string>

#include "materials/glass.hpp"
#include "materials/glass_params.hpp"

class k_GlassFactory {
public:
    explicit k_GlassFactory(std::string separator = "|") : separator(std::move(separator)) {}

    // A k_Glass, k_GRIN_MaxEye or k_GRIN_Radial; never an empty pointer. A group
    // that does not fit its kind gives no model, which the glass constructor then
    // refuses; model and glass refusals pass through. A gradient-index kind that is
    // not NONE, MAX_EYE or RADIAL: "Could not construct glass: Invalid grin type!".
    std::shared_ptr<k_Glass> make_glass_from_params(const k_Params_GlassInformation& info,
                                                    const k_Params_GlassFactory& params) const;
    int classify_glass_name(const std::string& name) const;
    // Appends the separator (unless a one-character separator already ends the
    // name) and the catalogue name; an empty catalogue leaves the name unchanged.
    void qualify_glass_name(std::string& name, const std::string& catalog) const;
    // The upper-cased part after the last separator of a qualified name, else "".
    std::string catalog_glass_part(const std::string& name) const;

    const std::string& get_separator() const { return separator; }

private:
    std::unique_ptr<k_CTE_Interface> make_cte_model(std::int32_t kind, const k_GlassTable& data) const;
    std::unique_ptr<k_Transmitance_Interface> make_absorber_model(std::int32_t kind,
                                                                  const k_GlassTable& data) const;
    std::unique_ptr<k_IndexEnvAdj_Interface> make_index_env_model(std::int32_t kind,
                                                                  const k_GlassTable& data) const;
    std::unique_ptr<k_Dispersor_Interface> make_dispersor_model(
        std::int32_t kind, const k_GlassTable& data, std::unique_ptr<k_IndexEnvAdj_Interface>&& env) const;

    std::string separator;
};
