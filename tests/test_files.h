// SPDX-License-Identifier: MIT
// Test helpers: a temporary folder per test and whole-file reads and writes.
#ifndef TAVROLIN_TEST_FILES_H
#define TAVROLIN_TEST_FILES_H

#include <gtest/gtest.h>

#if defined(_WIN32)
#  include <process.h>
#else
#  include <stdlib.h>
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace tavrolin::test {

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
public:
#if defined(_WIN32)
    // The system's temporary folder, a name of this process's that no other folder has yet.
    TempDir() {
        static std::atomic<unsigned> made{0};
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        const std::string prefix = "tavrolin-" + std::to_string(::_getpid()) + "-";
        for (int attempt = 0; attempt < 1000; ++attempt) {
            std::filesystem::path candidate = base / (prefix + std::to_string(made++));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                path_ = std::move(candidate);
                return;
            }
        }
        ADD_FAILURE() << "cannot make a folder in " << base;
    }
#else
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrolin-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
#endif
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string readBytes(const std::string& path) {
    // Whole buffers at a time: files of a hundred megabytes take a moment, even unoptimised.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

}  // namespace tavrolin::test

#endif
