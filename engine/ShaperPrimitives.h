#pragma once

#include <cmath>

// The filters and shaping curves the saturation model is built from. All of
// them are plain values and free functions: no allocation, no locks, no error
// paths, so they can run once per oversampled sample on the audio thread.
//
// Everything is single precision, transcendental functions included, except
// the biquad: its design and its state are double precision, which keeps a
// low peaking section at 8x the host rate (poles very close to 1) accurate.
// The build forbids fused multiply-adds, so every result follows the
// grouping written here.

//==============================================================================
/** One-pole low-pass: y = (state - in) * coefficient + in. A coefficient of 0
    passes the input unchanged; values near 1 smooth heavily. */
struct OnePole
{
    float state = 0.0f;
    float coefficient = 0.0f;

    float process (float in) noexcept
    {
        const float y = (state - in) * coefficient + in;
        state = y;
        return y;
    }

    /** The pole exp (-2 pi fc / fs) of a low-pass with the given cutoff. */
    void setCutoff (float cutoffHz, float sampleRate) noexcept
    {
        constexpr float minusTwoPi = -6.2831855f;
        coefficient = std::exp ((cutoffHz * minusTwoPi) / sampleRate);
    }

    void reset() noexcept { state = 0.0f; }
};

//==============================================================================
/** First-order DC blocker: a zero at DC and a pole at r. */
struct DcBlocker
{
    float x1 = 0.0f;
    float y1 = 0.0f;
    float r = 0.999f;

    float process (float in) noexcept
    {
        const float y = (in - x1) + r * y1;
        x1 = in;
        y1 = y;
        return y;
    }

    void reset() noexcept
    {
        x1 = 0.0f;
        y1 = 0.0f;
    }
};

//==============================================================================
/** Second-order section in transposed direct form II, a0 normalised to 1.
    Takes and returns single-precision samples and computes in double inside.
    The default section is the identity. */
struct Biquad
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;

    float process (float in) noexcept
    {
        const double x = in;
        const double y = x * b0 + s1;
        s1 = (x * b1 - y * a1) + s2;
        s2 = x * b2 - y * a2;
        return static_cast<float> (y);
    }

    /** Clears the state; the coefficients stay. */
    void reset() noexcept
    {
        s1 = 0.0;
        s2 = 0.0;
    }
};

/** Writes the coefficients of a peaking equaliser into a section: gainDb at
    frequencyHz, unity far from it. The state is left alone, so a running
    section changes its response without a click. At 0 dB the section is
    exactly flat and passes its input unchanged from silence. */
inline void makePeakingCoefficients (Biquad& biquad, float frequencyHz, float q, float gainDb, float sampleRate) noexcept
{
    constexpr double twoPi = 6.283185307179586;

    const double amplitude = std::pow (10.0, static_cast<double> (gainDb) / 40.0);
    const double w = static_cast<double> (frequencyHz) * twoPi / static_cast<double> (sampleRate);
    const double qd = q;
    const double alpha = std::sin (w) / (qd + qd);
    const double a0 = 1.0 + alpha / amplitude;

    biquad.b0 = (1.0 + alpha * amplitude) / a0;
    biquad.b1 = biquad.a1 = (std::cos (w) * -2.0) / a0;
    biquad.b2 = (1.0 - alpha * amplitude) / a0;
    biquad.a2 = (1.0 - alpha / amplitude) / a0;
}

//==============================================================================
// Shaping curves. Each is exactly 0 at 0 with unit slope there, so at low
// drive the model is transparent and the makeup gains stay near 1.
//
// Exactness at 0 rests on the shared term being evaluated twice by the same
// library: GCC folds tanh and pow of constants at build time (correctly
// rounded) while the run-time library may differ in the last bit. Callers
// that keep a bias term across samples compute it with the helpers below,
// which always go through the run-time library.

/** Returns its argument, hidden from the compiler's constant folding. */
inline float runTimeValue (float v) noexcept
{
    volatile float hidden = v;
    return hidden;
}

/** tanh (b) as the per-sample shapers will compute it at run time. */
inline float tanhAtRunTime (float b) noexcept
{
    return std::tanh (runTimeValue (b));
}

/** Biased tanh with tanh (b) already known: the bias moves the operating point
    along the curve, so the positive and negative halves saturate at
    1 / ((1 + t0) g) and -1 / ((1 - t0) g). */
inline float biasedTanh (float u, float g, float b, float tanhOfBias) noexcept
{
    const float t0 = tanhOfBias;
    return ((std::tanh (g * u + b) - t0) / (1.0f - t0 * t0)) / g;
}

/** Biased tanh curve with output 0 and slope 1 at u = 0, for any g > 0 and b. */
inline float biasedTanh (float u, float g, float b) noexcept
{
    return biasedTanh (u, g, b, std::tanh (b));
}

/** The parts of asymmetricSoftClip that depend only on the bias. */
struct SoftClipBiasTerms
{
    float offset = 0.0f;      // shape (bias), subtracted so the curve passes through 0
    float slopeDivisor = 1.0f; // the shape's slope at the bias, (1 + |bias| ^ 2.5) ^ -1.4
};

inline SoftClipBiasTerms makeSoftClipBiasTerms (float bias) noexcept
{
    const float p = std::pow (std::abs (bias), 2.5f) + 1.0f;
    return { bias / std::pow (p, 0.4f), std::pow (p, -1.4f) };
}

/** asymmetricSoftClip with its bias terms already known. */
inline float asymmetricSoftClip (float u, float bias, SoftClipBiasTerms terms) noexcept
{
    const float v = u + bias;
    const float shaped = v / std::pow (std::pow (std::abs (v), 2.5f) + 1.0f, 0.4f);
    return (shaped - terms.offset) / terms.slopeDivisor;
}

/** Biased algebraic soft clipper v / (1 + |v| ^ 2.5) ^ 0.4 around v = bias,
    with output 0 and slope 1 at u = 0. A non-zero bias makes the positive
    and negative limits differ, which is what gives even harmonics. */
inline float asymmetricSoftClip (float u, float bias) noexcept
{
    return asymmetricSoftClip (u, bias, makeSoftClipBiasTerms (bias));
}

/** Clamped cubic w - (4/27) w^3: slope 1 at 0, exactly +-1 with zero slope
    from +-1.5 on, so it clips hard but without a corner. */
inline float cubicSoftClip (float v) noexcept
{
    constexpr float clampLevel = 1.5f;
    constexpr float fourTwentySevenths = 0.14814815f;

    const float w = v < -clampLevel ? -clampLevel : (v < clampLevel ? v : clampLevel);
    return w - ((w * fourTwentySevenths) * w) * w;
}
