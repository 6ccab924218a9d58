#pragma once
// Work on n rays (or records) cut into fixed blocks of k_rays_per_block that the
// parallel runner hands to the workers: job(begin, end) per block. The blocks do
// not depend on the worker count, so neither does anything a block computes;
// each block must write only its own entries. Runs on the calling thread with
// one worker.
#include <algorithm>
#include <cstdint>

#include "rays/parallel_runner.hpp"

namespace Analysis_Helpers {

inline constexpr std::uint64_t k_rays_per_block = 32;

template <class Job>
void run_ray_blocks(std::uint64_t n, const Job& job) {
    const std::uint64_t blocks = (n + k_rays_per_block - 1) / k_rays_per_block;
    Task_Helpers::run_in_parallel(blocks, [&job, n](std::uint64_t b) {
        job(b * k_rays_per_block, std::min(n, (b + 1) * k_rays_per_block));
    });
}

}  // namespace Analysis_Helpers
