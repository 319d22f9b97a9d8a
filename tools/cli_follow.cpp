// SPDX-License-Identifier: MIT
// The tavrolin tool's follow: after each change of the file, the reads from the end of the
// last whole record on. A record that the file's end cuts waits for the next change; a reset
// is a file shorter than that place, another file at the path, or bytes before the place that
// are no longer those read.
#include "cli_follow.h"

#include "cli_bytes.h"
#include "cli_output.h"
#include "cli_records.h"
#include "cli_wait.h"
#include "number_text.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace {

using namespace tavrolin::tool;

// How many bytes before its place the follow keeps, to see that they are still there.
constexpr std::size_t keptBytes = 32;

class Follow {
public:
    Follow(const char* path, Log log, bool numbered) : path_(path), log_(log), numbered_(numbered) {}

    // The first pass: the last `last` records (all when negative). False when the output failed
    // or the file could not be opened (openError).
    bool start(long long last) {
        std::deque<std::pair<long long, std::string>> kept;
        const bool put = pass([&](long long count, const std::string& line) {
            kept.emplace_back(count, line);
            if (last >= 0 && kept.size() > static_cast<std::size_t>(last)) kept.pop_front();
            return true;
        });
        if (openError_ != 0) return false;
        for (const auto& [count, line] : kept)
            if (!print(count, line)) return false;
        return put && tavrolin_finish_output() == 0;
    }

    // A pass after a change. False when the output failed.
    bool next() {
        const FileState now = fileState(path_);
        if (!now.exists) {
            if (state_.exists) std::fprintf(stderr, "tavrolin: %s: gone; waiting for it\n", path_);
            state_ = now;
            return true;
        }
        if (now == state_) return true;
        if (!state_.exists || now.device != state_.device || now.inode != state_.inode) {
            restart("another file now; following it from its start");
        } else if (now.size < place_ || tavrolin::cli::bytesAt(path_, place_ - kept_.size(), kept_.size()) != kept_) {
            restart("emptied; following from its new start");
        }
        state_ = now;
        if (stopped_) return true;
        return pass([&](long long count, const std::string& line) { return print(count, line); }) &&
               tavrolin_finish_output() == 0;
    }

    // The system's error number of the last pass, which could not open the file, or 0.
    int openError() const { return openError_; }

    // Whether the path has named another file since the last call.
    bool takeChanged() {
        const bool changed = changed_;
        changed_ = false;
        return changed;
    }

private:
    // The reads from the place on: hands each whole record's line to take, and moves the place
    // past it. False when take failed.
    template <typename Take>
    bool pass(Take take) {
        state_ = fileState(path_);
        bool taken = true;
        const Reads reads = readRecords(path_, log_, place_, state_.size, [&](const Record& record) {
            if (!record.whole || !taken) return;
            std::string line;
            if (log_ == Log::stats) {
                char text[tavrolin::maxNumberText];
                line.assign(text, tavrolin::writeNumberText(record.value, text));
            } else {
                line.assign(record.text);
            }
            if (record.delivered) ++count_;
            place_ = record.end;
            taken = take(record.delivered ? count_ : count_ + 1, line);
        });
        openError_ = reads.pass.stop == tavrolin_stop_no_file ? reads.pass.error : 0;
        kept_ = tavrolin::cli::bytesAt(path_, place_ > keptBytes ? place_ - keptBytes : 0, place_ > keptBytes ? keptBytes : place_);
        if (reads.stop == Stop::token || reads.stop == Stop::endOfText) {
            // Nothing after this is ever read, until a reset: said once, after what came before.
            stopped_ = true;
            tavrolin_finish_output();
            noteStop(path_, reads);
        }
        return taken;
    }

    void restart(const char* why) {
        std::fprintf(stderr, "tavrolin: %s: %s\n", path_, why);
        place_ = 0;
        count_ = 0;
        stopped_ = false;
        kept_.clear();
        changed_ = true;
    }

    bool print(long long count, const std::string& line) {
        if (numbered_) {
            char number[24];
            char* end = std::to_chars(number, number + sizeof number - 1, count).ptr;
            *end++ = '\t';
            if (!tavrolin_put(number, static_cast<std::size_t>(end - number))) return false;
        }
        return tavrolin_put_line(line.data(), line.size()) != 0;
    }

    const char* path_;
    Log log_;
    bool numbered_;
    FileState state_;
    std::uint64_t place_ = 0;  // the end of the last whole record read
    long long count_ = 0;      // the reads that delivered a record, to the place
    std::string kept_;         // the bytes before the place
    bool stopped_ = false;     // the reads stop before the place: nothing after it is read
    bool changed_ = false;
    int openError_ = 0;
};

// Ends the follow: 0 when the output is done or its reader has gone, 1 after the reason when
// it could not be written.
int ended() {
    const int error = tavrolin_finish_output();
    if (error == 0 || error == EPIPE) return 0;
    std::fprintf(stderr, "tavrolin: cannot write the result: %s\n", std::strerror(error));
    return 1;
}

}  // namespace

extern "C" int tavrolin_follow(const char* path, TavrolinFollowKind kind, int numbered, long long last) {
    Waiter waiter(path);
    Follow follow(path, kind == tavrolin_follow_stuff ? Log::stuff : Log::stats, numbered != 0);
    if (!follow.start(last)) {
        if (follow.openError() == 0) return ended();
        std::fprintf(stderr, "tavrolin: %s: %s\n", path, std::strerror(follow.openError()));
        return 1;
    }
    while (waiter.wait() == Waiter::Woken::change) {
        const bool polled = waiter.polling();
        if (!follow.next()) return ended();
        // A path that names a file again, or another one, is watched anew.
        if (follow.takeChanged() || polled) waiter.rewatch();
    }
    return ended();
}
