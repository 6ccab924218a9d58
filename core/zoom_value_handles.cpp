// k_Zoom_P for text and the handles of materials and film stacks; the definitions are in
// core/zoom_value_impl.hpp.
#include "core/zoom_value_impl.hpp"

template class k_Zoom_P<std::string>;
template class k_Zoom_P<std::shared_ptr<const k_FilmStack>>;
template class k_Zoom_P<std::shared_ptr<const k_Material_Interface>>;
template class k_Zoom_P<std::shared_ptr<k_FilmStack>>;
template class k_Zoom_P<std::shared_ptr<k_Material_Interface>>;
