// k_Reactor for its number and flag types; the definitions are in
// core/reactor_impl.hpp.
#include "core/reactor_impl.hpp"

template class k_Reactor<bool>;
template class k_Reactor<double>;
template class k_Reactor<int>;
template class k_Reactor<unsigned long long>;
