// The stuff log: storeStuff and gatherStuff.
#include "stuff_log.h"

#include "line_read.h"
#include "record_file.h"

#include <cstdlib>
#include <cstring>

namespace tavrolin::stuff {

namespace {

static_assert(resultBlock > lineLimit, "a line read must fit the result block");

}  // namespace

void store(const char* text, const char* path) noexcept {
    if (text == nullptr) return;
    appendRecord(path, {text, std::strlen(text)});
}

const char* gather(int count, const char* path) noexcept {
    auto* block = static_cast<char*>(std::malloc(resultBlock));
    if (block == nullptr) return nullptr;
    block[0] = '\0';

    RecordReader file(path);
    for (int read = 1; read <= count; ++read) {
        if (!file.good()) {
            // Every read from here on fails and leaves the empty text, so none is made.
            block[0] = '\0';
            break;
        }
        readLine(file, read == count ? block : nullptr);
    }
    return block;
}

}  // namespace tavrolin::stuff
