#pragma once
// The pieces of a ray's curved path through a gradient-index medium that live on
// the tracing workers' stacks: the acceleration n grad n that the ray equation
// steps with, and the short list of path states one call of trace_grin returns.
//
// The ray equation is taken as d2r/dt2 = n grad n with T = dr/dt = n times the
// unit direction; ds = n dt, so a step h in t advances the ray by about n h in
// length and n^2 h in optical path. Over a step the optical path is the
// integral of n^2 dt, taken by the trapezoid rule with its end correction
// (h/2 (f0 + f1) + h^2/12 (f0' - f1'), f = n^2, f' = 2 n grad n . T), which is
// of the stepper's fourth order and needs only what both ends of the step
// evaluate anyway; the length (for absorption) is the same rule on n.
#include <array>
#include <cstddef>
#include <cstdint>

#include <Eigen/Core>

#include "materials/material_interface.hpp"
#include "ray_records/ray_state.hpp"

// n grad n of a medium at one wavelength and zoom position, for ODE::k_RKN3: on
// entry the view holds a point of the medium frame, on return n grad n there.
// Fails (non-zero, the gradient left in the view) where the index has real part
// exactly 0. Holds the medium by plain pointer: the caller keeps it alive.
struct k_Grin_Acceleration {
    const k_Material_Interface* material = nullptr;
    std::uint64_t wl = 0;
    std::uint64_t zoom = 0;

    int operator()(Eigen::Ref<Eigen::Vector3d> v) const {
        Eigen::Vector3d p = v;
        const double n = material->get_index_gradient(wl, zoom, p).real();
        v = p;
        if (n == 0.0) return 1;
        v *= n;
        return 0;
    }
};

// A ray's walk through the gradient-index medium of one side of a surface, in
// that medium's frame: the position, T = n times the unit direction, and the
// index n and its gradient at the position (each step reads them at both of its
// ends, for the optical path).
struct k_Grin_Walk {
    const k_Material_Interface* medium = nullptr;
    const Eigen::Matrix3d* to_medium = nullptr;  // the frame: global to medium
    const Eigen::Vector3d* origin = nullptr;
    bool gls1 = false;
    double k = 0.0;  // absorption
    Eigen::Vector3d p = Eigen::Vector3d::Zero();
    Eigen::Vector3d T = Eigen::Vector3d::Zero();
    Eigen::Vector3d grad = Eigen::Vector3d::Zero();
    double n = 0.0;
};

// The path states of one call of trace_grin, in order, at most `capacity`: a
// fixed-size list, so that a ray's path is followed without touching the heap.
class k_Grin_Path {
public:
    static constexpr std::size_t capacity = 10;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const k_Param_RayTrace& operator[](std::size_t i) const { return states_[i]; }
    const k_Param_RayTrace& front() const { return states_[0]; }
    const k_Param_RayTrace& back() const { return states_[count_ - 1]; }
    const k_Param_RayTrace* begin() const { return states_.data(); }
    const k_Param_RayTrace* end() const { return states_.data() + count_; }

    // Appends a copy and returns it in place; a full list keeps its states and
    // returns its last.
    const k_Param_RayTrace& push_back(const k_Param_RayTrace& state) {
        if (count_ == capacity) return states_[capacity - 1];
        states_[count_] = state;
        return states_[count_++];
    }

private:
    std::array<k_Param_RayTrace, capacity> states_;
    std::size_t count_ = 0;
};
