// SPDX-License-Identifier: MIT
// A host that stops its threads with pthread_cancel, deferred or asynchronous. A cancel that
// comes while an operation runs waits for the operation's end; one already pending when an
// operation starts ends the thread there, before anything is opened. The thread joins as
// cancelled, the process lives on, no descriptor or heap block is left behind, no record is
// cut, and the thread's cancellation state is the host's own.
#include "cancelled_host.h"
#include "emulator.h"
#include "leftovers.h"
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace tavrolin::test {
namespace {

// Whether ThreadSanitizer watches this build.
#if defined(__SANITIZE_THREAD__)
constexpr bool underThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool underThreadSanitizer = true;
#else
constexpr bool underThreadSanitizer = false;
#endif
#else
constexpr bool underThreadSanitizer = false;
#endif

// Whole number records only: each a number text ended by CR LF.
bool numberRecordsOnly(const std::string& bytes) {
    if (!bytes.empty() && !bytes.ends_with("\r\n")) return false;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == at || bytes.find_first_not_of("0123456789.e+-", at) != end) return false;
        at = end + 2;
    }
    return true;
}

constexpr const char* operationNames[] = {"storeStuff", "storeStats", "gatherStuff", "gatherStats"};

struct Case {
    int operation;
    bool asynchronous;
};
void PrintTo(const Case& c, std::ostream* out) {
    *out << operationNames[c.operation] << (c.asynchronous ? ", asynchronous" : ", deferred");
}

class Cancellation : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ASSERT_TRUE(lib.loaded()); }
    const Module& lib = module();
    TempDir dir;
};

// The files of a round: long calls (records of 1 MB, gathers through files of 1 and 2 MB), in
// which most cancels come while a call runs, and short ones, in which many come at a call's
// start or end, outside its hold.
struct RoundFiles {
    std::string path;
    std::string text;
};

RoundFiles filesFor(int operation, const std::string& path, bool longCalls) {
    RoundFiles files{path, longCalls ? std::string(1 << 20, 'c') : std::string("short")};
    const std::size_t size = longCalls ? 2 << 20 : 60;
    std::string bytes;
    if (operation == hostGatherStuff) {
        while (bytes.size() < size) bytes += "a line of the stuff file that the gather reads\r\n";
    } else if (operation == hostGatherStats) {
        while (bytes.size() < size / 2) bytes += "1.5\r\n-2.25e+010\r\n";
    }
    writeBytes(path, bytes);
    return files;
}

// Each round starts a thread looping on the operation, with deferred or asynchronous
// cancellation, and cancels it after a random time of up to 3 ms; the rounds alternate long
// and short calls. The thread joins as cancelled, the process lives on, the file holds whole
// records, no descriptor is left, and no block but the text of a gatherStuff that an
// asynchronous cancel ends (which the thread never receives).
TEST_P(Cancellation, ThreadLoopingOnAnOperationIsCancelledAtRandomPoints) {
    const auto [operation, asynchronous] = GetParam();
    // ThreadSanitizer's runtime takes locks of its own in every call it watches, and a cancel
    // that lands while it holds one leaves the next thread to take it waiting for good.
    if (asynchronous && underThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer's runtime cannot be cancelled asynchronously";
#if defined(__arm__)
    // ARM's unwind tables describe a frame only at its calls, so a cancel that lands elsewhere
    // cannot unwind it.
    if (asynchronous) GTEST_SKIP() << "32-bit ARM's unwind tables hold only at calls, not at every instruction";
#endif
    RoundFiles files[] = {filesFor(operation, dir.file("long"), true), filesFor(operation, dir.file("short"), false)};
    const std::set<std::string> descriptors = openDescriptors();
    // Under an emulator each gather takes long enough that fewer rounds show the same.
    const int rounds = underEmulator() ? 40 : 200;
    int inCall = 0;
    std::mt19937 random(static_cast<unsigned>(operation * 2 + asynchronous));
    for (int round = 0; round < rounds; ++round) {
        RoundFiles& f = files[round % 2];
        // The text of a gatherStuff that an asynchronous cancel ends is lost with the thread.
        const bool losesBlocks = asynchronous && operation == hostGatherStuff;
        CancelledHost host{lib.rawStoreStuff(), lib.rawStoreStats(), lib.rawGatherStuff(), lib.rawGatherStats(),
                           lib.recordTerminator() + 1, operation, asynchronous, losesBlocks, f.path.data(),
                           f.text.data(), 0, 0};
        pthread_t thread;
        ASSERT_EQ(::pthread_create(&thread, nullptr, tavrolin_call_until_cancelled, &host), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ASSERT_EQ(::pthread_cancel(thread), 0);
        inCall += __atomic_load_n(&host.started, __ATOMIC_SEQ_CST) != __atomic_load_n(&host.finished, __ATOMIC_SEQ_CST);
        void* result = nullptr;
        ASSERT_EQ(::pthread_join(thread, &result), 0);
        ASSERT_EQ(result, PTHREAD_CANCELED) << "round " << round;
        if (operation == hostStoreStuff) {
            // No record cut short: the file holds whole records only.
            const std::string stored = f.text + "\r\n";
            const std::string bytes = readBytes(f.path);
            ASSERT_EQ(bytes.size() % stored.size(), 0u) << "round " << round;
            for (std::size_t at = 0; at < bytes.size(); at += stored.size()) {
                ASSERT_TRUE(bytes.compare(at, stored.size(), stored) == 0) << "round " << round;
            }
            writeBytes(f.path, "");
        } else if (operation == hostStoreStats) {
            ASSERT_TRUE(numberRecordsOnly(readBytes(f.path))) << "round " << round;
        }
    }
    std::printf("%s, %s: %d cancels, %d of them while a call ran\n", operationNames[operation],
                asynchronous ? "asynchronous" : "deferred", rounds, inCall);
    const std::set<std::string> after = openDescriptors();
    std::string left;
    for (const std::string& fd : after) {
        if (descriptors.count(fd) == 0) left += " " + fd + " -> " + std::filesystem::read_symlink("/proc/self/fd/" + fd).string();
    }
    EXPECT_EQ(after, descriptors) << "left:" << left;
    EXPECT_FALSE(leaksFound()) << "LeakSanitizer found blocks that nothing points to";
}

INSTANTIATE_TEST_SUITE_P(EachOperation, Cancellation,
                         ::testing::Values(Case{0, false}, Case{1, false}, Case{2, false}, Case{3, false},
                                           Case{0, true}, Case{1, true}, Case{2, true}, Case{3, true}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(operationNames[info.param.operation]) +
                                    (info.param.asynchronous ? "Asynchronous" : "Deferred");
                         });

// The thread's cancellation state and type, read without changing them.
struct CancelSettings {
    int state = -1;
    int type = -1;
    bool operator==(const CancelSettings&) const = default;
};
CancelSettings currentSettings() {
    CancelSettings now;
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &now.state);
    ::pthread_setcancelstate(now.state, nullptr);
    ::pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &now.type);
    ::pthread_setcanceltype(now.type, nullptr);
    return now;
}

// Every operation, once each, with the file at path.
void callEach(const Module& lib, const std::string& path) {
    lib.storeStuff("text", path);
    lib.storeStats(2.5f, path);
    lib.gatherStuff(1, path);
    lib.gatherStats(2, path);
    lib.storeStats(-1.0f, path);
}

// After every operation the thread's state and type are what the host had set.
TEST(CancelSettings, EveryCallLeavesTheHostsStateAndType) {
    TempDir dir;
    for (const int state : {PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_DISABLE}) {
        for (const int type : {PTHREAD_CANCEL_DEFERRED, PTHREAD_CANCEL_ASYNCHRONOUS}) {
            CancelSettings after;
            std::thread([&] {
                ::pthread_setcanceltype(type, nullptr);
                ::pthread_setcancelstate(state, nullptr);
                callEach(module(), dir.file("log"));
                after = currentSettings();
                ::pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
            }).join();
            EXPECT_EQ(after, (CancelSettings{state, type})) << "set: state " << state << ", type " << type;
        }
    }
}

struct PendingCancel {
    const Module* lib;
    std::string path;
    int state;
    bool returned = false;
    CancelSettings after;
};

void* callsWithACancelPending(void* arg) {
    PendingCancel& p = *static_cast<PendingCancel*>(arg);
    ::pthread_setcancelstate(p.state, nullptr);
    ::pthread_cancel(::pthread_self());
    p.lib->storeStuff("text", p.path);
    p.lib->storeStats(2.5f, p.path);
    p.lib->gatherStuff(1, p.path);
    p.lib->gatherStats(2, p.path);
    p.after = currentSettings();
    p.returned = true;
    ::pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    ::pthread_testcancel();
    return nullptr;
}

// A cancel pending when an operation starts: with cancellation enabled the thread ends at the
// start of the first call, which has done nothing; with it disabled the calls do their work
// and the cancel stays pending for the host.
TEST(CancelSettings, CancelPendingWhenACallStarts) {
    TempDir dir;
    const std::set<std::string> descriptors = openDescriptors();
    for (const int state : {PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_DISABLE}) {
        PendingCancel p{&module(), dir.file(std::to_string(state)), state, false, {}};
        pthread_t thread;
        ASSERT_EQ(::pthread_create(&thread, nullptr, callsWithACancelPending, &p), 0);
        void* result = nullptr;
        ASSERT_EQ(::pthread_join(thread, &result), 0);
        EXPECT_EQ(result, PTHREAD_CANCELED);
        if (state == PTHREAD_CANCEL_ENABLE) {
            EXPECT_FALSE(p.returned);
            EXPECT_FALSE(exists(p.path)) << "the first call opened its file";
        } else {
            EXPECT_TRUE(p.returned);
            EXPECT_EQ(p.after, (CancelSettings{PTHREAD_CANCEL_DISABLE, PTHREAD_CANCEL_DEFERRED}));
            EXPECT_EQ(readBytes(p.path), "text\r\n2.5\r\n");
        }
    }
    EXPECT_EQ(openDescriptors(), descriptors);
}

}  // namespace
}  // namespace tavrolin::test
