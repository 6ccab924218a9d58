#pragma once
// The number of workers of every parallel operation: ray tracing, reference-ray
// iterations, Fourier transforms and large matrix products.
#include <cstdint>

// 0 means the hardware concurrency (the processors this process may run on).
// Counts are capped at 8 times the hardware concurrency before they reach any
// thread pool.
void set_worker_threads(std::uint64_t count);
std::uint64_t get_worker_threads();
std::uint64_t hardware_concurrency();
