#pragma once
// A model medium for the optics tests: a constant complex index and absorption,
// or, when a gradient is given, the linear profile n(p) = n0 + g . p of the
// medium frame (so the index a surface asks for at a point is known in closed
// form). Every wavelength and zoom position sees the same medium.
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "materials/material_interface.hpp"

class Model_Medium final : public k_Material_Interface {
public:
    Model_Medium(std::string name, std::complex<double> n, double absorption = 0.0,
                 k_Type_Matter state = k_Type_Matter::SOLID)
        : name_(std::move(name)), n_(n), absorption_(absorption), state_(state) {}
    // A gradient-index medium with the linear profile n0 + g . p.
    Model_Medium(std::string name, std::complex<double> n0, const Eigen::Vector3d& gradient)
        : name_(std::move(name)), n_(n0), gradient_(gradient), homogeneous_(false) {}

    static std::shared_ptr<const k_Material_Interface> make(std::string name, std::complex<double> n,
                                                            double absorption = 0.0,
                                                            k_Type_Matter state = k_Type_Matter::SOLID) {
        return std::make_shared<Model_Medium>(std::move(name), n, absorption, state);
    }
    static std::shared_ptr<const k_Material_Interface> make_grin(std::string name, std::complex<double> n0,
                                                                 const Eigen::Vector3d& gradient) {
        return std::make_shared<Model_Medium>(std::move(name), n0, gradient);
    }

    std::string get_name() const override { return name_; }
    k_Type_MaterialStatus update_cache() override { return k_Type_MaterialStatus::SUCCESS; }
    std::complex<double> get_index_gradient(std::uint64_t, std::uint64_t, Eigen::Vector3d& v) const override {
        const std::complex<double> n = n_ + gradient_.dot(v);
        v = gradient_;
        return n;
    }
    double get_grin_step(std::uint64_t) const override { return 0.1; }
    std::complex<double> get_index(std::uint64_t, std::uint64_t) const override { return n_; }
    std::complex<double> get_index_e(std::uint64_t, std::uint64_t) const override { return n_; }
    double get_absorption(std::uint64_t, std::uint64_t) const override { return absorption_; }
    double get_absorption_e(std::uint64_t, std::uint64_t) const override { return absorption_; }
    double get_omega(std::uint64_t) const override { return 0.0; }
    k_Type_Matter get_state() const override { return state_; }
    double get_density() const override { return 1.0; }
    double get_cost() const override { return 1.0; }
    bool is_homogeneous() const override { return homogeneous_; }
    k_Type_GRIN get_grin_type() const override {
        return homogeneous_ ? k_Type_GRIN::NONE : k_Type_GRIN::RADIAL;
    }
    std::vector<std::vector<std::complex<double>>> get_index_table(bool) const override { return {{n_}}; }

private:
    std::string name_;
    std::complex<double> n_;
    double absorption_ = 0.0;
    k_Type_Matter state_ = k_Type_Matter::SOLID;
    Eigen::Vector3d gradient_ = Eigen::Vector3d::Zero();
    bool homogeneous_ = true;
};
