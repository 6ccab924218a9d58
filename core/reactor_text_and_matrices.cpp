// k_Reactor for text and the Eigen matrices; the definitions are in
// core/reactor_impl.hpp.
#include "core/reactor_impl.hpp"

template class k_Reactor<std::string>;
template class k_Reactor<Eigen::Matrix2cd>;
template class k_Reactor<Eigen::Vector4d>;
