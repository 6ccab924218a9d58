#pragma once
// What a surface shape knows about itself at the point where a ray meets it and
// hands to the interface operations (refract, reflect): the unit normal there
// and the local grating of its diffractive term, if any. All in the surface
// frame.
//
// A plain value, built on the stack per ray: `k_DOE_Term{normal}` is the term of
// a surface without a diffractive term.
#include <Eigen/Core>

struct k_DOE_Term {
    // Unit surface normal at the point.
    Eigen::Vector3d normal = Eigen::Vector3d::UnitZ();
    // Unit direction, tangent to the surface, along which the local grating
    // frequency acts; (0, 1, 0) without a grating.
    Eigen::Vector3d grating_direction = Eigen::Vector3d::UnitY();
    // Grating lines per millimetre along grating_direction; 0 without a grating.
    double frequency = 0.0;
    // Diffraction order m; 0 means the grating is not used.
    double order = 0.0;
    // Phase of the diffractive term at the point, in grating periods, already
    // multiplied by the order.
    double phase = 0.0;
};
