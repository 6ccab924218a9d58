#pragma once
// The checks of a lens that no one could make, said after a design-mode run:
// a sequential trace through them is defined and its figures are honest, so
// nothing refuses them; the designer is told.
//
// At every zoom position, for each surface k before the image followed by a
// medium that is not a gas (a glass, a crystal, a liquid) up to the next
// surface, both active there:
//   - the centre thickness, THI of k counted along the light (its sign turned
//     after a mirror), is zero or negative:
//       "Warning: THI S 3 is -7.143 mm in N-SK16|SCHOTT (zoom 1): hold it with add_ineq"
//     (after a mirror, where the light travels towards -z, "is 2 mm, against
//     the light, in ...")
//   - otherwise the two faces cross inside their apertures: the thickness
//     along the axis direction at the smaller of their semi-apertures r,
//     THI + sag(k + 1, r) - sag(k, r) along the light, is negative:
//       "Warning: S 4 and S 5 cross in F2|SCHOTT (zoom 1): the edge thickness
//        at the semi-aperture 5.2 mm is -0.31 mm: hold THI S 4 with add_ineq"
// The sags are taken along y in each surface's own frame; a pair without an
// aperture, or whose sag is not defined there, is not checked for crossing.
// Numbers at the console's precision, labels in display form.
#include <string>
#include <vector>

namespace Analysis_Helpers {

std::vector<std::string> unbuildable_glass_warnings();

}  // namespace Analysis_Helpers
