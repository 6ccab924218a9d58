/*
 * Collects pointers into the system wavelength list, copying no values, so the list must outlive
 * the view.
 */
#include "materials/wave_view.hpp"

#include "system/wavelength_list.hpp"

k_WaveView system_wave_view() {
    const k_DenWaves& list = system_wavelengths();
    k_WaveView v;
    v.wl.reserve(list.denlambdas.size());
    for (const k_Denlambda* item : list.denlambdas) v.wl.push_back(&item->wl);
    v.tem = &list.tem;
    v.pre = &list.pre;
    v.rh = &list.rh;
    return v;
}
