// k_Reactor for the handles of materials and film stacks; the definitions are in
// core/reactor_impl.hpp.
#include "core/reactor_impl.hpp"

template class k_Reactor<std::shared_ptr<k_FilmStack>>;
template class k_Reactor<std::shared_ptr<k_Material_Interface>>;
template class k_Reactor<std::shared_ptr<const k_FilmStack>>;
template class k_Reactor<std::shared_ptr<const k_Material_Interface>>;
