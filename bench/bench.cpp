// SPDX-License-Identifier: MIT
// The benchmark: each operation of the module beside its floor, the bare system calls it
// cannot do without, and the ratios between them; how the cost of a gather grows with the
// file; what memory a call takes.
//
// The operations are called through the built module, loaded with dlopen and looked up by
// their exported names as a host does. The "simple path" rows call the records code directly
// (readLine and readNumber one read at a time), as the gathers did before the bulk scans.
// Everything runs on data that the benchmark writes from fixed seeds into a temporary folder
// and removes at the end. Times are medians over the repetitions.
#include "bench_data.h"
#include "floors.h"
#include "footprint.h"

#include "line_read.h"
#include "number_read.h"
#include "number_text.h"
#include "number_value.h"
#include "platform.h"
#include "record_read.h"
#include "stats_log.h"
#include "stuff_log.h"
#include "scan/vector_level.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tavrolin::bench {
namespace {

// --- The module, as a host loads it --------------------------------------------------------

class Module {
public:
    // RTLD_NOW resolves the module's undefined functions here, so a missing dependency shows up as
    // a load error and not in the middle of a timed call. RTLD_LOCAL keeps the exported names
    // private to this handle, which lets main load two modules that export the same names side by
    // side.
    explicit Module(const char* path) : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load the module: ") + ::dlerror());
        // The mangled name carries the parameter types but not the return type: "Ef" and "Pc"
        // stand for a float and a char*. A changed parameter list makes the lookup fail, while a
        // changed return type would go unnoticed, so the casts here must be kept in step with the
        // module by hand.
        storeStats = reinterpret_cast<void (*)(float, char*)>(find("_ZN7DllLink10storeStatsEfPc"));
        storeStuff = reinterpret_cast<void (*)(char*, char*)>(find("_ZN7DllLink10storeStuffEPcS0_"));
        gatherStats = reinterpret_cast<float (*)(int, char*)>(find("_ZN7DllLink11gatherStatsEiPc"));
        gatherStuff = reinterpret_cast<const char* (*)(int, char*)>(find("_ZN7DllLink11gatherStuffEiPc"));
        // dlsym gives the address of the exported object itself, so this treats recordTerminator
        // as an array of characters, not as a pointer variable that would need one more
        // dereference.
        terminator = static_cast<const char*>(find("recordTerminator"));
    }
    // After this the function pointers and terminator dangle. A Module therefore has to outlive
    // the benchmarks that call through it; main declares both modules before the run for that
    // reason.
    ~Module() { ::dlclose(handle_); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // gatherStuff's text, its block released as a host releases it.
    std::string gatherText(int count, const std::string& path) const {
        // The text is copied into a string before the block is released, since the block may be
        // gone afterwards.
        const char* block = gatherStuff(count, chars(path));
        std::string text(block);
        release(block);
        return text;
    }
    // Every block that gatherStuff returns has to go through here, because not every result is a
    // heap block.
    void release(const char* block) const {
        // The address one byte into recordTerminator lies in the module's own data, so passing it
        // to free would corrupt the heap. It is told apart by its address, not by its contents.
        if (block != terminator + 1) std::free(const_cast<char*>(block));
    }
    // The exported functions take char*, hence the cast. The pointer stays valid only while the
    // string lives unchanged, so the callers pass strings held in Data or ones that outlast the
    // call.
    static char* chars(const std::string& text) { return const_cast<char*>(text.c_str()); }

    // The constructor fills these five, and find throws for a missing symbol, so they are non-null
    // in a constructed Module and are called without a check.
    void (*storeStats)(float, char*) = nullptr;
    void (*storeStuff)(char*, char*) = nullptr;
    float (*gatherStats)(int, char*) = nullptr;
    const char* (*gatherStuff)(int, char*) = nullptr;
    const char* terminator = nullptr;

private:
    // A null address counts as a missing symbol, which is right for functions and arrays as they
    // have no null address. The exception names the symbol, so a module built with other exports
    // is recognised at once.
    void* find(const char* name) const {
        void* symbol = ::dlsym(handle_, name);
        if (symbol == nullptr) throw std::runtime_error(std::string("the module has no symbol ") + name);
        return symbol;
    }
    void* handle_;
};

// --- The data --------------------------------------------------------------------------------

constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;

// Divides by the largest unit that fits and drops the remainder: 4096 gives "4 KiB" and 1048576
// gives "1 MiB". Sizes under 1024 would come out as "0 KiB"; makeData passes powers of four times
// 1 KiB, which divide evenly. The result becomes part of benchmark names, so two sizes must not
// share a label.
std::string sizeName(std::uint64_t bytes) {
    if (bytes >= GiB) return std::to_string(bytes / GiB) + " GiB";
    if (bytes >= MiB) return std::to_string(bytes / MiB) + " MiB";
    return std::to_string(bytes / KiB) + " KiB";
}

struct DataFile {
    std::string label;  // its nominal size
    std::string path;
    std::uint64_t bytes = 0;
    std::uint64_t records = 0;
    std::string lastRecord;
    // For the files that the ratios read: their bytes, and whether they are written record by
    // record, so that each benchmark writes them again before it measures.
    std::shared_ptr<const std::string> text;
    bool appended = false;
};

DataFile writeData(const TempFolder& folder, const std::string& label, const std::string& name, const Records& records,
                   int repeated = 1) {
    DataFile file{label, folder.file(name), records.text.size() * static_cast<std::uint64_t>(repeated),
                  records.count * static_cast<std::uint64_t>(repeated), records.lastRecord, nullptr, false};
    if (!writeFile(file.path, records.text, repeated)) throw std::runtime_error("cannot write " + file.path);
    return file;
}

// Writes a file of the ratios again, as it was written. The page cache serves a file that has
// been left alone for a while more slowly (by up to two times on this project's machines), so
// each benchmark that reads one measures it freshly written.
void rewrite(const DataFile& file) {
    if (!file.text) return;
    const bool written = file.appended ? appendRecords(file.path, *file.text) : writeFile(file.path, *file.text);
    if (!written) throw std::runtime_error("cannot write " + file.path);
}

// The prefix of records that fits size bytes, cut after a record.
Records prefix(const Records& all, std::uint64_t size) {
    Records part;
    // The search starts at index size - 1, so the part kept is at most size bytes. With size 1024
    // and the last line feed at index 1020, the part is 1021 bytes long. At least one whole record
    // must fit into size, since the steps below take its terminator off.
    std::size_t end = all.text.rfind('\n', size - 1);
    part.text = all.text.substr(0, end + 1);
    // Each record ends in one line feed, so counting line feeds counts records.
    for (const char c : part.text) part.count += c == '\n';
    // Starts one byte before the final line feed, so that it finds the end of the previous record.
    // In "ab\r\ncd\r\n" the search from index 6 finds index 3, and the last record starts at 4.
    // With a single record nothing is found and the start is 0.
    const std::size_t start = part.text.rfind('\n', part.text.size() - 2);
    part.lastRecord = part.text.substr(start == std::string::npos ? 0 : start + 1);
    // Takes off the two bytes of "\r\n": "cd\r\n" becomes "cd".
    part.lastRecord.resize(part.lastRecord.size() - 2);
    return part;
}

// Everything the benchmarks work on.
struct Data {
    // The registered benchmarks hold references into this object, down to the elements of its
    // vectors. It must stay at one address, with the vectors unchanged, until the runs are over.
    // makeData hands it out behind a unique_ptr, so passing it on does not move it.
    TempFolder folder;
    // An operation and its floor each get their own file, so that both append to files that grow
    // at the same pace and neither finds the other's data in its way.
    std::string storeStuffPath, storeStuffFloorPath, storeStatsPath, storeStatsFloorPath, resetPath, resetFloorPath;
    // Terminator included, so the floor writes the same bytes as the operation: 30 + 2 = 32, the
    // number that the row's label in printRatios states as fixed text.
    std::string storedStuff;  // what storeStuff writes for the 30-byte text
    std::string storedStats;  // what storeStats writes for statsValue
    DataFile smallStuff, smallStats, bigStuff, bigStats, hugeStuff, hugeStats;
    // The same bytes as bigStuff and bigStats, written record by record as the stores append them.
    DataFile bigStuffAppended, bigStatsAppended;
    // Runs parallel to stuffBySize and statsBySize: index i is the same nominal size in all three.
    std::vector<std::uint64_t> sizes;
    std::vector<DataFile> stuffBySize, statsBySize;
};

constexpr char stuffText[] = "a 30-byte text for storeStuff.";
// sizeof counts the closing null byte, hence the - 1. The benchmark names and the printed labels
// say 30 bytes, so another length must not compile unnoticed.
static_assert(sizeof stuffText - 1 == 30);
constexpr float statsValue = 1234.567f;

std::unique_ptr<Data> makeData() {
    auto data = std::make_unique<Data>();
    const TempFolder& folder = data->folder;
    data->storeStuffPath = folder.file("store-stuff");
    data->storeStuffFloorPath = folder.file("floor-stuff");
    data->storeStatsPath = folder.file("store-stats");
    data->storeStatsFloorPath = folder.file("floor-stats");
    data->resetPath = folder.file("reset-stats");
    data->resetFloorPath = folder.file("reset-floor");
    data->storedStuff = std::string(stuffText) + "\r\n";
    char text[maxNumberText];
    data->storedStats = std::string(text, writeNumberText(statsValue, text)) + "\r\n";

    std::fprintf(stderr, "writing the data into %s ...\n", folder.path().c_str());
    const Records stuff = stuffRecords(256 * MiB);
    const Records stats = statsRecords(256 * MiB);
    data->smallStuff = writeData(folder, "1 KiB", "small-stuff", prefix(stuff, 1 * KiB));
    data->smallStats = writeData(folder, "1 KiB", "small-stats", prefix(stats, 1 * KiB));
    data->bigStuff = writeData(folder, "64 MiB", "stuff-64MiB", prefix(stuff, 64 * MiB));
    data->bigStats = writeData(folder, "4M numbers", "stats-4M", statsRecords(256 * MiB, 4'000'000));
    for (DataFile* file : {&data->smallStuff, &data->smallStats, &data->bigStuff, &data->bigStats}) {
        std::ifstream in(file->path, std::ios::binary);
        file->text = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (auto [from, to] : {std::pair{&data->bigStuff, &data->bigStuffAppended}, std::pair{&data->bigStats, &data->bigStatsAppended}}) {
        *to = *from;
        to->path = from->path + "-appended";
        to->appended = true;
        rewrite(*to);
    }
    for (std::uint64_t size = KiB; size <= 256 * MiB; size *= 4) {
        data->sizes.push_back(size);
        const std::string label = sizeName(size), name = std::to_string(size);
        data->stuffBySize.push_back(writeData(folder, label, "stuff-" + name, size == 256 * MiB ? stuff : prefix(stuff, size)));
        data->statsBySize.push_back(writeData(folder, label, "stats-" + name, size == 256 * MiB ? stats : prefix(stats, size)));
    }
    // 1 GiB: the 256 MiB texts four times over.
    data->hugeStuff = writeData(folder, "1 GiB", "stuff-1GiB", stuff, 4);
    data->hugeStats = writeData(folder, "1 GiB", "stats-1GiB", stats, 4);
    return data;
}

// --- The benchmarks ---------------------------------------------------------------------------

// The fixed arguments of every benchmark of a kind.
benchmark::internal::Benchmark* small(benchmark::internal::Benchmark* b) {
    // UseRealTime lets the wall clock decide how many iterations a run needs and what it reports,
    // so time spent waiting in the kernel counts. By default the library goes by CPU time.
    return b->Unit(benchmark::kMicrosecond)->UseRealTime();
}
benchmark::internal::Benchmark* large(benchmark::internal::Benchmark* b) {
    return b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// An operation and its floors, timed in turn, batch calls of each at a time, so that whatever
// the machine does meanwhile falls on all of them alike. Each repetition reports every call's
// time (counters t0, t1, ...: seconds per call) and the operation's time over each floor's
// (r1, r2, ...); the summary takes their medians.
using Call = std::function<void()>;

// The C library's allocator set up as MALLOC_MMAP_THRESHOLD_=bytes sets it, for the span of a
// benchmark (nothing when bytes is 0): every block of that size or more is mapped for itself
// and unmapped when it is freed. The threshold is then its default again, held fixed.
class MmapThreshold {
public:
    explicit MmapThreshold(int bytes) noexcept : set_(bytes > 0) {
        if (set_) mallopt(M_MMAP_THRESHOLD, bytes);
    }
    ~MmapThreshold() {
        // glibc stops adapting the threshold by itself once mallopt has set it, so benchmarks that
        // run after a tuned one work with a fixed 128 KiB.
        if (set_) mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    }
    MmapThreshold(const MmapThreshold&) = delete;
    MmapThreshold& operator=(const MmapThreshold&) = delete;

private:
    bool set_;
};

// The MALLOC_MMAP_THRESHOLD_ of the allocator-tuned rows.
constexpr int tunedMmapThreshold = 32768;

void registerRotation(const std::string& name, std::vector<Call> calls, int batch, bool isSmall,
                      std::vector<const DataFile*> files, int mmapThreshold = 0) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), [calls, batch, files, mmapThreshold](benchmark::State& state) {
        for (const DataFile* file : files) rewrite(*file);
        const MmapThreshold allocator(mmapThreshold);
        std::vector<double> seconds(calls.size(), 0.0);
        for (auto _ : state) {
            for (std::size_t k = 0; k < calls.size(); ++k) {
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < batch; ++i) calls[k]();
                seconds[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        }
        const double made = static_cast<double>(state.iterations()) * batch;
        for (std::size_t k = 0; k < calls.size(); ++k) {
            state.counters["t" + std::to_string(k)] = seconds[k] / made;
            if (k > 0) state.counters["r" + std::to_string(k)] = seconds[0] / seconds[k];
        }
    });
    if (isSmall) small(b);
    else large(b);
}

void registerSmall(const Module& lib, const Data& d) {
    alignas(64) static char buffer[floorBuffer];
    constexpr int batch = 20;
    registerRotation("pair/storeStuff(30-byte text)",
                     {[&] { lib.storeStuff(const_cast<char*>(stuffText), Module::chars(d.storeStuffPath)); },
                      [&] { appendFloor(d.storeStuffFloorPath.c_str(), d.storedStuff.data(), d.storedStuff.size()); }},
                     batch, true, {});
    registerRotation("pair/storeStats(1234.567)",
                     {[&] { lib.storeStats(statsValue, Module::chars(d.storeStatsPath)); },
                      [&] { appendFloor(d.storeStatsFloorPath.c_str(), d.storedStats.data(), d.storedStats.size()); }},
                     batch, true, {});
    registerRotation("pair/storeStats(-1) (reset)",
                     {[&] { lib.storeStats(-1.0f, Module::chars(d.resetPath)); },
                      [&] { truncateFloor(d.resetFloorPath.c_str()); }},
                     batch, true, {});
    for (const int threshold : {0, tunedMmapThreshold}) {
        const std::string tuned = threshold != 0 ? ", tuned allocator" : "";
        registerRotation("pair/gatherStuff(1), 1 KiB file" + tuned,
                         {[&] { lib.release(lib.gatherStuff(1, Module::chars(d.smallStuff.path))); },
                          [&] { benchmark::DoNotOptimize(readOnceFloor(d.smallStuff.path.c_str(), buffer)); },
                          [&] { benchmark::DoNotOptimize(readOnceWithBlockFloor(d.smallStuff.path.c_str(), buffer)); }},
                         batch, true, {&d.smallStuff}, threshold);
        registerRotation("pair/gatherStats(1), 1 KiB file" + tuned,
                         {[&] { benchmark::DoNotOptimize(lib.gatherStats(1, Module::chars(d.smallStats.path))); },
                          [&] { benchmark::DoNotOptimize(readOnceFloor(d.smallStats.path.c_str(), buffer)); }},
                         batch, true, {&d.smallStats}, threshold);
    }
    registerRotation("pair/gatherStuff(1), 64 MiB file",
                     {[&] { lib.release(lib.gatherStuff(1, Module::chars(d.bigStuff.path))); },
                      [&] { benchmark::DoNotOptimize(readOnceFloor(d.bigStuff.path.c_str(), buffer)); }},
                     batch, true, {&d.bigStuff});
}

// The hold on the host thread's cancellation that every operation makes: the smallest calls
// with it (the module) and without it (the benchmark's second module), and the hold alone.
void registerCancellationHold(const Module& lib, const Module& unheld, const Data& d) {
    constexpr int batch = 20;
    registerRotation("hold/storeStats(1234.567)",
                     {[&] { lib.storeStats(statsValue, Module::chars(d.storeStatsPath)); },
                      [&] { unheld.storeStats(statsValue, Module::chars(d.storeStatsFloorPath)); }},
                     batch, true, {});
    registerRotation("hold/gatherStats(1), 1 KiB file",
                     {[&] { benchmark::DoNotOptimize(lib.gatherStats(1, Module::chars(d.smallStats.path))); },
                      [&] { benchmark::DoNotOptimize(unheld.gatherStats(1, Module::chars(d.smallStats.path))); }},
                     batch, true, {&d.smallStats});
    benchmark::RegisterBenchmark("hold/the hold alone", [](benchmark::State& state) {
        for (auto _ : state) platform::restoreCancellation(platform::holdCancellation());
    })->Unit(benchmark::kNanosecond);
}

// The simple path: count line reads (or number reads) one at a time, as before the scans.
std::string simpleLines(const std::string& path, std::uint64_t count) {
    RecordReader file(path.c_str());
    // Starts out empty, so a count of 0 or a file that cannot be read gives an empty string. The
    // extra byte is for the closing null byte, on which the conversion to a string relies.
    char line[lineLimit + 1] = "";
    // Each read writes over the line before it, so what remains is the last line read.
    for (std::uint64_t i = 0; i < count && file.good(); ++i) readLine(file, line);
    return line;
}

float simpleNumbers(const std::string& path, std::uint64_t count) {
    RecordReader file(path.c_str());
    char token[tokenLimit];
    std::size_t size = 0;
    for (std::uint64_t i = 0; i < count && file.good(); ++i) {
        // A read that takes nothing does not reset size, so the length of the last number taken
        // survives it.
        if (const std::size_t taken = readNumber(file, token); taken > 0) size = taken;
    }
    // The token has no closing null byte to rely on, so its length is passed along. -1 stands for
    // no number found.
    return size > 0 ? numberValue({token, size}) : -1.0f;
}

// The vector levels that this processor offers, with the names of their rows.
std::vector<std::pair<VectorLevel, const char*>> offeredLevelNames() {
    // The base level is in the list on any processor. The comparisons below rely on the levels
    // being ordered from narrow to wide: a processor with AVX-512 gets three rows, one with AVX2
    // gets two.
    std::vector<std::pair<VectorLevel, const char*>> levels;
#if defined(__x86_64__) || defined(__i386__)
    levels.emplace_back(VectorLevel::base, "SSE2");
#else
    levels.emplace_back(VectorLevel::base, "base");
#endif
    if (offeredLevel() >= VectorLevel::avx2) levels.emplace_back(VectorLevel::avx2, "AVX2");
    if (offeredLevel() >= VectorLevel::avx512) levels.emplace_back(VectorLevel::avx512, "AVX-512");
    return levels;
}

// Registration and printing both build the name here, so they cannot drift apart. For example,
// "gatherStuff(N), 64 MiB" with "AVX2" and atOnce false gives "level/gatherStuff(N), 64 MiB,
// appended, AVX2". printRatios cuts off the first six characters, the length of "level/", so the
// prefix must keep that length.
std::string levelRow(const std::string& operation, const char* level, bool atOnce) {
    return "level/" + operation + (atOnce ? "" : ", appended") + ", " + level;
}

// The pieces that the floors of the long gathers read a file in: those of the library's larger
// block (most of a long gather's reads), then the others measured.
constexpr std::size_t floorPieces[] = {RecordReader::largeBlock, 64 * KiB, 128 * KiB, largestFloorRead};

std::string pieceName(std::size_t piece) {
    return piece >= MiB ? std::to_string(piece / MiB) + " MiB" : std::to_string(piece / KiB) + " KiB";
}

// A long gather's floors: read() of the whole file with the line-feed count and alone, in the
// library's pieces (counters t1 and t2), then read() alone in each other piece (t3 on).
std::vector<Call> longFloors(const DataFile& file, bool everyPiece) {
    static char* const buffer = static_cast<char*>(std::aligned_alloc(4096, largestFloorRead));
    std::vector<Call> floors = {[&file] {
                                    std::uint64_t lineFeeds = 0;
                                    benchmark::DoNotOptimize(readAllFloor(file.path.c_str(), buffer, floorPieces[0], &lineFeeds));
                                }};
    for (const std::size_t piece : floorPieces) {
        floors.push_back([&file, piece] { benchmark::DoNotOptimize(readAllFloor(file.path.c_str(), buffer, piece)); });
        if (!everyPiece) break;
    }
    return floors;
}

std::vector<Call> withFloors(Call operation, std::vector<Call> floors) {
    floors.insert(floors.begin(), std::move(operation));
    return floors;
}

void registerThroughput(const Module& lib, const Data& d) {
    const DataFile& stuff = d.bigStuff;
    const DataFile& stats = d.bigStats;
    // Each file as written in one go, and as built by appends (the case of a real log).
    for (const auto& [file, suffix] : {std::pair{&stuff, ""}, std::pair{&d.bigStuffAppended, ", appended"}}) {
        registerRotation(std::string("pair/gatherStuff(N), 64 MiB") + suffix,
                         withFloors([&lib, file] { lib.release(lib.gatherStuff(static_cast<int>(file->records), Module::chars(file->path))); },
                                    longFloors(*file, true)),
                         1, false, {file});
    }
    for (const auto& [file, suffix] : {std::pair{&stats, ""}, std::pair{&d.bigStatsAppended, ", appended"}}) {
        registerRotation(std::string("pair/gatherStats(N), 4M numbers") + suffix,
                         withFloors([&lib, file] { benchmark::DoNotOptimize(lib.gatherStats(static_cast<int>(file->records), Module::chars(file->path))); },
                                    longFloors(*file, true)),
                         1, false, {file});
    }
    // The records code called directly, its scans capped at each vector level that this
    // processor offers, on the file built by appends and on the one written at once.
    for (const auto& [level, name] : offeredLevelNames()) {
        for (const DataFile* file : {&stuff, &d.bigStuffAppended}) {
            registerRotation(levelRow("gatherStuff(N), 64 MiB", name, file == &stuff),
                             withFloors([level, file] {
                                            capVectorLevel(level);
                                            std::free(const_cast<char*>(stuff::gather(static_cast<int>(file->records), file->path.c_str())));
                                        },
                                        longFloors(*file, false)),
                             1, false, {file});
        }
        for (const DataFile* file : {&stats, &d.bigStatsAppended}) {
            registerRotation(levelRow("gatherStats(N), 4M numbers", name, file == &stats),
                             withFloors([level, file] {
                                            capVectorLevel(level);
                                            benchmark::DoNotOptimize(stats::gather(static_cast<int>(file->records), file->path.c_str()));
                                        },
                                        longFloors(*file, false)),
                             1, false, {file});
        }
    }
    // What a program does without the library, for comparison.
    large(benchmark::RegisterBenchmark("other/64 MiB: simple path, readLine loop", [&](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(simpleLines(stuff.path, stuff.records));
    }));
    large(benchmark::RegisterBenchmark("other/64 MiB: std::getline loop", [&](benchmark::State& state) {
        for (auto _ : state) {
            std::ifstream in(stuff.path, std::ios::binary);
            std::string line;
            for (std::uint64_t i = 0; i < stuff.records && std::getline(in, line); ++i) {
            }
            benchmark::DoNotOptimize(line);
        }
    }));
    large(benchmark::RegisterBenchmark("other/4M numbers: simple path, readNumber loop", [&](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(simpleNumbers(stats.path, stats.records));
    }));
    large(benchmark::RegisterBenchmark("other/4M numbers: std::ifstream >> float loop", [&](benchmark::State& state) {
        for (auto _ : state) {
            std::ifstream in(stats.path, std::ios::binary);
            float value = 0;
            for (std::uint64_t i = 0; i < stats.records && (in >> value); ++i) {
            }
            benchmark::DoNotOptimize(value);
        }
    }));
}

void registerGrowth(const Module& lib, const Data& d) {
    alignas(64) static char buffer[floorBuffer];
    for (std::size_t i = 0; i < d.sizes.size(); ++i) {
        const std::string size = d.stuffBySize[i].label;
        const DataFile& stuff = d.stuffBySize[i];
        const DataFile& stats = d.statsBySize[i];
        large(benchmark::RegisterBenchmark(("growth/gatherStuff(N)/" + size).c_str(), [&](benchmark::State& state) {
            for (auto _ : state) lib.release(lib.gatherStuff(static_cast<int>(stuff.records), Module::chars(stuff.path)));
        }));
        large(benchmark::RegisterBenchmark(("growth/gatherStats(N)/" + size).c_str(), [&](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(lib.gatherStats(static_cast<int>(stats.records), Module::chars(stats.path)));
        }));
        large(benchmark::RegisterBenchmark(("growth/floor: read()/" + size).c_str(), [&](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(readAllFloor(stuff.path.c_str(), buffer, floorBuffer));
        }));
    }
    for (const DataFile* file : {&d.smallStuff, &d.bigStuff, &d.hugeStuff}) {
        large(benchmark::RegisterBenchmark(("growth/gatherStuff(1)/" + file->label).c_str(),
                                           [&lib, file](benchmark::State& state) {
            for (auto _ : state) lib.release(lib.gatherStuff(1, Module::chars(file->path)));
        }));
    }
    for (const DataFile* file : {&d.smallStats, &d.bigStats, &d.hugeStats}) {
        large(benchmark::RegisterBenchmark(("growth/gatherStats(1)/" + file->label).c_str(),
                                           [&lib, file](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(lib.gatherStats(1, Module::chars(file->path)));
        }));
    }
}

// --- What the runs gave ------------------------------------------------------------------------

// Keeps each benchmark's median (or its only run): seconds per call, and its counters.
class Collector : public benchmark::ConsoleReporter {
public:
    // The library calls this with the finished runs of a benchmark. The base class still prints
    // them to the console; this override only picks out the values that the summaries need.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // With one repetition the library computes no median, so the run itself is taken. This
            // keeps the summaries working when the command line sets the repetitions to 1.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            // Runs that failed or have no iterations are left out, which also rules out a division
            // by zero below.
            if ((median || single) && !run.error_occurred && run.iterations > 0) {
                // The name as it was registered. The full name has additions such as "/real_time",
                // and the lookups by registered name would miss it.
                const std::string& name = run.run_name.function_name;
                seconds_[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
                // The counter's name is joined on with "#", for example
                // "pair/storeStats(1234.567)#r1".
                for (const auto& [counter, value] : run.counters) counters_[name + "#" + counter] = value.value;
            }
        }
    }
    // Seconds per call, or NaN for a benchmark that did not run (a filter left it out).
    double seconds(const std::string& name) const { return find(seconds_, name); }
    double counter(const std::string& name, const std::string& counter) const {
        return find(counters_, name + "#" + counter);
    }

private:
    static double find(const std::map<std::string, double>& values, const std::string& key) {
        const auto found = values.find(key);
        // NaN passes through the arithmetic of the callers, so they can compute first and test for
        // a missing result afterwards.
        return found == values.end() ? std::nan("") : found->second;
    }
    std::map<std::string, double> seconds_, counters_;
};

// Counts a megabyte as 1,000,000 bytes, unlike the file labels, which use powers of two: 64 MiB
// are 67,108,864 bytes, so reading them in 0.01 s gives 6711 MB/s.
double megabytesPerSecond(std::uint64_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

// Holds bare pointers, so the strings behind them must live until printRow returns.
struct Row {
    const char* pair;
    const char* op;
    int floor;  // its counter's number
    const char* floorName;
    // A ceiling for the ratio of times when bytes is 0, and otherwise a lower bound for the ratio
    // of speeds.
    double target;  // 0: none
    std::uint64_t bytes;  // throughput rows: the file's size, and ratios of speeds
};

// One row of the ratios: the operation's time or speed, its floor's, their ratio, the verdict.
void printRow(const Collector& c, const Row& row) {
    const auto shown = [](double seconds, std::uint64_t bytes) {
        char text[32];
        if (bytes != 0) std::snprintf(text, sizeof text, "%.0f MB/s", megabytesPerSecond(bytes, seconds));
        else std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
        return std::string(text);
    };
    const double op = c.counter(row.pair, "t0");
    const double floor = c.counter(row.pair, "t" + std::to_string(row.floor));
    const double ratio = c.counter(row.pair, "r" + std::to_string(row.floor));
    // A filter on the command line can leave a benchmark out; its row is then dropped and not
    // printed with NaN.
    if (std::isnan(op) || std::isnan(floor) || std::isnan(ratio)) return;
    // Time over time for calls; for throughput, the operation's speed over the floor's.
    const double shownRatio = row.bytes != 0 ? 1.0 / ratio : ratio;
    char target[32] = "";
    const char* verdict = "";
    if (row.target > 0) {
        // The comparison turns over with the ratio: higher is better for speeds, lower is better
        // for times.
        const bool met = row.bytes != 0 ? shownRatio >= row.target : shownRatio <= row.target;
        std::snprintf(target, sizeof target, row.bytes != 0 ? ">= %.2fx" : "<= %.2fx", row.target);
        verdict = met ? "met" : "NOT MET";
    }
    std::printf("%-46s %12s   %-36s %12s %7.3fx %9s %s\n", row.op, shown(op, row.bytes).c_str(), row.floorName,
                shown(floor, row.bytes).c_str(), shownRatio, target, verdict);
}

// The targets of the long gathers, by the scans' level (none: the module, which takes the widest).
double stuffTarget(const VectorLevel* level, bool atOnce) {
    if (level == nullptr || *level == VectorLevel::avx512) return atOnce ? 0.85 : 0.9;
    return *level == VectorLevel::avx2 ? 0.9 : 0.6;
}
double statsTarget(const VectorLevel* level) {
    if (level == nullptr || *level == VectorLevel::avx512) return 0.5;
    return *level == VectorLevel::avx2 ? 0.35 : 0.2;
}

void printRatios(const Collector& c, const Data& d) {
    std::printf("\n== Ratios: each operation timed in turn with its floor, medians of the repetitions; %u cores (nproc)\n",
                std::thread::hardware_concurrency());
    std::printf("%-46s %12s   %-36s %12s %8s %9s %s\n", "operation", "time", "floor", "time", "ratio", "target", "");
    const Row rows[] = {
        {"pair/storeStuff(30-byte text)", "storeStuff(30-byte text)", 1, "open+write+close (32 bytes)", 1.03, 0},
        {"pair/storeStats(1234.567)", "storeStats(1234.567)", 1, "open+write+close (9 bytes)", 1.03, 0},
        {"pair/storeStats(-1) (reset)", "storeStats(-1) (reset)", 1, "open(O_TRUNC)+close", 1.03, 0},
        {"pair/gatherStuff(1), 1 KiB file", "gatherStuff(1), 1 KiB file", 2, "open+read+close, 256-byte block", 1.04, 0},
        {"pair/gatherStuff(1), 1 KiB file", "gatherStuff(1), 1 KiB file", 1, "open+read+close", 0, 0},
        {"pair/gatherStats(1), 1 KiB file", "gatherStats(1), 1 KiB file", 1, "open+read+close", 1.04, 0},
        {"pair/gatherStuff(1), 64 MiB file", "gatherStuff(1), 64 MiB file", 1, "open+read(64 KiB)+close", 1.05, 0},
        {"pair/gatherStuff(1), 1 KiB file, tuned allocator", "gatherStuff(1), 1 KiB, mmap 32K", 2,
         "open+read+close, 256-byte block", 1.10, 0},
        {"pair/gatherStats(1), 1 KiB file, tuned allocator", "gatherStats(1), 1 KiB, mmap 32K", 1, "open+read+close",
         1.10, 0},
    };
    for (const Row& row : rows) printRow(c, row);
    // The long gathers: against read() in the library's pieces, and read() alone in each piece.
    const std::string libraryPiece = pieceName(floorPieces[0]);
    std::vector<std::string> names;  // the rows' texts, alive while they print
    names.reserve(64);
    const auto longRows = [&](const std::string& pair, const std::string& op, std::uint64_t bytes, bool stuffRow,
                              double target, bool everyPiece) {
        const std::string count = "read(" + libraryPiece + ") + line-feed count", alone = "read(" + libraryPiece + ") alone";
        const std::string& first = stuffRow ? count : alone;
        names.push_back(pair);
        const char* pairName = names.back().c_str();
        names.push_back(op);
        const char* opName = names.back().c_str();
        names.push_back(first);
        printRow(c, {pairName, opName, stuffRow ? 1 : 2, names.back().c_str(), target, bytes});
        names.push_back(stuffRow ? alone : count);
        printRow(c, {pairName, opName, stuffRow ? 2 : 1, names.back().c_str(), 0, bytes});
        if (!everyPiece) return;
        for (std::size_t k = 1; k < std::size(floorPieces); ++k) {
            names.push_back("read(" + pieceName(floorPieces[k]) + ") alone");
            printRow(c, {pairName, opName, static_cast<int>(k) + 2, names.back().c_str(), 0, bytes});
        }
    };
    for (const bool atOnce : {true, false}) {
        const std::string suffix = atOnce ? "" : ", appended";
        longRows("pair/gatherStuff(N), 64 MiB" + suffix, "gatherStuff(N), 64 MiB" + suffix, d.bigStuff.bytes, true,
                 stuffTarget(nullptr, atOnce), true);
        longRows("pair/gatherStats(N), 4M numbers" + suffix, "gatherStats(N), 4M numbers" + suffix, d.bigStats.bytes,
                 false, statsTarget(nullptr), true);
    }
    // The records code at each level: the targets of the wide levels are what they are for.
    for (const auto& [level, name] : offeredLevelNames()) {
        for (const bool atOnce : {true, false}) {
            const std::string stuffRow = levelRow("gatherStuff(N), 64 MiB", name, atOnce);
            const std::string statsRow = levelRow("gatherStats(N), 4M numbers", name, atOnce);
            longRows(stuffRow, stuffRow.substr(6), d.bigStuff.bytes, true, stuffTarget(&level, atOnce), false);
            longRows(statsRow, statsRow.substr(6), d.bigStats.bytes, false, statsTarget(&level), false);
        }
    }
    std::printf("(mmap 32K: the allocator set up as MALLOC_MMAP_THRESHOLD_=%d sets it; the line-feed count: %s, four sums;\n"
                " appended: the same file written record by record, as the stores append them; every file written again\n"
                " before each benchmark that reads it)\n",
                tunedMmapThreshold, lineFeedCountName());
    std::printf("\n== Without the library (speed of the file)\n");
    const struct {
        const char* name;
        std::uint64_t bytes;
    } others[] = {
        {"other/64 MiB: simple path, readLine loop", d.bigStuff.bytes},
        {"other/64 MiB: std::getline loop", d.bigStuff.bytes},
        {"other/4M numbers: simple path, readNumber loop", d.bigStats.bytes},
        {"other/4M numbers: std::ifstream >> float loop", d.bigStats.bytes},
    };
    for (const auto& other : others) {
        const double seconds = c.seconds(other.name);
        if (!std::isnan(seconds)) std::printf("%-48s %10.0f MB/s\n", other.name + 6, megabytesPerSecond(other.bytes, seconds));
    }
}

// The module beside another build's (TAVROLIN_BASE_MODULE), loaded into the same process and
// timed in turn on the same files.
const char* const baseRows[] = {"gatherStuff(1), 1 KiB file", "gatherStats(1), 1 KiB file", "gatherStuff(N), 64 MiB",
                                "gatherStuff(N), 64 MiB, appended", "gatherStats(N), 4M numbers",
                                "gatherStats(N), 4M numbers, appended"};

void registerBase(const Module& lib, const Module& base, const Data& d) {
    const auto stuffCalls = [](const Module& m, const DataFile& file, std::uint64_t count) {
        return Call([&m, &file, count] { m.release(m.gatherStuff(static_cast<int>(count), Module::chars(file.path))); });
    };
    const auto statsCalls = [](const Module& m, const DataFile& file, std::uint64_t count) {
        return Call([&m, &file, count] { benchmark::DoNotOptimize(m.gatherStats(static_cast<int>(count), Module::chars(file.path))); });
    };
    const DataFile* files[] = {&d.smallStuff, &d.smallStats, &d.bigStuff, &d.bigStuffAppended, &d.bigStats, &d.bigStatsAppended};
    for (std::size_t k = 0; k < std::size(baseRows); ++k) {
        const DataFile& file = *files[k];
        const bool stuffRow = k == 0 || k == 2 || k == 3;
        const std::uint64_t count = k < 2 ? 1 : file.records;
        const auto calls = [&](const Module& m) { return stuffRow ? stuffCalls(m, file, count) : statsCalls(m, file, count); };
        registerRotation(std::string("base/") + baseRows[k], {calls(lib), calls(base)}, k < 2 ? 20 : 1, k < 2, {&file});
    }
}

void printBase(const Collector& c, const char* basePath) {
    std::printf("\n== The module beside %s (one process, timed in turn, medians)\n", basePath);
    std::printf("%-40s %12s %12s %10s\n", "operation", "this", "that", "speed-up");
    for (const char* name : baseRows) {
        const std::string pair = std::string("base/") + name;
        const double self = c.counter(pair, "t0"), other = c.counter(pair, "t1");
        if (std::isnan(self) || std::isnan(other)) continue;
        std::printf("%-40s %9.3f us %9.3f us %9.3fx\n", name, self * 1e6, other * 1e6, other / self);
    }
}

void printCancellationHold(const Collector& c) {
    std::printf("\n== The hold on the host thread's cancellation (medians; with and without it timed in turn)\n");
    std::printf("%-34s %12s %12s %10s\n", "operation", "with", "without", "cost");
    // These names with "hold/" in front must match those that registerCancellationHold uses.
    for (const char* name : {"storeStats(1234.567)", "gatherStats(1), 1 KiB file"}) {
        const std::string pair = std::string("hold/") + name;
        const double with = c.counter(pair, "t0"), without = c.counter(pair, "t1");
        if (std::isnan(with) || std::isnan(without)) continue;
        // The cost is the difference of two medians: 1.250 us with the hold and 1.200 us without
        // it give 50.0 ns. Noise can make a difference this small come out negative.
        std::printf("%-34s %9.3f us %9.3f us %7.1f ns\n", name, with * 1e6, without * 1e6, (with - without) * 1e9);
    }
    const double alone = c.seconds("hold/the hold alone");
    if (!std::isnan(alone)) std::printf("%-34s %22s %7.1f ns\n", "the hold alone (no system call)", "", alone * 1e9);
}

void printGrowth(const Collector& c, const Data& d) {
    std::printf("\n== How the cost grows: gather of the last record of a file (median time per call)\n");
    std::printf("%10s %10s %12s %10s %12s %10s %12s %10s\n", "file", "stuff N", "gatherStuff", "MB/s", "gatherStats",
                "MB/s", "read() only", "MB/s");
    // The label from stuffBySize serves for both kinds, as makeData gives them the same label at
    // the same index. The N column shows the count of the stuff records alone. A benchmark left
    // out by a filter prints as nan here, so the table keeps its rows.
    for (std::size_t i = 0; i < d.sizes.size(); ++i) {
        const std::string& size = d.stuffBySize[i].label;
        const double stuff = c.seconds("growth/gatherStuff(N)/" + size);
        const double stats = c.seconds("growth/gatherStats(N)/" + size);
        const double read = c.seconds("growth/floor: read()/" + size);
        std::printf("%10s %10llu %10.1f us %10.0f %10.1f us %10.0f %10.1f us %10.0f\n", size.c_str(),
                    static_cast<unsigned long long>(d.stuffBySize[i].records), stuff * 1e6,
                    megabytesPerSecond(d.stuffBySize[i].bytes, stuff), stats * 1e6,
                    megabytesPerSecond(d.statsBySize[i].bytes, stats), read * 1e6,
                    megabytesPerSecond(d.stuffBySize[i].bytes, read));
    }
    std::printf("\n== gather(1) whatever the file's size (median time per call)\n");
    // Pairs the files by rank, not by equal size: the middle row sets 64 MiB of text beside the 4M
    // numbers, so each half prints its own label.
    const DataFile* pairs[][2] = {{&d.smallStuff, &d.smallStats}, {&d.bigStuff, &d.bigStats}, {&d.hugeStuff, &d.hugeStats}};
    for (const auto& pair : pairs) {
        std::printf("  gatherStuff(1) on %-8s %8.2f us     gatherStats(1) on %-10s %8.2f us\n", pair[0]->label.c_str(),
                    c.seconds("growth/gatherStuff(1)/" + pair[0]->label) * 1e6, pair[1]->label.c_str(),
                    c.seconds("growth/gatherStats(1)/" + pair[1]->label) * 1e6);
    }
}

void printFootprints(const Module& lib, const Data& d) {
    std::printf("\n== Memory of one call (heap through malloc, stack on a measured thread)\n");
    std::printf("%-44s %12s %12s %12s %12s\n", "call", "file", "heap blocks", "heap peak", "stack");
    const auto row = [](const char* what, const char* label, const std::function<void()>& call) {
        const Footprint f = footprintOf(call);
        std::printf("%-44s %12s %12ld %10zu B %10zu B\n", what, label, f.heapBlocks, f.heapPeak, f.stackBytes);
    };
    row("storeStuff(30-byte text)", "-", [&] { lib.storeStuff(const_cast<char*>(stuffText), Module::chars(d.storeStuffPath)); });
    row("storeStats(1234.567)", "-", [&] { lib.storeStats(statsValue, Module::chars(d.storeStatsPath)); });
    const auto stuffRow = [&](const char* what, const DataFile& file, std::uint64_t count) {
        row(what, file.label.c_str(), [&, count] { lib.release(lib.gatherStuff(static_cast<int>(count), Module::chars(file.path))); });
    };
    const auto statsRow = [&](const char* what, const DataFile& file, std::uint64_t count) {
        row(what, file.label.c_str(), [&, count] { lib.gatherStats(static_cast<int>(count), Module::chars(file.path)); });
    };
    stuffRow("gatherStuff(1)", d.smallStuff, 1);
    stuffRow("gatherStuff(N), the last line", d.smallStuff, d.smallStuff.records);
    stuffRow("gatherStuff(N), the last line", d.bigStuff, d.bigStuff.records);
    stuffRow("gatherStuff(N), the last line", d.stuffBySize.back(), d.stuffBySize.back().records);
    stuffRow("gatherStuff(1)", d.hugeStuff, 1);
    statsRow("gatherStats(1)", d.smallStats, 1);
    statsRow("gatherStats(N), the last number", d.smallStats, d.smallStats.records);
    statsRow("gatherStats(N), the last number", d.bigStats, d.bigStats.records);
    statsRow("gatherStats(N), the last number", d.statsBySize.back(), d.statsBySize.back().records);
    statsRow("gatherStats(1)", d.hugeStats, 1);
    std::printf("(heap peak counts usable sizes: gatherStuff's 256-byte result block, which the caller frees,\n"
                " and the read blocks of a gather that reads beyond its first read: 64 KiB, then 256 KiB in a long file)\n");
}

// The operations give what the data says before anything is timed.
void checkResults(const Module& lib, const Data& d) {
    const auto expect = [](bool holds, const std::string& what) {
        if (!holds) throw std::runtime_error("wrong result: " + what);
    };
    // The expected text comes from the generator, independently of the module. The counts fit an
    // int: a record takes at least two bytes, so 256 MiB hold at most 134,217,728 of them.
    for (const DataFile* file : {&d.smallStuff, &d.bigStuff, &d.stuffBySize.back()}) {
        expect(lib.gatherText(static_cast<int>(file->records), file->path) == file->lastRecord, "gatherStuff(N) " + file->path);
    }
    // Confirms that the simple path reaches the same line as the module, so that the two timings
    // compare equal work.
    expect(lib.gatherText(static_cast<int>(d.bigStuff.records), d.bigStuff.path) ==
               simpleLines(d.bigStuff.path, d.bigStuff.records), "the simple path on " + d.bigStuff.path);
    for (const DataFile* file : {&d.smallStats, &d.bigStats, &d.statsBySize.back()}) {
        // An exact comparison of floats is right here, since both sides should come from the same
        // decimal text.
        expect(lib.gatherStats(static_cast<int>(file->records), Module::chars(file->path)) == numberValue(file->lastRecord),
               "gatherStats(N) " + file->path);
    }
}

}  // namespace
}  // namespace tavrolin::bench

int main(int argc, char** argv) {
    using namespace tavrolin::bench;
    // Defaults that the command line can override: repetitions with medians, in an order
    // shuffled across benchmarks so that drifts of the machine spread over all of them.
    std::vector<char*> args = {argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
                              "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.2"};
    for (std::string& flag : defaults) args.push_back(flag.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
    try {
        const char* path = std::getenv("TAVROLIN_MODULE");
        const Module lib(path != nullptr && *path != '\0' ? path : TAVROLIN_MODULE_PATH);
        const std::unique_ptr<Data> data = makeData();
        checkResults(lib, *data);
        registerSmall(lib, *data);
        const Module unheld(TAVROLIN_UNHELD_MODULE_PATH);
        registerCancellationHold(lib, unheld, *data);
        registerThroughput(lib, *data);
        registerGrowth(lib, *data);
        const char* basePath = std::getenv("TAVROLIN_BASE_MODULE");
        std::unique_ptr<Module> base;
        if (basePath != nullptr && *basePath != '\0') {
            base = std::make_unique<Module>(basePath);
            registerBase(lib, *base, *data);
        }
        Collector collector;
        benchmark::RunSpecifiedBenchmarks(&collector);
        printRatios(collector, *data);
        if (base) printBase(collector, basePath);
        printCancellationHold(collector);
        printGrowth(collector, *data);
        printFootprints(lib, *data);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavrolin_bench: %s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
