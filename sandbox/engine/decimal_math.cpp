// Exact arithmetic on decimal, numeric and money text.
#include "sandbox/engine/decimal_math.h"

#include <array>
#include <cstdint>

namespace tessaly::sandbox {

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// An unsigned 256-bit magnitude: wide enough for the product of two 38-digit values.
struct Wide {
    std::array<u64, 4> limb{}; // least significant first

    static Wide of(u128 v)
    {
        Wide w;
        w.limb[0] = u64(v);
        w.limb[1] = u64(v >> 64);
        return w;
    }

    bool isZero() const { return !(limb[0] | limb[1] | limb[2] | limb[3]); }

    // false when the value no longer fits in 256 bits
    bool mulSmall(u64 m)
    {
        // Multiplies limb by limb from the least significant one. The high 64 bits of each 128-bit
        // partial product carry into the next limb. A carry left over after the top limb means the
        // value passed 2^256, and the limbs then hold only the low 256 bits.
        u128 carry = 0;
        for (u64& l : limb) {
            const u128 t = u128(l) * m + carry;
            l = u64(t);
            carry = t >> 64;
        }
        return carry == 0;
    }

    u64 divSmall(u64 d)
    {
        // Long division from the most significant limb down. Each step divides the remainder so
        // far, shifted up 64 bits and joined with the limb. The last remainder is returned:
        // dividing 123 by 10 leaves 12 and returns 3, the digit that rescale drops.
        u128 rem = 0;
        for (int i = 3; i >= 0; --i) {
            const u128 cur = (rem << 64) | limb[size_t(i)];
            limb[size_t(i)] = u64(cur / d);
            rem = cur % d;
        }
        return u64(rem);
    }

    void addSmall(u64 v)
    {
        // Adds v to the lowest limb and stops at the first limb that does not wrap. A limb that
        // wraps comes out smaller than before, and a carry of 1 then moves to the next limb.
        for (u64& l : limb) {
            const u64 before = l;
            l += v;
            if (l >= before)
                return;
            v = 1;
        }
    }

    bool add(const Wide& o)
    {
        u64 carry = 0;
        for (size_t i = 0; i < 4; ++i) {
            const u128 t = u128(limb[i]) + o.limb[i] + carry;
            limb[i] = u64(t);
            carry = u64(t >> 64);
        }
        return carry == 0;
    }

    void sub(const Wide& o) // requires *this >= o
    {
        u64 borrow = 0;
        for (size_t i = 0; i < 4; ++i) {
            // A subtraction that goes below zero wraps the 128-bit temporary and sets its high
            // half. That becomes the borrow of 1 for the next limb.
            const u128 t = u128(limb[i]) - o.limb[i] - borrow;
            limb[i] = u64(t);
            borrow = (t >> 64) ? 1 : 0;
        }
    }

    int compare(const Wide& o) const
    {
        // Compares from the most significant limb down; the first limb that differs decides,
        // giving -1, 0 or 1.
        for (int i = 3; i >= 0; --i) {
            if (limb[size_t(i)] != o.limb[size_t(i)])
                return limb[size_t(i)] < o.limb[size_t(i)] ? -1 : 1;
        }
        return 0;
    }

    // Bit i counts from the least significant bit, 0 to 255.
    bool bit(int i) const { return (limb[size_t(i / 64)] >> (i % 64)) & 1; }

    void shiftLeftOne()
    {
        for (int i = 3; i > 0; --i)
            limb[size_t(i)] = (limb[size_t(i)] << 1) | (limb[size_t(i - 1)] >> 63);
        limb[0] <<= 1;
    }

    static Wide product(u128 a, u128 b)
    {
        // Schoolbook multiplication of 2×2 limbs. Each term stays within u128, since (2^64-1)^2 +
        // 2(2^64-1) = 2^128-1, and the product of two 128-bit values always fits in 256 bits.
        const u64 x[2] = {u64(a), u64(a >> 64)};
        const u64 y[2] = {u64(b), u64(b >> 64)};
        Wide w;
        for (size_t i = 0; i < 2; ++i) {
            u128 carry = 0;
            for (size_t j = 0; j < 2; ++j) {
                const u128 t = u128(x[i]) * y[j] + w.limb[i + j] + carry;
                w.limb[i + j] = u64(t);
                carry = t >> 64;
            }
            w.limb[i + 2] = u64(carry);
        }
        return w;
    }

    // Truncating division; the divisor is not zero.
    static Wide quotient(const Wide& n, const Wide& d)
    {
        // Restoring binary division. Each of the 256 steps shifts the next dividend bit into the
        // remainder and subtracts the divisor when it fits, setting that quotient bit. The
        // remainder is then dropped, so the result is truncated.
        Wide q, r;
        for (int i = 255; i >= 0; --i) {
            r.shiftLeftOne();
            if (n.bit(i))
                r.limb[0] |= 1;
            if (r.compare(d) >= 0) {
                r.sub(d);
                q.limb[size_t(i / 64)] |= u64(1) << (i % 64);
            }
        }
        return q;
    }
};

// The value is ±magnitude / 10^scale.
struct Signed {
    bool negative = false;
    Wide magnitude;
    int scale = 0;
};

Signed signedOf(const sql::Decimal& d)
{
    // The magnitude is the unscaled value without its sign: -12.34 at scale 2 has unscaled -1234,
    // so negative is true with magnitude 1234.
    const __int128 u = d.unscaled();
    return Signed{u < 0, Wide::of(u < 0 ? u128(-u) : u128(u)), d.scale()};
}

// Moves a magnitude to another scale; dropped digits round half away from zero, or are cut.
bool rescale(Signed* v, int scale, bool round)
{
    // Raising the scale multiplies by 10 per digit, so 1.5 (15, scale 1) at scale 3 becomes 1500.
    // This can fail only when the magnitude outgrows 256 bits.
    for (; v->scale < scale; ++v->scale) {
        if (!v->magnitude.mulSmall(10))
            return false;
    }
    if (v->scale > scale) {
        // All dropped digits but the last are cut, and the last one decides rounding. For 1.2345
        // to scale 2: 12345 becomes 1234 at scale 3, then last=4 leaves 123, so 1.23 with no
        // round-up.
        for (; v->scale > scale + 1; --v->scale)
            v->magnitude.divSmall(10);
        const u64 last = v->magnitude.divSmall(10);
        v->scale = scale;
        if (round && last >= 5)
            v->magnitude.addSmall(1);
    }
    return true;
}

} // namespace

bool decimalArithmetic(char op, const sql::Decimal& a, const sql::Decimal& b, int precision, int scale, sql::Decimal* out)
{
    // Both operands become sign and magnitude, so every case works on unsigned magnitudes and
    // chooses the result's sign itself.
    Signed x = signedOf(a), y = signedOf(b);
    Signed r;
    switch (op) {
    case '+': case '-': {
        if (op == '-')
            y.negative = !y.negative;
        // Both operands move to the larger scale, which only multiplies, so no digit is lost: 1.5
        // + 0.25 becomes 150 + 25 at scale 2.
        const int common = std::max(x.scale, y.scale);
        if (!rescale(&x, common, true) || !rescale(&y, common, true))
            return false;
        r.scale = common;
        // With equal signs the magnitudes add. With different signs the smaller is subtracted from
        // the larger, and the result takes the larger's sign: 1.50 + (-2.25) gives 75, negative.
        if (x.negative == y.negative) {
            r.negative = x.negative;
            r.magnitude = x.magnitude;
            if (!r.magnitude.add(y.magnitude))
                return false;
        } else if (x.magnitude.compare(y.magnitude) >= 0) {
            r.negative = x.negative;
            r.magnitude = x.magnitude;
            r.magnitude.sub(y.magnitude);
        } else {
            r.negative = y.negative;
            r.magnitude = y.magnitude;
            r.magnitude.sub(x.magnitude);
        }
        if (!rescale(&r, scale, true))
            return false;
        break;
    }
    case '*': {
        r.negative = x.negative != y.negative;
        // Only the two low limbs are read, which hold the 128-bit unscaled values as signedOf made
        // them. The scales add: 1.5 × 0.25 is 15 × 25 = 375 at scale 3.
        r.magnitude = Wide::product(u128(x.magnitude.limb[0]) | (u128(x.magnitude.limb[1]) << 64),
                                    u128(y.magnitude.limb[0]) | (u128(y.magnitude.limb[1]) << 64));
        r.scale = x.scale + y.scale;
        if (!rescale(&r, scale, true))
            return false;
        break;
    }
    case '/': {
        // x / y at `scale` = X × 10^(scale - sx + sy) / Y
        r.negative = x.negative != y.negative;
        // The shift puts the quotient at `scale`: 1.5 / 0.25 at scale 2 gives shift 2 - 1 + 2 = 3,
        // and 15000 / 25 = 600, read as 6.00. A negative shift scales the divisor instead.
        const int shift = scale - x.scale + y.scale;
        for (int i = 0; i < shift; ++i) {
            if (!x.magnitude.mulSmall(10))
                return false;
        }
        for (int i = 0; i > shift; --i) {
            if (!y.magnitude.mulSmall(10))
                return false;
        }
        r.magnitude = Wide::quotient(x.magnitude, y.magnitude);
        r.scale = scale;
        break;
    }
    default:
        return false;
    }
    // The magnitude must stay below 10^precision: with precision 5 and scale 2, 999.99 (99999)
    // passes and 1000.00 (100000) returns false.
    Wide limit = Wide::of(1);
    for (int i = 0; i < precision; ++i)
        limit.mulSmall(10);
    if (r.magnitude.compare(limit) >= 0)
        return false;
    // The two low limbs are taken as the unscaled value, and the sign is put back.
    const u128 m = u128(r.magnitude.limb[0]) | (u128(r.magnitude.limb[1]) << 64);
    const __int128 u = __int128(m);
    *out = sql::Decimal(r.negative ? -u : u, scale);
    return true;
}

} // namespace tessaly::sandbox
