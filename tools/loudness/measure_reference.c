/* Reads interleaved stereo 32-bit float frames from standard input and prints the reference
   library's integrated loudness, last short-term and momentary loudness and range.
   Usage: measure_reference SAMPLE_RATE < frames.f32 */

#include <ebur128.h>
#include <stdio.h>
#include <stdlib.h>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;

    ebur128_state* st = ebur128_init (2, (unsigned long) atol (argv[1]), EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S | EBUR128_MODE_M);
    static float frames[2 * 4096];
    size_t got;
    while ((got = fread (frames, sizeof (float) * 2, 4096, stdin)) > 0)
        ebur128_add_frames_float (st, frames, got);

    double i = 0, s = 0, m = 0, lra = 0;
    ebur128_loudness_global (st, &i);
    ebur128_loudness_shortterm (st, &s);
    ebur128_loudness_momentary (st, &m);
    ebur128_loudness_range (st, &lra);
    printf ("%.2f %.2f %.2f %.2f\n", i, s, m, lra);
    ebur128_destroy (&st);
    return 0;
}
