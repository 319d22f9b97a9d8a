// The stats log: storeStats and gatherStats.
#include "stats_log.h"

#include "number_read.h"
#include "number_text.h"
#include "number_value.h"
#include "record_file.h"

#include <bit>
#include <cstdint>

namespace tavrolin::stats {

namespace {

// The reset value -1, recognised by its bit pattern alone.
constexpr std::uint32_t resetBits = 0xBF800000;
constexpr float resetValue = -1.0f;
static_assert(std::bit_cast<std::uint32_t>(resetValue) == resetBits);

}  // namespace

void store(float value, const char* path) noexcept {
    if (std::bit_cast<std::uint32_t>(value) == resetBits) {
        resetFile(path);
        return;
    }
    char text[maxNumberText];
    appendRecord(path, {text, writeNumberText(value, text)});
}

float gather(int count, const char* path) noexcept {
    RecordReader file(path);
    // Each read whose token holds a character replaces the current value, so only the last
    // such token is converted. A read that takes nothing leaves token as it was.
    char token[tokenLimit];
    std::size_t size = 0;
    for (int read = 0; read < count && file.good(); ++read) {
        if (const std::size_t taken = readToken(file, token); taken > 0) size = taken;
    }
    return size > 0 ? numberValue({token, size}) : resetValue;
}

}  // namespace tavrolin::stats
