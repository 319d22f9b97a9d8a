// SPDX-License-Identifier: MIT
// A host that stops its threads with pthread_cancel. A cancel that comes while an operation
// runs waits for the operation's end; one already pending when an operation starts ends the
// thread there, before anything is opened. The process lives on, no descriptor or heap block
// is left behind, no record is cut, and the thread's cancellation state is the host's own.
#include "emulator.h"
#include "leftovers.h"
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace tavrolin::test {
namespace {

// A host thread that calls one operation over and over until it is cancelled. Plain pthreads,
// as a host that cancels its threads has them; the loop holds nothing across a call.
struct Worker {
    const Module* lib;
    int operation;
    char* path;
    char* text;
    std::atomic<long> started{0};
    std::atomic<long> finished{0};
};

enum Operation { storeStuff, storeStats, gatherStuff, gatherStats };
constexpr const char* operationNames[] = {"storeStuff", "storeStats", "gatherStuff", "gatherStats"};

void callOnce(Worker& w, long call) {
    switch (w.operation) {
    case storeStuff: w.lib->rawStoreStuff()(w.text, w.path); break;
    case storeStats: w.lib->storeStats(call % 50 == 49 ? -1.0f : static_cast<float>(call), w.path); break;
    case gatherStuff: {
        const char* block = w.lib->rawGatherStuff()(INT_MAX, w.path);
        if (block != w.lib->recordTerminator() + 1) std::free(const_cast<char*>(block));
        break;
    }
    case gatherStats: w.lib->gatherStats(INT_MAX, w.path); break;
    }
}

void* loopUntilCancelled(void* worker) {
    Worker& w = *static_cast<Worker*>(worker);
    for (long call = 0;; ++call) {
        w.started.fetch_add(1);
        callOnce(w, call);
        w.finished.fetch_add(1);
    }
    return nullptr;
}

class Cancellation : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(lib.loaded()); }
    const Module& lib = module();
    TempDir dir;
};

// Each round starts a thread looping on the operation and cancels it after a random time of
// up to 3 ms: most cancels come while a call runs, inside its reads or writes. Records of
// 1 MB, and gathers through files of 1 and 2 MB, so that the calls take a while.
TEST_P(Cancellation, ThreadLoopingOnAnOperationIsCancelledAtRandomPoints) {
    const int operation = GetParam();
    const std::string path = dir.file("log");
    std::string text(1 << 20, 'c');
    const std::string stored = text + "\r\n";
    if (operation == gatherStuff) {
        std::string lines;
        while (lines.size() < (2 << 20)) lines += "a line of the stuff file that the gather reads\r\n";
        writeBytes(path, lines);
    } else if (operation == gatherStats) {
        std::string numbers;
        while (numbers.size() < (1 << 20)) numbers += "1.5\r\n-2.25e+010\r\n";
        writeBytes(path, numbers);
    }
    const std::set<std::string> descriptors = openDescriptors();
    // Under an emulator each gather takes long enough that fewer rounds show the same.
    const int rounds = underEmulator() ? 25 : 100;
    int inCall = 0;
    std::mt19937 random(static_cast<unsigned>(operation));
    for (int round = 0; round < rounds; ++round) {
        Worker w{&lib, operation, const_cast<char*>(path.c_str()), text.data()};
        pthread_t thread;
        ASSERT_EQ(::pthread_create(&thread, nullptr, loopUntilCancelled, &w), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ASSERT_EQ(::pthread_cancel(thread), 0);
        inCall += w.started.load() != w.finished.load();
        void* result = nullptr;
        ASSERT_EQ(::pthread_join(thread, &result), 0);
        EXPECT_EQ(result, PTHREAD_CANCELED);
        if (operation == storeStuff) {
            // No record cut short: the file holds whole records only.
            const std::string bytes = readBytes(path);
            ASSERT_EQ(bytes.size() % stored.size(), 0u) << "round " << round;
            for (std::size_t at = 0; at < bytes.size(); at += stored.size()) {
                ASSERT_TRUE(bytes.compare(at, stored.size(), stored) == 0) << "round " << round;
            }
            writeBytes(path, "");
        }
    }
    std::printf("%s: %d cancels, %d of them while a call ran\n", operationNames[operation], rounds, inCall);
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_FALSE(leaksFound()) << "LeakSanitizer found blocks that nothing points to";
}

INSTANTIATE_TEST_SUITE_P(EachOperation, Cancellation, ::testing::Range(0, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return operationNames[info.param]; });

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
