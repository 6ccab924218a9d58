#include "materials/wave_view.hpp"

// Stand-in until the system wavelength list is available: one wavelength of
// 0.5 um at 20 degrees, 1 atm, 0 %.
k_WaveView system_wave_view() {
    static k_Zoom_P<double>* wl = new k_Zoom_P<double>(0.5);
    static k_Zoom_P<double>* tem = new k_Zoom_P<double>(20.0);
    static k_Zoom_P<double>* pre = new k_Zoom_P<double>(1.0);
    static k_Zoom_P<double>* rh = new k_Zoom_P<double>(0.0);
    k_WaveView v;
    v.wl.push_back(wl);
    v.tem = tem;
    v.pre = pre;
    v.rh = rh;
    return v;
}
