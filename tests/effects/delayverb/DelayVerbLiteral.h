/*
 * Sample-by-sample reference for the stereo delay and reverb, which the processor test compares
 * against bit for bit. The constructor sizes every line from the sample rate. For each sample,
 * process reads both delay lines at a wobbled distance, filters the echoes for feedback, pans them
 * into the wet signal and writes input plus feedback. It then feeds the pre-delayed input through
 * four parallel combs and two series allpasses, and mixes dry, delay and reverb before a tanh.
 * Positions and filter states live in the object and carry over between calls, so blocks must come
 * in order.
 */
#pragma once

// The DelayVerb written the slow, literal way, to hold the processor to: every line index by
// remainder (plus the length, remainder again, then clamped), the pan's cosine and sine taken
// afresh at every sample, nothing hoisted out of the sample loop. Finite inputs only; the
// settings are plain values given per block.

#include <algorithm>
#include <cmath>
#include <vector>

namespace delayverb_test
{
    // Times are in milliseconds, modRate and the filters in hertz, most others in percent;
    // delayPan -1 gives a pan angle of 0 and 1 gives 90 degrees.
    struct LiteralSettings
    {
        float time = 250.5f, feedback = 30.0f, stereo = 10.0f, modDepth = 2.0f, modRate = 1.0f;
        float lowpass = 12000.0f, highpass = 80.0f;
        float preDelay = 20.0f, decay = 2.5f, size = 50.0f, damp = 40.0f, late = 70.0f, width = 100.0f;
        float delayMixLeft = 0.0f, delayMixRight = 0.0f, reverbMixLeft = 0.0f, reverbMixRight = 0.0f;   // percent
        float delayPan = 0.0f, pingPong = 0.0f;
    };

    class LiteralDelayVerb
    {
    public:
        explicit LiteralDelayVerb (double rate) : sampleRate (rate)
        {
            for (int c = 0; c < 2; ++c)
            {
                delay[c].assign ((size_t) (rate * 5), 0.0f);
                pre[c].assign ((size_t) (rate * 0.25), 0.0f);
                // Comb k is k x 50 ms long (2400 to 9600 samples at 48 kHz); the allpasses are 960
                // and 1920.
                for (int k = 1; k <= 4; ++k) comb[c][k - 1].assign ((size_t) (k * (rate * 0.05)), 0.0f);
                for (int j = 1; j <= 2; ++j) allpass[c][j - 1].assign ((size_t) (j * (rate * 0.02)), 0.0f);
            }
        }

        void process (float* left, float* right, int n, const LiteralSettings& p)
        {
            const int N = (int) delay[0].size(), P = (int) pre[0].size();
            const float time = p.time;
            // FDBK is held to 0..95 % and scaled by 0.75: 30 gives 0.225, 95 gives 0.7125.
            const float fb = std::clamp (p.feedback, 0.0f, 95.0f) / 100.0f * 0.75f;
            const float dMixL = p.delayMixLeft / 100.0f, dMixR = p.delayMixRight / 100.0f;
            const float rMixL = p.reverbMixLeft / 100.0f, rMixR = p.reverbMixRight / 100.0f;
            // Milliseconds to samples, truncated, held to 1 .. N - 1: 250.5 ms at 48 kHz is 12024;
            // the right line adds STEREO, so 260.5 ms gives 12504.
            const int dL = std::max (1, std::min (N - 1, (int) (time * sampleRate / 1000)));
            const int dR = std::max (1, std::min (N - 1, (int) ((time + p.stereo) * sampleRate / 1000)));
            const int preD = std::min (P - 1, std::max (1, (int) (p.preDelay * sampleRate / 1000)));
            // One-pole coefficients: a 12000 Hz low-pass at 48 kHz gives 1 - exp(-pi/2), about
            // 0.79.
            const float lpCoef = 1.0f - std::exp (-6.2831855f * p.lowpass / (float) sampleRate);
            const float hpCoef = std::exp (-6.2831855f * p.highpass / (float) sampleRate);
            // Capped at 0.92: the defaults 2.5 and 50 give (0.03125 + 0.7) x 0.5 = 0.365625.
            const float combFb = std::min (0.92f, (std::clamp (p.decay, 0.1f, 20.0f) / 20.0f * 0.25f + 0.7f)
                                                      * std::clamp (p.size, 10.0f, 100.0f) / 100.0f);
            const float damp = p.damp / 100.0f * 0.4f;
            const float late = p.late / 100.0f, width = p.width / 100.0f;

            for (int i = 0; i < n; ++i)
            {
                const float inL = left[i], inR = right[i];

                const float s = std::sin (modPhase * 6.2831855f);
                modPhase += p.modRate / sampleRate;
                if (modPhase > 1.0f)
                    modPhase -= 1.0f;
                // Depth in milliseconds to samples, truncated toward zero and shared by both
                // channels: 2 ms at 48 kHz shifts a read by at most 96 samples.
                const int mod = (int) ((double) (s * p.modDepth) * sampleRate / 1000);

                // The wobbled distance is held within the line (1 .. N - 1): never round it.
                const float eL = delay[0][(size_t) wrap (write[0] - std::clamp (dL + mod, 1, N - 1), N)];
                // Reads come before this sample's writes; a distance of at least 1 keeps the read
                // slot apart from the slot being written.
                const float eR = delay[1][(size_t) wrap (write[1] - std::clamp (dR + mod, 1, N - 1), N)];
                const float e[2] = { eL, eR };
                float hp[2];
                for (int c = 0; c < 2; ++c)
                {
                    // Low-pass then high-pass; only these filtered values feed back, while the wet
                    // output uses the raw echoes.
                    lp[c] += (e[c] - lp[c]) * lpCoef;
                    hp[c] = hpCoef * (hpOut[c] + lp[c] - hpIn[c]);
                    hpOut[c] = hp[c];
                    hpIn[c] = lp[c];
                }

                // At pan 0 both gains are cos 45 = 0.7071; at -1 the left gain is 1 and the right
                // 0. Ping-pong adds the other line weighted by one minus the channel's own gain.
                const float theta = (p.delayPan + 1.0f) * 0.5f * 1.5707964f;
                const float cs = std::cos (theta), sn = std::sin (theta), pp = p.pingPong;
                const float wetL = cs * eL + (1.0f - cs) * eR * pp;
                const float wetR = sn * eR + (1.0f - sn) * eL * pp;

                // pingPong crossfades the feedback source: at 1 each line is fed the other line's
                // filtered echo.
                delay[0][(size_t) write[0]] = inL + fb * ((1.0f - pp) * hp[0] + pp * hp[1]);
                delay[1][(size_t) write[1]] = inR + fb * ((1.0f - pp) * hp[1] + pp * hp[0]);
                write[0] = (write[0] + 1) % N;
                write[1] = (write[1] + 1) % N;

                const int read = wrap (preWrite - preD, P);
                const float pL = pre[0][(size_t) read], pR = pre[1][(size_t) read];
                pre[0][(size_t) preWrite] = inL;
                pre[1][(size_t) preWrite] = inR;
                preWrite = (preWrite + 1) % P;

                float sumL = 0.0f, sumR = 0.0f;
                for (int k = 0; k < 4; ++k)
                {
                    const int C = (int) comb[0][k].size();
                    // This wraps to combIndex + 1, the oldest slot, so each comb delays by its
                    // full length; one index serves both channels.
                    const int r = wrap (combIndex[k] - C + 1, C);
                    const float cL = comb[0][k][(size_t) r], cR = comb[1][k][(size_t) r];
                    // The damping smoother sits inside the loop before combFb; the undamped read
                    // is what gets summed.
                    dampL[k] += (cL - dampL[k]) * (1.0f - damp);
                    dampR[k] += (cR - dampR[k]) * (1.0f - damp);
                    comb[0][k][(size_t) combIndex[k]] = dampL[k] * combFb + pL;
                    comb[1][k][(size_t) combIndex[k]] = dampR[k] * combFb + pR;
                    combIndex[k] = (combIndex[k] + 1) % C;
                    sumL += cL;
                    sumR += cR;
                }

                float sL = sumL * 0.25f, sR = sumR * 0.25f;
                for (int j = 0; j < 2; ++j)
                {
                    const int A = (int) allpass[0][j].size();
                    const int r = (allpassIndex[j] + 1) % A;
                    const float aL = allpass[0][j][(size_t) r], aR = allpass[1][j][(size_t) r];
                    const float vL = sL - 0.5f * aL, vR = sR - 0.5f * aR;
                    allpass[0][j][(size_t) allpassIndex[j]] = vL;
                    allpass[1][j][(size_t) allpassIndex[j]] = vR;
                    allpassIndex[j] = (allpassIndex[j] + 1) % A;
                    sL = aL + 0.5f * vL;
                    sR = aR + 0.5f * vR;
                }

                // WIDTH scales only the side: 0 makes the channels identical, 200 doubles their
                // difference.
                const float mid = (sL + sR) * 0.5f, side = (sL - sR) * 0.5f * width;
                // The dry factor loses half of each mix: D L at 100 alone leaves 0.5, all four at
                // 100 leave 0.
                float outL = (1.0f - 0.5f * dMixL - 0.5f * rMixL) * inL + wetL * dMixL * 0.7f + (mid + side) * late * rMixL * 0.8f;
                float outR = (1.0f - 0.5f * dMixR - 0.5f * rMixR) * inR + wetR * dMixR * 0.7f + (mid - side) * late * rMixR * 0.8f;
                // A non-finite sum falls back to the dry input before tanh bounds the output.
                if (! std::isfinite (outL)) outL = inL;
                if (! std::isfinite (outR)) outR = inR;
                left[i] = std::tanh (outL);
                right[i] = std::tanh (outR);
            }
        }

    private:
        // Brings any index, negatives included, into 0 .. length - 1: -3 with length 7 gives 4.
        static int wrap (int index, int length)
        {
            return std::clamp (((index % length) + length) % length, 0, length - 1);
        }

        double sampleRate;
        std::vector<float> delay[2], pre[2], comb[2][4], allpass[2][2];
        int write[2] {}, preWrite = 0, combIndex[4] {}, allpassIndex[2] {};
        float lp[2] {}, hpOut[2] {}, hpIn[2] {}, dampL[4] {}, dampR[4] {};
        float modPhase = 0.0f;
    };
}
