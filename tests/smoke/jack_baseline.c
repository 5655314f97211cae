/* A trivial JACK client: one input and one output port, the input copied to the output, and
   nothing else. It runs beside the application in the same server, so the late cycles it counts
   are the machine's and the server's own, the baseline against which the application's are read.
   Usage: jack_baseline [CLIENT_NAME]
   SIGUSR1 starts the "after the mark" counts (the smoke script sends it when the application's
   warm-up is over); SIGTERM or SIGINT prints the totals and exits. All counting happens in the
   process callback with plain stores to atomics; the main thread only reads them. */
#define _POSIX_C_SOURCE 200809L

#include <jack/jack.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

typedef struct
{
    atomic_uint_fast64_t cycles;
    atomic_uint_fast64_t late;         /* finished more than a period after the cycle began */
    atomic_uint_fast64_t lateEntries;  /* entered more than a period after the cycle began */
    atomic_uint_fast64_t gaps;         /* entered more than 1.5 periods after the cycle before */
    atomic_uint_fast64_t slow;         /* its own copy took longer than a period */
    atomic_uint_fast64_t xruns;        /* the server's, from its xrun callback */
    atomic_uint_fast64_t worstUs;      /* latest finish after the cycle's start */
} Counts;

static Counts counts;
static jack_port_t* inPort;
static jack_port_t* outPort;
static jack_client_t* client;
static jack_time_t previousStart;

static volatile sig_atomic_t stopRequested = 0;
static volatile sig_atomic_t markRequested = 0;

static void bump (atomic_uint_fast64_t* counter)
{
    atomic_store_explicit (counter, atomic_load_explicit (counter, memory_order_relaxed) + 1, memory_order_relaxed);
}

static int process (jack_nframes_t frames, void* arg)
{
    (void) arg;
    const jack_time_t entered = jack_get_time();

    const float* in = (const float*) jack_port_get_buffer (inPort, frames);
    float* out = (float*) jack_port_get_buffer (outPort, frames);
    memcpy (out, in, frames * sizeof (float));

    const jack_time_t finished = jack_get_time();

    jack_nframes_t cycleFrames;
    jack_time_t cycleStart, nextStart;
    float periodUs;
    if (jack_get_cycle_times (client, &cycleFrames, &cycleStart, &nextStart, &periodUs) != 0)
        periodUs = (float) ((double) frames * 1.0e6 / (double) jack_get_sample_rate (client));
    else
    {
        /* The cycle's start is the server's estimate and may fall a little after our entry. */
        if ((double) ((int64_t) entered - (int64_t) cycleStart) > periodUs)
            bump (&counts.lateEntries);

        const uint64_t afterStart = finished > cycleStart ? finished - cycleStart : 0;
        if ((double) afterStart > periodUs)
            bump (&counts.late);
        if (afterStart > atomic_load_explicit (&counts.worstUs, memory_order_relaxed))
            atomic_store_explicit (&counts.worstUs, afterStart, memory_order_relaxed);
    }

    if ((double) (finished - entered) > periodUs)
        bump (&counts.slow);
    if (previousStart != 0 && (double) (entered - previousStart) > 1.5 * periodUs)
        bump (&counts.gaps);
    previousStart = entered;

    bump (&counts.cycles);
    return 0;
}

static int xrun (void* arg)
{
    (void) arg;
    bump (&counts.xruns);
    return 0;
}

static void onSignal (int sig)
{
    if (sig == SIGUSR1)
        markRequested = 1;
    else
        stopRequested = 1;
}

typedef struct { uint64_t cycles, late, lateEntries, gaps, slow, xruns; } Snapshot;

static Snapshot snapshot (void)
{
    Snapshot s;
    s.cycles = atomic_load (&counts.cycles);
    s.late = atomic_load (&counts.late);
    s.lateEntries = atomic_load (&counts.lateEntries);
    s.gaps = atomic_load (&counts.gaps);
    s.slow = atomic_load (&counts.slow);
    s.xruns = atomic_load (&counts.xruns);
    return s;
}

static void print (const char* label, Snapshot s)
{
    printf ("baseline %s: cycles %llu late %llu late_entries %llu gaps %llu slow %llu xruns %llu\n", label,
            (unsigned long long) s.cycles, (unsigned long long) s.late, (unsigned long long) s.lateEntries,
            (unsigned long long) s.gaps, (unsigned long long) s.slow, (unsigned long long) s.xruns);
}

int main (int argc, char** argv)
{
    const char* name = argc > 1 ? argv[1] : "baseline";
    jack_status_t status;
    client = jack_client_open (name, JackNoStartServer, &status);
    if (client == NULL)
    {
        fprintf (stderr, "jack_baseline: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    struct sigaction action;
    memset (&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, NULL);
    sigaction (SIGINT, &action, NULL);
    sigaction (SIGUSR1, &action, NULL);

    inPort = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    outPort = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (inPort == NULL || outPort == NULL
        || jack_set_process_callback (client, process, NULL) != 0
        || jack_set_xrun_callback (client, xrun, NULL) != 0
        || jack_activate (client) != 0)
    {
        fprintf (stderr, "jack_baseline: could not set up the client\n");
        jack_client_close (client);
        return 1;
    }

    printf ("baseline ready: %u frames at %u Hz, %s\n", (unsigned) jack_get_buffer_size (client),
            (unsigned) jack_get_sample_rate (client), jack_is_realtime (client) ? "real-time" : "not real-time");
    fflush (stdout);

    Snapshot mark = { 0, 0, 0, 0, 0, 0 };
    int marked = 0;
    const struct timespec pause = { 0, 20 * 1000 * 1000 };
    while (! stopRequested)
    {
        nanosleep (&pause, NULL);
        if (markRequested && ! marked)
        {
            mark = snapshot();
            marked = 1;
        }
    }

    const Snapshot all = snapshot();
    jack_deactivate (client);
    jack_client_close (client);

    print ("in all", all);
    if (marked)
    {
        const Snapshot after = { all.cycles - mark.cycles, all.late - mark.late, all.lateEntries - mark.lateEntries,
                                 all.gaps - mark.gaps, all.slow - mark.slow, all.xruns - mark.xruns };
        print ("after the mark", after);
    }
    printf ("baseline worst finish after the cycle's start: %llu us\n",
            (unsigned long long) atomic_load (&counts.worstUs));
    return 0;
}
