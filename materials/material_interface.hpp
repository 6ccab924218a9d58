#pragma once
// What every other part of the system asks of an optical medium. Surfaces, film
// layers and the glasses in use hold media as shared pointers to this interface.
//
// The index queries (get_index, get_absorption, get_omega ...) read a cache that
// update_cache fills on the main thread; they never evaluate a model, may be called
// concurrently by the ray-tracing workers, and answer an out-of-range wavelength
// index or zoom position with the null value (index (0, 0), absorption 0, omega 0).
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "core/keyword_tables.hpp"

class k_Material_Interface {
public:
    virtual ~k_Material_Interface() = default;

    virtual std::string get_name() const = 0;
    // Refreshes the index cache for the system wavelengths and environment: SUCCESS,
    // or the status of the last model evaluation that failed.
    virtual k_Type_MaterialStatus update_cache() = 0;
    // The index at a point: v holds the point in the medium frame on entry and the
    // index gradient there on return.
    virtual std::complex<double> get_index_gradient(std::uint64_t w, std::uint64_t z,
                                                    Eigen::Vector3d& v) const = 0;
    // Step length of the ray integration through a gradient-index medium.
    virtual double get_grin_step(std::uint64_t z) const = 0;
    // Complex index n + ik at system wavelength w and zoom position z.
    virtual std::complex<double> get_index(std::uint64_t w, std::uint64_t z) const = 0;
    // The extraordinary index of a uniaxial medium.
    virtual std::complex<double> get_index_e(std::uint64_t w, std::uint64_t z) const = 0;
    // Natural-log change of the field amplitude per centimetre (0 clear, < 0 absorbing).
    virtual double get_absorption(std::uint64_t w, std::uint64_t z) const = 0;
    virtual double get_absorption_e(std::uint64_t w, std::uint64_t z) const = 0;
    // The thermal strain function at the system temperature.
    virtual double get_omega(std::uint64_t z) const = 0;
    virtual k_Type_Matter get_state() const = 0;
    virtual double get_density() const = 0;  // g/cm^3
    virtual double get_cost() const = 0;
    virtual bool is_homogeneous() const = 0;
    virtual k_Type_GRIN get_grin_type() const = 0;
    // Per wavelength the cached indices (one per zoom position, or one).
    virtual std::vector<std::vector<std::complex<double>>> get_index_table(bool ordinary) const = 0;
    virtual std::string get_info() const { return " ---Glass Info:"; }
    // Why the cached index at system wavelength w and zoom position z is none,
    // in words ("3 µm is outside N-BK7|SCHOTT's range 0.3–2.5 µm"); empty when
    // the medium has an index there.
    virtual std::string index_fault(std::uint64_t, std::uint64_t) const { return {}; }
};
