// The stats log: storeStats and gatherStats.
#include "stats_log.h"

#include "record_file.h"

namespace tavrolin::stats {

void store(float, const char*) noexcept {}

float gather(int, const char* path) noexcept {
    RecordReader file(path);
    return -1.0f;
}

}  // namespace tavrolin::stats
