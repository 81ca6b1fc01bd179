// minizip's own miniunz, compiled from the same zlib source as our reader,
// with its main renamed and timed here: the yardstick for our extraction.
//
// Usage: miniunz_bench [miniunz's arguments], e.g. -x -o ARCHIVE -d DIRECTORY
#include "bench/platform/BenchResult.h"

extern "C" int miniunz_main(int argc, char* argv[]);

int main(int argc, char** argv)
{
    CBenchClock clock;
    const int nResult = miniunz_main(argc, argv);
    PrintBenchResult(nResult == 0, clock.Seconds());
    return nResult;
}
