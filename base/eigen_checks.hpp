#pragma once
// Forced into every translation unit by the build, ahead of any inclusion of
// Eigen: Eigen's assertions stay active in every build and throw E_ception with
// the failed condition's text instead of aborting.
#ifdef __cplusplus
#include "base/exceptions.hpp"
#define eigen_assert(x)                 \
    do {                                \
        if (!static_cast<bool>(x))      \
            throw ::E_ception(#x);      \
    } while (false)
#endif
