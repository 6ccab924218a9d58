#pragma once
// What a glass's index cache reads of the system wavelengths: the wavelength of
// every item (micrometres) and the temperature, pressure and relative humidity, each
// a zoomable value. The view points into the list; it is built on the main thread
// for one refresh and not kept.
#include <vector>

#include "core/zoom_value.hpp"

struct k_WaveView {
    std::vector<const k_Zoom_P<double>*> wl;
    const k_Zoom_P<double>* tem = nullptr;
    const k_Zoom_P<double>* pre = nullptr;
    const k_Zoom_P<double>* rh = nullptr;
};

// The view of the process-wide system wavelength list.
k_WaveView system_wave_view();
