#pragma once

#include "engines/KorruptEngine.h"
#include "dsp/ApproxMath.h"
#include "support/LibraryForms.h"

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

/** The Korrupt tests' name for the guard that holds the library's forms of sin, cos and tanh. */
using LiteralKorruptMath = LibraryForms;
