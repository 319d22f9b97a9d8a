// SPDX-License-Identifier: MIT
// Load: 16 threads in each of 4 processes append 50,000 records (10,000 under an emulator) at
// once to one stuff file, a few percent of them of 100 KB, while 2 more threads in each
// process gather from it. Every record must arrive once and whole, and every gather must
// return a text that a record holds: one 99-character piece of one of its lines, or the rest
// of one, or the start of one where a record was still being written when the gather reached
// the end of the file.
// Prints records/s, MB/s and the gathers done.
#include "emulator.h"
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tavrolin::test {
namespace {

constexpr int processes = 4;
constexpr int writersPerProcess = 16;
constexpr int gatherersPerProcess = 2;
constexpr int writers = processes * writersPerProcess;
const int records = underEmulator() ? 10000 : 50000;
constexpr std::size_t piece = 99;

// Record g: its lines, and each line's length as whole 99-character pieces and a rest (0 or at
// least 20 characters, so that every piece starts with its whole name).
bool isLong(int g) { return g % 50 == 7; }
int linesOf(int g) { return isLong(g) ? 20 : g % 3 == 0 ? 2 : 1; }
std::size_t wholePieces(int g) { return isLong(g) ? 50 : 0; }
std::size_t restOf(int g, int line) { return isLong(g) && line % 4 == 0 ? 0 : 20 + static_cast<std::size_t>(g * 7 + line) % 70; }

// Piece i of line j of record g: its name "R<g>/<j>/<i>|", then one letter up to its length.
// Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) of an overlapping copy in
// "literal" + std::string.
std::string pieceText(int g, int line, std::size_t i) {
    std::string text = "R";
    text += std::to_string(g) + "/" + std::to_string(line) + "/" + std::to_string(i) + "|";
    text.resize(i < wholePieces(g) ? piece : restOf(g, line), static_cast<char>('a' + (g + line + static_cast<int>(i)) % 26));
    return text;
}

std::string lineText(int g, int line) {
    std::string text;
    for (std::size_t i = 0; i <= wholePieces(g); ++i) text += pieceText(g, line, i);
    return text;
}

std::string recordText(int g) {
    std::string text = lineText(g, 0);
    for (int line = 1; line < linesOf(g); ++line) {
        text += '\n';  // appended on its own, as in pieceText
        text += lineText(g, line);
    }
    return text;
}

// Parses "R<g>/<j>/<i>|" at the start of text; false when text does not start so.
bool parseName(const std::string& text, int& g, int& line, std::size_t& i) {
    unsigned long long fields[3];
    std::size_t at = 1;
    if (text.empty() || text[0] != 'R') return false;
    for (int field = 0; field < 3; ++field) {
        const std::size_t start = at;
        fields[field] = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 6) {
            fields[field] = fields[field] * 10 + static_cast<unsigned>(text[at++] - '0');
        }
        if (at == start || at == text.size() || text[at++] != (field < 2 ? '/' : '|')) return false;
    }
    g = static_cast<int>(fields[0]);
    line = static_cast<int>(fields[1]);
    i = fields[2];
    return g < records && line < linesOf(g) && i <= wholePieces(g) && (i < wholePieces(g) || restOf(g, line) > 0);
}

enum class Seen { wrong, whole, start };

// What a gather returned: a whole piece, the start of one (the end of the file fell inside a
// record being written: a lone CR there reads as a CR), or something no record holds.
Seen judge(const std::string& text) {
    if (text.empty()) return Seen::whole;  // past the end, or after a line of whole pieces
    int g = 0, line = 0;
    std::size_t i = 0;
    if (!parseName(text, g, line, i)) {
        // The start of a name, cut by the end of the file.
        const bool name = text[0] == 'R' && text.find_first_not_of("0123456789/", 1) == std::string::npos;
        return name ? Seen::start : Seen::wrong;
    }
    const std::string expected = pieceText(g, line, i);
    if (text == expected) return Seen::whole;
    if (text.size() < expected.size() && expected.compare(0, text.size(), text) == 0) return Seen::start;
    if (text == expected + "\r") return Seen::start;
    return Seen::wrong;
}

struct Tally {
    long gathers = 0;
    long starts = 0;
    long wrong = 0;
};

// One process's part: its writers append their records; its gatherers gather until they end.
Tally runProcess(const Module& lib, const std::string& path, int process) {
    std::atomic<int> writing{writersPerProcess};
    std::vector<std::thread> threads;
    for (int t = 0; t < writersPerProcess; ++t) {
        threads.emplace_back([&, t] {
            for (int g = process * writersPerProcess + t; g < records; g += writers) lib.storeStuff(recordText(g), path);
            writing.fetch_sub(1);
        });
    }
    std::vector<Tally> tallies(gatherersPerProcess);
    for (int t = 0; t < gatherersPerProcess; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(process * 100 + t));
            Tally& tally = tallies[static_cast<std::size_t>(t)];
            while (writing.load() > 0) {
                // Mostly within the first thousands of reads; now and then the whole file.
                const int count = tally.gathers % 50 == 49 ? INT_MAX : 1 + static_cast<int>(random() % 20000);
                const std::string text = lib.gatherStuff(count, path);
                ++tally.gathers;
                const Seen seen = judge(text);
                if (seen == Seen::start) ++tally.starts;
                if (seen == Seen::wrong && ++tally.wrong <= 3) {
                    std::fprintf(stderr, "process %d: gatherStuff(%d) gave \"%.120s\"\n", process, count, text.c_str());
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    Tally total;
    for (const Tally& tally : tallies) {
        total.gathers += tally.gathers;
        total.starts += tally.starts;
        total.wrong += tally.wrong;
    }
    return total;
}

TEST(Load, ManyWritersAndGatherersInSeveralProcesses) {
    const Module& lib = module();
    ASSERT_TRUE(lib.loaded());
    TempDir dir;
    const std::string path = dir.file("stuff.log");

    // Each child waits for the start, runs its part and sends its tally back.
    int start[2], results[2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(results), 0);
    std::vector<pid_t> children;
    for (int process = 0; process < processes; ++process) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            char go;
            if (::read(start[0], &go, 1) != 1) ::_exit(2);
            const Tally tally = runProcess(lib, path, process);
            const bool sent = ::write(results[1], &tally, sizeof tally) == static_cast<ssize_t>(sizeof tally);
            ::_exit(sent ? 0 : 3);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(results[1]);
    const auto began = std::chrono::steady_clock::now();
    const std::string go(processes, 'g');  // one byte for each child to read
    EXPECT_EQ(::write(start[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
    ::close(start[1]);
    Tally total;
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process crashed or failed: " << status;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - began;
    for (Tally tally; ::read(results[0], &tally, sizeof tally) == static_cast<ssize_t>(sizeof tally);) {
        total.gathers += tally.gathers;
        total.starts += tally.starts;
        total.wrong += tally.wrong;
    }
    ::close(results[0]);
    EXPECT_EQ(total.wrong, 0) << "gathers returned texts that no record holds";

    // Every record once, whole, its lines together.
    const std::string bytes = readBytes(path);
    std::vector<int> times(records, 0);
    std::size_t at = 0;
    long broken = 0;
    while (at < bytes.size() && broken < 5) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the file ends inside a record";
            break;
        }
        int g = 0, line = 0;
        std::size_t i = 0;
        const std::string first = bytes.substr(at, std::min<std::size_t>(end - at, 40));
        if (!parseName(first, g, line, i) || line != 0 || i != 0) {
            ADD_FAILURE() << "a record starts with \"" << first << "\"";
            ++broken;
            at = end + 2;
            continue;
        }
        const std::string stored = [&] {
            std::string text = recordText(g);
            for (std::size_t lf = 0; (lf = text.find('\n', lf)) != std::string::npos; lf += 2) text.replace(lf, 1, "\r\n");
            return text + "\r\n";
        }();
        if (bytes.compare(at, stored.size(), stored) != 0) {
            ADD_FAILURE() << "record " << g << " is not whole";
            ++broken;
            at = end + 2;
            continue;
        }
        ++times[static_cast<std::size_t>(g)];
        at += stored.size();
    }
    int missing = 0, repeated = 0;
    for (const int n : times) {
        missing += n == 0;
        repeated += n > 1;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(repeated, 0);

    const double megabytes = static_cast<double>(bytes.size()) / 1e6;
    std::printf("%d records (%.1f MB) from %d threads in %d processes in %.2f s: %.0f records/s, %.1f MB/s\n",
                records, megabytes, writers, processes, seconds.count(), records / seconds.count(),
                megabytes / seconds.count());
    std::printf("%ld gathers beside them (%ld ended inside a record being written), %ld wrong\n", total.gathers,
                total.starts, total.wrong);
}

}  // namespace
}  // namespace tavrolin::test
