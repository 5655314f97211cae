#pragma once

#include "main/tempo/TempoMath.h"

#include <vector>

/** Which of a pulse's relatives (its double, half, or a 3:2 neighbour) is the beat a listener
    taps. Every method finds some periodicity of the music; which level of it is the beat is
    decided here from how the onsets fall on each level's grid and how fast people like to tap. */
namespace tempo
{
    /** Onset strength per frame from three bands (low, middle, high), each a rise in level in
        decibels, so a hit on top of a loud sustained sound rises as far as one in a quiet mix.
        The high band weighs less: hats and shakers subdivide the beat, and their share decides
        which level carries the accents. */
    struct AccentCurve
    {
        std::vector<float> values;
        double framesPerSecond = 0.0;

        /** Where a kick and where a snare sound, frame by frame: what the frame added to the
            low band's amplitude beyond what it added to the middle band's, and the other way
            round, each band in units of its loud level. A hit that fills both bands alike (a
            loud chord, a crash) is neither. */
        std::vector<float> kicks, snares;
    };

    AccentCurve makeAccentCurve (const std::vector<float>& signal, double sampleRate, const StopCheck& stop = {});

    /** Mean accent on a level's beats at their best phase, window by window, against the
        accent halfway between them, and on the stronger against the weaker of alternate beats
        (each in units of the curve's mean); and the share of windows whose best phase is the
        previous window's, which a steady beat keeps and scattered notes do not. */
    struct BeatSupport
    {
        float beats = 0.0f, offBeats = 0.0f, evenBeats = 0.0f, oddBeats = 0.0f;
        float steadiness = 0.0f;
    };

    BeatSupport measureBeatSupport (const AccentCurve& curve, float bpm);

    /** How strongly a level stands out as the beat: its beats above what lies halfway between
        them (a level at half the beat hides a full beat there), less the gap between alternate
        beats (a level at twice the beat alternates beats and subdivisions). 0 or more. */
    float levelSalience (const BeatSupport& support) noexcept;

    /** How often a snare sounds one beat of this tempo after a kick, or a kick one beat after
        a snare, against how often it would by chance. 0 without kicks or snares. */
    float backbeatStrength (const AccentCurve& curve, float bpm);

    /** The share of listeners who tap near a tempo: a log-normal bump centred near 120 BPM,
        1 at its centre, about half an octave and a half away. */
    float listenerPreference (float bpm) noexcept;

    /** One method's answer and how far it is trusted on this track. */
    struct TempoVote
    {
        float bpm = 0.0f;
        float weight = 1.0f;
    };

    /** Scales each vote's weight by how far the curve bears out its answer on this track: a
        quarter, plus the share of windows that keep one phase at that tempo. A method that
        locked onto a pad's swells or a chord rhythm answers a periodicity without a steady
        beat, and its family should count for less than one whose beat holds. */
    void weighVotesBySteadiness (const AccentCurve& curve, std::vector<TempoVote>& votes);

    /** The tempo a listener taps among the votes and their relatives (x2, x1/2, x3/2, x2/3):
        each scored by its salience on the accent curve, the listener preference and the votes
        of its octave family; then, of that level's octave family, the one at which kick and
        snare alternate when that one clearly holds the backbeat (see backbeatStrength). Not
        folded. 0 when no level stands out from the curve (no beat, or too little material),
        so the caller keeps its own answer. */
    float chooseMetricalLevel (const AccentCurve& curve, const std::vector<TempoVote>& votes);
}
