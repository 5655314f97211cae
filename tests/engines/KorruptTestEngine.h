#pragma once

#include "engines/KorruptEngine.h"
#include "dsp/ApproxMath.h"

#include <cstdint>
#include <memory>

/** Where the tests of the Korrupt engine's parts start: an engine prepared at `sampleRate` with
    its clock seed pinned (so the draws are the same on every run), switched on at level 10,
    with the level's reseed request already taken. */
inline std::unique_ptr<KorruptEngine> preparedKorrupt (std::uint64_t seed, double sampleRate = 48000.0)
{
    auto engine = std::make_unique<KorruptEngine>();
    engine->setClockSeed (seed);
    engine->prepare (sampleRate, 512);
    engine->active = true;
    engine->setLevelFromKnob (10);
    engine->serviceRequests();
    return engine;
}

/** While it lives, the chain's close forms of sin, cos and tanh give the library's floats: for
    the tests that hold a run form to the per-sample literal chain bit for bit. */
struct LiteralKorruptMath
{
    LiteralKorruptMath() noexcept  { dsp::approx::useLibraryForms (true); }
    ~LiteralKorruptMath() noexcept { dsp::approx::useLibraryForms (false); }
    LiteralKorruptMath (const LiteralKorruptMath&) = delete;
    LiteralKorruptMath& operator= (const LiteralKorruptMath&) = delete;
};
