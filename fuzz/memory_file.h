// SPDX-License-Identifier: MIT
// A file in memory that the records code opens by path, as it opens any file: a memfd named
// through /proc/self/fd, so that no input touches the disk.
#ifndef TAVROLIN_FUZZ_MEMORY_FILE_H
#define TAVROLIN_FUZZ_MEMORY_FILE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tavrolin::fuzz {

class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("tavrolin-fuzz", MFD_CLOEXEC)) {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const char* path() const { return path_.c_str(); }

    void set(std::string_view bytes) const {
        if (::ftruncate(fd_, 0) != 0 ||
            ::pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
            std::perror("memory file");
            std::abort();
        }
    }

    std::string bytes() const {
        std::string all;
        char block[65536];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(fd_, block, sizeof block, at);
            if (got <= 0) return all;
            all.append(block, static_cast<std::size_t>(got));
            at += got;
        }
    }

private:
    int fd_;
    std::string path_;
};

// Stops the run with the input's finding; libFuzzer keeps the input that caused it.
[[noreturn]] inline void finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

// Printable bytes as they are, others as \xNN, for a finding's message.
inline std::string shown(std::string_view bytes) {
    std::string out;
    for (const unsigned char c : bytes.substr(0, 300)) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            const char hex[] = "0123456789ABCDEF";
            out += {'\\', 'x', hex[c >> 4], hex[c & 15]};
        }
    }
    return bytes.size() > 300 ? out + "..." : out;
}

}  // namespace tavrolin::fuzz

#endif
