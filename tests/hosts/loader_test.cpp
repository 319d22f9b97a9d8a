// SPDX-License-Identifier: MIT
// The loader header: opening the module, the messages when it cannot, closing, and freeing
// gathered texts.
#include "tavrolin_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tavrolin-loader-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string file(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

bool allNull(const TavrolinModule& module) {
    return module.handle == nullptr && module.storeStats == nullptr && module.storeStuff == nullptr &&
           module.gatherStats == nullptr && module.gatherStuff == nullptr && module.recordTerminator == nullptr;
}

TEST_F(LoaderTest, OpensTheModuleAndReachesAllFiveExports) {
    TavrolinModule module;
    char error[TAVROLIN_ERROR_SIZE] = "left over";
    ASSERT_EQ(tavrolin_open(&module, TAVROLIN_MODULE_PATH, error, sizeof error), 1) << error;
    EXPECT_STREQ(error, "");
    EXPECT_STREQ(module.recordTerminator, "\n");

    std::string stuff = file("stuff.log");
    module.storeStuff(const_cast<char*>("through the loader"), stuff.data());
    const char* text = module.gatherStuff(1, stuff.data());
    EXPECT_STREQ(text, "through the loader");
    tavrolin_free_text(&module, text);  // the sanitizer build reports a leak if this does not free

    std::string stats = file("stats.log");
    module.storeStats(-1.0f, stats.data());
    EXPECT_EQ(module.gatherStats(1, stats.data()), -1.0f);  // an empty stats file reads no number

    tavrolin_close(&module);
    EXPECT_TRUE(allNull(module));
    tavrolin_close(&module);  // closing again does nothing
    tavrolin_close(nullptr);
}

// The text without a block is the terminator's zero byte in read-only memory: freeing it would
// crash or, in the sanitizer build, be reported. Null is ignored too.
TEST_F(LoaderTest, FreeTextLeavesTheTerminatorsZeroByteAlone) {
    TavrolinModule module;
    ASSERT_EQ(tavrolin_open(&module, TAVROLIN_MODULE_PATH, nullptr, 0), 1);
    tavrolin_free_text(&module, module.recordTerminator + 1);
    tavrolin_free_text(&module, nullptr);
    tavrolin_close(&module);
}

// What tavrolin_open reports when it cannot open the module or find a symbol: the module, the
// symbol, and the loader's own words.
TEST_F(LoaderTest, FailuresNameTheModuleTheSymbolAndTheLoadersReason) {
    const std::string missing = file("no-such-module.so");
    struct Case {
        std::string name;
        std::string start;   // what the message starts with
        std::string reason;  // and the loader's words within it
    } cases[] = {
        {missing, "cannot load the Tavrolin module " + missing + ": ", "No such file or directory"},
        // A library that loads but is not the module: the first export looked up is missing.
        {"libm.so.6", "the module libm.so.6 has no symbol _ZN7DllLink10storeStatsEfPc: ",
         "undefined symbol: _ZN7DllLink10storeStatsEfPc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavrolinModule module;
        char error[TAVROLIN_ERROR_SIZE];
        EXPECT_EQ(tavrolin_open(&module, c.name.c_str(), error, sizeof error), 0);
        EXPECT_TRUE(allNull(module));
        const std::string message = error;
        EXPECT_EQ(message.substr(0, c.start.size()), c.start);
        EXPECT_NE(message.find(c.reason, c.start.size()), std::string::npos) << message;
    }
}

TEST_F(LoaderTest, MessagesAreCutToTheCallersBuffer) {
    const std::string missing = file("no-such-module.so");
    TavrolinModule module;
    char error[16];
    std::memset(error, 'x', sizeof error);
    EXPECT_EQ(tavrolin_open(&module, missing.c_str(), error, sizeof error), 0);
    EXPECT_STREQ(error, std::string("cannot load the").c_str());
    EXPECT_EQ(tavrolin_open(&module, missing.c_str(), nullptr, 0), 0);  // no buffer: nothing written
    EXPECT_EQ(tavrolin_open(&module, missing.c_str(), error, 0), 0);
}

}  // namespace
