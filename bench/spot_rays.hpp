#pragma once
// The spot data of the built system's first three fields at its first three
// wavelengths on a square grid: the rays the spots hold, summed.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "analysis/spot_data.hpp"

inline std::uint64_t spot_rays_3x3(std::uint64_t grid) {
    std::uint64_t rays = 0;
    for (std::uint64_t f = 0; f < 3; ++f)
        for (std::uint64_t w = 0; w < 3; ++w) {
            k_Spot_Request request;
            request.field = f;
            request.wl = w;
            request.grid = grid;
            const k_Spot_Data data = spot_data(request);
            benchmark::DoNotOptimize(data.spots.data());
            rays += data.figures.rays;
        }
    return rays;
}
