// The SN76489's three fixed noise rates, shared by the noise tools and the SN mapping pass.
#pragma once

#include <cstdint>

// The fixed rate nearest to a noise period, a tie going to the smaller:
// 24 or less gives 16, 25 to 48 gives 32, 49 or more gives 64.
constexpr int32_t noise_rate_snap(int32_t period)
{
    if (period <= 24)
        return 16;
    if (period <= 48)
        return 32;
    return 64;
}
