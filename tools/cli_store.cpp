// SPDX-License-Identifier: MIT
// The tavrolin tool's stores: the module's operation, measured, or the record written by the
// tool through the records code where the file cannot be measured.
#include "cli_store.h"

#include "stats_log.h"
#include "platform.h"
#include "record_write.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

namespace {

struct FreeBlock {
    void operator()(char* block) const noexcept { std::free(block); }
};

// Runs store, a module operation that appends a record of size bytes to the regular file of
// target, and measures the file around it.
template <typename Store>
TavrolinStored measured(TavrolinTarget& target, std::uint64_t size, Store store) {
    std::error_code error;
    const std::uintmax_t before = target.sized ? target.size : std::filesystem::file_size(target.path, error);
    if (error) return {error.value(), 0, size};
    store();
    const std::uintmax_t after = std::filesystem::file_size(target.path, error);
    target.sized = !error;
    if (error) return {error.value(), 0, size};
    target.size = after;
    // Another writer may append at the same time; a file that grew by less than the record
    // cannot hold all of it.
    if (after < before + size) return {-1, after > before ? after - before : 0, size};
    return {0, size, size};
}

// Writes a record, already in its stored form, to the held file in one write.
TavrolinStored written(const TavrolinTarget& target, const char* record, std::size_t size) {
    errno = 0;
    if (tavrolin::platform::writeFile(target.file, record, size)) return {0, size, size};
    return {errno != 0 ? errno : EIO, 0, size};
}

}  // namespace

extern "C" TavrolinStored tavrolin_store_text(const TavrolinModule* module, TavrolinTarget* target,
                                              const char* text, std::size_t size) {
    const std::string_view view(text, size);
    // A record larger than memory can hold is none: the store writes nothing of it.
    const std::optional<std::size_t> held = tavrolin::storedSize<std::size_t>(view);
    const std::uint64_t recordBytes = held.value_or(0);
    if (target->regular) {
        return measured(*target, recordBytes,
                        [&] { module->storeStuff(const_cast<char*>(text), const_cast<char*>(target->path)); });
    }
    std::unique_ptr<char, FreeBlock> record(held ? static_cast<char*>(std::malloc(*held)) : nullptr);
    if (!record) return {ENOMEM, 0, recordBytes};
    const char* end = tavrolin::storeRecord(view, record.get());
    return written(*target, record.get(), static_cast<std::size_t>(end - record.get()));
}

extern "C" TavrolinStored tavrolin_store_value(const TavrolinModule* module, TavrolinTarget* target,
                                               float value) {
    char* const path = const_cast<char*>(target->path);
    char record[tavrolin::stats::numberRecordSize];
    const std::size_t size = tavrolin::stats::numberRecord(value, record);
    if (target->regular) return measured(*target, size, [&] { module->storeStats(value, path); });
    return written(*target, record, size);
}

extern "C" void tavrolin_reset_stats(const TavrolinModule* module, const char* path) {
    // A reset writes nothing: its open does all of it.
    module->storeStats(tavrolin::stats::resetValue, const_cast<char*>(path));
}
