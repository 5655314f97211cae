// The lane bodies of dsp::sinEach, cosEach, exp10Each, log10Each and powEach, written once over
// the width's operations. No include guard on purpose: VectorMath.cpp includes this once per lane
// width, inside a namespace that defines the types (Floats, Ints, Doubles, Longs, Mask), the
// operations on them, `width` and TAVRO_LANES (the width's target attribute). Each operation is
// the same rounding at either width (one instruction per lane, or its wider twin), so both
// widths give the library's bits.

constexpr int allLanes = (1 << width) - 1;

//==============================================================================
/** 2^v for doubles already checked to lie within the float range. */
TAVRO_LANES inline Floats exp2Lanes (Doubles v) noexcept
{
    const Doubles shift = splat (0x1.8p+52 / 32);
    const Doubles shifted = add (v, shift);
    const Longs k = bitsOf (shifted);
    const Doubles r = sub (v, sub (shifted, shift));

    Longs t = lookUp (exp2Table, bitAnd (k, splatLong (31)));
    t = add (t, shiftLeft (k, 47));

    const Doubles z = fmadd (splat (0x1.c6af84b912394p-5), r, splat (0x1.ebfce50fac4f3p-3));
    Doubles p = fmadd (splat (0x1.62e42ff0c52d6p-1), r, splat (1.0));
    p = fmadd (z, mul (r, r), p);
    return narrow (mul (p, doublesOf (t)));
}

/** Lanes whose |v| is 126 or more, where 2^v nears the ends of the float range. */
TAVRO_LANES inline Mask farFromFloatRange (Doubles v) noexcept
{
    const Longs magnitude = bitAnd (bitsOf (v), splatLong (0x7fffffffffffffffll));
    return greater (shiftRight (magnitude, 47), splatLong ((0x405f800000000000ll >> 47) - 1));
}

/** Powers of ten; `fallback` gets a bit per lane the caller must compute itself. */
TAVRO_LANES inline Floats exp10Lanes (Floats y, int& fallback) noexcept
{
    // Zero, infinities and NaN: 2 bits - 1 at or above 2 * 0x7f800000 - 1, unsigned.
    const Ints bits = bitsOf (y);
    const Ints twiceLessOne = sub (add (bits, bits), splatInt (1));
    const Mask special = atOrAboveUnsigned (twiceLessOne, splatInt ((std::int32_t) (2u * 0x7f800000u - 1u)));

    const Doubles ylogx = mul (widen (y), splat (log2Of10));
    fallback = laneBits (either (special, farFromFloatRange (ylogx)));
    return exp2Lanes (ylogx);
}

/** A positive normal float's bits as 2^k z with z near the c of one of sixteen subintervals
    (the tables hold 1 / c and the logarithm of c): r = z / c - 1 is small. */
struct TableStep
{
    Doubles r, logc;
    Ints k;
};

TAVRO_LANES inline TableStep tableStep (Ints bits, const double (&table)[32]) noexcept
{
    const Ints tmp = sub (bits, splatInt (0x3f330000));
    const Ints slot = shiftLeft (bitAnd (shiftRight (tmp, 19), splatInt (15)), 1);
    const Ints top = bitAnd (tmp, splatInt ((std::int32_t) 0xff800000u));
    const Ints iz = sub (bits, top);

    Doubles invc, logc;
    lookUpPair (table, slot, invc, logc);
    const Doubles z = widen (floatsOf (iz));
    return { fmadd (z, invc, splat (-1.0)), logc, shiftRightSigned (top, 23) };
}

//==============================================================================
/** Common logarithms; `fallback` gets a bit per lane the caller must compute itself. */
TAVRO_LANES inline Floats log10Lanes (Floats x, int& fallback) noexcept
{
    // Zero, subnormal, negative, infinite or NaN: bits - 2^23 at or above 0x7f000000, unsigned.
    const Ints hx = bitsOf (x);
    const Ints offset = sub (hx, splatInt (0x00800000));
    fallback = laneBits (atOrAboveUnsigned (offset, splatInt (0x7f000000)));

    // x = 2^y m with m in [1, 2), or in [0.5, 1) and y one more where the exponent is negative.
    const Ints exponent = sub (shiftRightSigned (hx, 23), splatInt (127));
    const Ints below = shiftRight (exponent, 31);
    const Ints m = bitOr (bitAnd (hx, splatInt (0x007fffff)), shiftLeft (sub (splatInt (0x7f), below), 23));
    const Floats y = toFloat (add (exponent, below));

    // log (m): the subinterval from the bits above the top four of the mantissa.
    const auto [r, logc, k] = tableStep (m, logTable);
    const Doubles y0 = fmadd (toDouble (k), splat (0x1.62e42fefa39efp-1), logc);
    const Doubles r2 = mul (r, r);
    Doubles p = fmadd (r, splat (0x1.5575b0be00b6ap-2), splat (-0x1.ffffef20a4123p-2));
    p = fmadd (r2, splat (-0x1.00ea348b88334p-2), p);
    const Floats logM = narrow (fmadd (r2, p, add (r, y0)));

    // The float steps of the common logarithm, unfused: y lo + log (m) / ln 10, then + y hi.
    const Floats sum = add (mul (y, splatFloat (0x1.a84fb6p-21f)), mul (splatFloat (0x1.bcb7b2p-2f), logM));
    return add (sum, mul (y, splatFloat (0x1.34410p-2f)));
}

//==============================================================================
/** Powers x^y of one exponent; `fallback` gets a bit per lane the caller must compute itself
    (x not a positive normal float, y zero or not finite, or a result near overflow or
    underflow). */
TAVRO_LANES inline Floats powLanes (Floats x, float y, int& fallback) noexcept
{
    const Ints hx = bitsOf (x);
    const Ints offset = sub (hx, splatInt (0x00800000));
    const Mask special = atOrAboveUnsigned (offset, splatInt (0x7f000000));

    // log2 x: the subinterval from the bits above the top four of the mantissa.
    const auto [r, logc, k] = tableStep (hx, log2Table);
    const Doubles y0 = add (logc, toDouble (k));
    const Doubles r2 = mul (r, r);
    Doubles a = fmadd (splat (0x1.27616c9496e0bp-2), r, splat (-0x1.71969a075c67ap-2));
    const Doubles b = fmadd (splat (0x1.ec70a6ca7baddp-2), r, splat (-0x1.7154748bef6c8p-1));
    const Doubles r4 = mul (r2, r2);
    Doubles q = fmadd (splat (0x1.71547652ab82bp+0), r, y0);
    q = fmadd (b, r2, q);
    a = fmadd (a, r4, q);

    const Doubles ylogx = mul (splat ((double) y), a);
    fallback = laneBits (either (special, farFromFloatRange (ylogx)));
    return exp2Lanes (ylogx);
}

//==============================================================================
/** The library's reduction of |y| of 120 or more by n pi/2: the fraction of |y| 4 / pi in 2.62
    fixed point from a 32 x 96 bit product (its lowest word wraps), the quadrant n from its top
    bits and the rest, between -pi/4 and pi/4, as a double. The sign of y is not read. */
TAVRO_LANES inline Doubles reduceLargeLanes (Ints bits, Ints& quadrant) noexcept
{
    const auto* table = reinterpret_cast<const int*> (inversePiOver4);
    const Ints index = bitAnd (shiftRight (bits, 26), splatInt (15));
    const Ints shift = bitAnd (shiftRight (bits, 23), splatInt (7));
    const Ints mantissa = shiftLeftEach (bitOr (bitAnd (bits, splatInt (0xffffff)), splatInt (0x800000)), shift);

    const Longs wide = widenUnsigned (mantissa);
    const Longs low = widenUnsigned (mulLow (mantissa, gather (table, index)));
    const Longs middle = mulUnsigned (wide, widenUnsigned (gather (table + 4, index)));
    const Longs high = mulUnsigned (wide, widenUnsigned (gather (table + 8, index)));
    Longs fraction = add (bitOr (shiftRight (high, 32), shiftLeft (low, 32)), middle);

    const Longs n = shiftRight (add (fraction, splatLong (1ll << 61)), 62);
    fraction = sub (fraction, shiftLeft (n, 62));

    // The signed 64-bit fraction as the nearest double: its upper word (signed) times 2^32 is
    // exact, its lower word (unsigned) too, so their one sum rounds once, as the conversion does.
    const Ints upper = highWords (fraction);
    const Ints lower = lowWords (fraction);
    const Doubles lowerValue = add (toDouble (bitXor (lower, splatInt ((std::int32_t) 0x80000000u))), splat (2147483648.0));
    const Doubles value = add (mul (toDouble (upper), splat (4294967296.0)), lowerValue);

    quadrant = lowWords (n);
    return mul (value, splat (0x1.921FB54442D18p-62));
}

template <bool cosine>
TAVRO_LANES inline Floats sinOrCosLanes (Floats y, int& fallback) noexcept
{
    // The library branches on the top twelve bits of |y| (exponent and three mantissa bits).
    const Ints top = shiftRight (bitAnd (bitsOf (y), splatInt (0x7fffffff)), 20);
    const Mask tiny = less (top, splatInt (0x398));                // below 2^-12: sin y = y
    const Mask belowQuarterPi = less (top, splatInt (0x3f4));
    const Mask large = greater (top, splatInt (0x42e));            // 120 and up
    const Mask nonFinite = greater (top, splatInt (0x7f7));
    fallback = laneBits (nonFinite);

    const Doubles x = widen (y);

    // n = round (x 2 / pi) through a 2^24-scaled truncation, 0 where no reduction runs.
    const Doubles scaled = mul (x, splat (0x1.45F306DC9C883p+23));
    Ints n = shiftRightSigned (add (truncate (scaled), splatInt (0x800000)), 24);
    n = zeroWhere (belowQuarterPi, n);
    Doubles reduced = fnmadd (toDouble (n), splat (0x1.921FB54442D18p0), x);
    reduced = select (belowQuarterPi, x, reduced);

    // From 120 up the reduction is the integer one of |y|, lane by lane; the polynomial follows
    // its quadrant, the signs that quadrant plus one for a negative y.
    Ints signQuadrant = n;
    const Mask largeFinite = butNot (large, nonFinite);
    if (laneBits (largeFinite) != 0)
    {
        const Ints bits = bitsOf (y);
        Ints quadrant;
        const Doubles rest = reduceLargeLanes (bits, quadrant);
        n = select (largeFinite, quadrant, n);
        signQuadrant = select (largeFinite, add (quadrant, shiftRight (bits, 31)), signQuadrant);
        reduced = select (largeFinite, rest, reduced);
    }

    // Quadrants 1 and 2 take the negated argument, 2 and 3 the negated cosine; an odd quadrant
    // uses the cosine polynomial (for cos, an even one).
    const Doubles sign = signOfBit31 (shiftLeft (add (signQuadrant, splatInt (1)), 30));
    const Doubles signCos = signOfBit31 (shiftLeft (signQuadrant, 30));
    const Mask oddLanes = equal (bitAnd (n, splatInt (1)), splatInt (cosine ? 0 : 1));
    const int cosineLanes = laneBits (oddLanes);

    const Doubles xs = bitXor (reduced, sign);
    const Doubles x2 = mul (reduced, reduced);

    // Only the polynomials some lane takes: a run of phases mostly stays in one quadrant.
    Doubles sine = x2, cosineValue = x2;
    if (cosineLanes != allLanes)
    {
        const Doubles x3 = mul (xs, x2);
        const Doubles s1 = fmadd (x2, splat (-0x1.994eb3774cf24p-13), splat (0x1.1107605230bc4p-7));
        const Doubles s = fmadd (x3, splat (-0x1.555545995a603p-3), xs);
        sine = fmadd (mul (x3, x2), s1, s);
    }
    if (cosineLanes != 0)
    {
        const Doubles x4 = mul (x2, x2);
        const Doubles c2 = fmadd (x2, splat (0x1.99343027bf8c3p-16), splat (-0x1.6c087e89a359dp-10));
        const Doubles c1 = fmadd (x2, splat (-0x1.ffffffd0c621cp-2), splat (1.0));
        const Doubles c = fmadd (x4, splat (0x1.55553e1068f19p-5), c1);
        cosineValue = bitXor (fmadd (mul (x4, x2), c2, c), signCos);
    }

    const Doubles chosen = cosineLanes == 0 ? sine
                         : cosineLanes == allLanes ? cosineValue
                         : select (oddLanes, cosineValue, sine);
    return select (tiny, cosine ? splatFloat (1.0f) : y, narrow (chosen));
}

//==============================================================================
/** `width` values a step, the lanes' fallbacks and a short tail through `plain` per value. */
template <typename Lanes, typename Plain>
TAVRO_LANES inline void eachInSteps (const float* in, float* out, int n, Lanes lanes, Plain plain) noexcept
{
    int i = 0;
    for (; i + width <= n; i += width)
    {
        alignas (64) float x[width];
        store (x, load (in + i));
        int fallback = 0;
        store (out + i, lanes (load (x), fallback));
        for (int lane = 0; fallback != 0; ++lane, fallback >>= 1)
            if ((fallback & 1) != 0)
                plain (x + lane, out + i + lane, 1);
    }

    if (i < n)
    {
        alignas (64) float x[width] = {}, y[width];
        std::memcpy (x, in + i, sizeof (float) * (size_t) (n - i));
        int fallback = 0;
        store (y, lanes (load (x), fallback));
        for (int lane = 0; lane < n - i; ++lane)
            out[i + lane] = y[lane];
        for (int lane = 0; lane < n - i; ++lane)
            if ((fallback >> lane & 1) != 0)
                plain (x + lane, out + i + lane, 1);
    }
}

TAVRO_LANES void sinArray (const float* in, float* out, int n) noexcept
{
    eachInSteps (in, out, n, [] (Floats y, int& f) TAVRO_LANES { return sinOrCosLanes<false> (y, f); }, sinPlain);
}

TAVRO_LANES void cosArray (const float* in, float* out, int n) noexcept
{
    eachInSteps (in, out, n, [] (Floats y, int& f) TAVRO_LANES { return sinOrCosLanes<true> (y, f); }, cosPlain);
}

TAVRO_LANES void exp10Array (const float* in, float* out, int n) noexcept
{
    eachInSteps (in, out, n, [] (Floats y, int& f) TAVRO_LANES { return exp10Lanes (y, f); }, exp10Plain);
}

TAVRO_LANES void log10Array (const float* in, float* out, int n) noexcept
{
    eachInSteps (in, out, n, [] (Floats x, int& f) TAVRO_LANES { return log10Lanes (x, f); }, log10Plain);
}

TAVRO_LANES void powArray (const float* in, float exponent, float* out, int n) noexcept
{
    // An exponent of zero, or one that is not finite, is the library's alone.
    const std::uint32_t bits = [exponent] { std::uint32_t b; std::memcpy (&b, &exponent, sizeof b); return b; }();
    if (2u * bits - 1u >= 2u * 0x7f800000u - 1u)
        return powPlain (in, exponent, out, n);

    eachInSteps (in, out, n, [exponent] (Floats x, int& f) TAVRO_LANES { return powLanes (x, exponent, f); },
                 [exponent] (const float* x, float* o, int m) { powPlain (x, exponent, o, m); });
}

const Forms forms { sinArray, cosArray, exp10Array, log10Array, powArray };
