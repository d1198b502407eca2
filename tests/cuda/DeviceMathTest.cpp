// Device maths whose rounding kernels rely on.

#include <cmath>

#include "CudaTestSupport.h"

namespace {

TEST(DeviceMath, FusedMultiplyAddRoundsOnce) {
    const float a = 1.0f + std::ldexp(1.0f, -12);  // a * a = 1 + 2^-11 + 2^-24, not representable
    const float c = -(1.0f + std::ldexp(1.0f, -11));
    // With one rounding, the exact a*a + c is 2^-24. Rounding a*a first would tie to even at 1 +
    // 2^-11 and give 0.
    EXPECT_EQ(__fmaf_rn(a, a, c), std::ldexp(1.0f, -24));
    EXPECT_EQ(fmaf(a, a, c), std::ldexp(1.0f, -24));
}

TEST(DeviceMath, IntrinsicsFollowTheirRoundingModes) {
    const struct {
        float in;
        int rn, rz, rd, ru;
    } cases[] = {{2.5f, 2, 2, 2, 3}, {3.5f, 4, 3, 3, 4}, {-2.5f, -2, -2, -3, -2}, {-0.2f, 0, 0, -1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(__float2int_rn(c.in), c.rn) << c.in;
        EXPECT_EQ(__float2int_rz(c.in), c.rz) << c.in;
        EXPECT_EQ(__float2int_rd(c.in), c.rd) << c.in;
        EXPECT_EQ(__float2int_ru(c.in), c.ru) << c.in;
    }
    EXPECT_EQ(__fdiv_rn(1.0f, 3.0f), 1.0f / 3.0f);
    // NaN saturates to 0.
    EXPECT_EQ(__saturatef(NAN), 0.0f);
    EXPECT_EQ(__saturatef(1.5f), 1.0f);
    EXPECT_EQ(__saturatef(-0.5f), 0.0f);
    EXPECT_EQ(__int_as_float(__float_as_int(-1.25f)), -1.25f);
    EXPECT_EQ(min(3, -4), -4);
    EXPECT_EQ(max(2u, 7u), 7u);
    // max returns the operand that is not NaN.
    EXPECT_EQ(max(0.5f, NAN), 0.5f);
}

}  // namespace
