// k_Zoom_P for the Eigen matrices; the definitions are in
// core/zoom_value_impl.hpp.
#include "core/zoom_value_impl.hpp"

template class k_Zoom_P<Eigen::Matrix2cd>;
template class k_Zoom_P<Eigen::Vector3d>;
template class k_Zoom_P<Eigen::Matrix3d>;
template class k_Zoom_P<Eigen::Vector4d>;
