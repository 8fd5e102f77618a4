// Start-up time of the resources: music font, zoom level 10 and the built-in images,
// without the sequencer clients.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <sys/time.h>

#include "resources/KivResource.h"

int main(int argc, char** argv)
{
    if (getenv("KIVO_FONT_DIR") == nullptr) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    // Without a display the images and fonts are still made; only windows need one.
    if (!gtk_init_check(&argc, &argv)) fprintf(stderr, "no display: measuring without one\n");
    KivResource::m_sequencer_wanted = false;

    struct timeval start;
    struct timeval end;
    gettimeofday(&start, nullptr);
    KivResource::initialize();
    gettimeofday(&end, nullptr);

    const double ms = KivResource::subtractTimevals(&end, &start) / 1000.0;
    printf("BENCH resources_init_ms %.2f ms\n", ms);
    return 0;
}
