#pragma once
// A plain record of default system wavelengths: 1 to 25 wavelength/weight pairs
// and the environment (temperature, pressure, relative humidity), each value held
// once or per zoom position, with checked setters. It has no observer and no
// change callbacks, and nothing else in the system reads it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/zoom_value.hpp"

struct k_Wavelength_Entry {
    k_Wavelength_Entry(double wavelength, double weight) : wl(wavelength), wt(weight) {}
    // Labels "W <index>" and "W_WT <index>" (0-based).
    void set_index(std::uint64_t index);

    k_Zoom_P<double> wl;
    k_Zoom_P<double> wt;
};

class k_Wavelengths {
public:
    static constexpr std::uint64_t k_max_entries = 25;

    // One entry (0.5, 1.0); 20 degrees, 1 atmosphere, 0 % humidity.
    k_Wavelengths();
    ~k_Wavelengths();
    k_Wavelengths(const k_Wavelengths&) = delete;
    k_Wavelengths& operator=(const k_Wavelengths&) = delete;

    // Values are checked before indices; NaN and infinities are refused.
    void set_wl(std::uint64_t index, std::uint64_t zoom, double value);
    double get_wl(std::uint64_t index, std::uint64_t zoom) const;
    void set_wt(std::uint64_t index, std::uint64_t zoom, double value);
    double get_wt(std::uint64_t index, std::uint64_t zoom) const;
    // Wavelength and weight of an entry are zoomed and dezoomed together.
    void zoom(std::uint64_t index);
    void dezoom(std::uint64_t index, std::uint64_t keep);
    bool is_single_valued(std::uint64_t index) const;
    void set_temperature(std::uint64_t zoom, double value);
    void set_pressure(std::uint64_t zoom, double value);
    void set_humidity(std::uint64_t zoom, double value);
    // A new entry (weight 1) before the one at position.
    void ins_wavelength(std::uint64_t position, double value);
    void del_wavelength(std::uint64_t index);
    // Back to the constructed state; works on a full record too.
    void reset();
    std::string listing() const;
    // Restores the whole record as it is now: every entry in order with its zoom
    // state, and the environment. All or nothing: a memento whose zoom positions
    // the system no longer has changes nothing and throws.
    std::function<void()> get_memento() const;

    std::uint64_t size() const { return entries.size(); }

    std::vector<std::unique_ptr<k_Wavelength_Entry>> entries;
    k_Zoom_P<double> sys_t{20.0};
    k_Zoom_P<double> sys_p{1.0};
    k_Zoom_P<double> sys_rh{0.0};

private:
    k_Wavelength_Entry& entry(std::uint64_t index);
    const k_Wavelength_Entry& entry(std::uint64_t index) const;
};

// The default wavelength record, constructed on first use.
k_Wavelengths& default_wavelengths();
#define g_default_wavelengths (default_wavelengths())
