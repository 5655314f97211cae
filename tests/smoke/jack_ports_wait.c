/* Waits for a client's ports in a JACK server through one client of its own, opened once.
   Polling with jack_lsp opens and closes a client each time, and the JACK library can hang a
   client for good in its close when another client opens at that moment, the application's
   among them: the fewer clients come and go around the application, the rarer that is.
   Usage: jack_ports_wait PREFIX SECONDS
   Prints how many ports the server lists whose names begin with PREFIX, once there are any, and
   exits 0; exits 1 when none came within SECONDS, 2 when no server answered. Its client is not
   closed but left with the process, as any program that exits leaves one, so that its own close
   cannot hang either. */
#define _POSIX_C_SOURCE 200809L

#include <jack/jack.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int countPorts (jack_client_t* client, const char* pattern)
{
    const char** ports = jack_get_ports (client, pattern, NULL, 0);
    int count = 0;

    if (ports != NULL)
    {
        while (ports[count] != NULL)
            ++count;
        jack_free (ports);
    }

    return count;
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf (stderr, "usage: jack_ports_wait PREFIX SECONDS\n");
        return 2;
    }

    char pattern[256];
    snprintf (pattern, sizeof pattern, "^%s", argv[1]);
    const int polls = atoi (argv[2]) * 20;

    jack_status_t status;
    jack_client_t* client = jack_client_open ("tavro_ports_wait", JackNoStartServer, &status);
    if (client == NULL)
        return 2;

    const struct timespec pause = { 0, 50 * 1000 * 1000 };

    for (int i = 0; i <= polls; ++i)
    {
        const int count = countPorts (client, pattern);
        if (count > 0)
        {
            printf ("%d\n", count);
            return 0;
        }
        nanosleep (&pause, NULL);
    }

    return 1;
}
