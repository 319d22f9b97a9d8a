// SPDX-License-Identifier: MIT
// The Windows file layer: resets of hidden and system files, and reads that refuse devices.
#if defined(_WIN32)

#include "platform.h"
#include "test_files.h"
#include "windows_system.h"

#include <gtest/gtest.h>

#include <process.h>

#include <string>

namespace tavrolin::platform {
namespace {

using test::readBytes;
using test::TempDir;

// A reset empties a hidden or system file (a create that asks for ordinary attributes is
// refused on one) and keeps its attributes.
TEST(PlatformWin32, ResetEmptiesHiddenAndSystemFilesAndKeepsTheirAttributes) {
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    TempDir dir;
    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM}, kept}) {
        const std::string path = dir.file("log-" + std::to_string(attributes));
        test::writeBytes(path, "1\r\n2\r\n");
        ASSERT_TRUE(::SetFileAttributesA(path.c_str(), attributes)) << ::GetLastError();
        const FileHandle file = openFile(path.c_str(), OpenMode::reset);
        EXPECT_NE(file, noFile) << attributes;
        if (file != noFile) closeFile(file);
        EXPECT_EQ(readBytes(path), "") << attributes;
        EXPECT_EQ(::GetFileAttributesA(path.c_str()) & kept, attributes) << attributes;
    }
    // A missing file is created, empty; one in a missing folder is not.
    const std::string fresh = dir.file("fresh");
    const FileHandle file = openFile(fresh.c_str(), OpenMode::reset);
    ASSERT_NE(file, noFile);
    closeFile(file);
    EXPECT_TRUE(test::exists(fresh));
    EXPECT_EQ(openFile(dir.file("missing\\fresh").c_str(), OpenMode::reset), noFile);
}

// A read from a pipe waits until its server writes, one from a console until someone types:
// such paths open for reading as files that cannot be opened. A file on a disk that a path
// names through the device namespace still opens.
TEST(PlatformWin32, ReadsRefuseConsolesPipesAndDevices) {
    const std::string name = "tavrolin-test-" + std::to_string(::_getpid());
    const std::string pipes[] = {
        "\\\\.\\pipe\\" + name, "//./pipe/" + name, "\\\\?\\pipe\\" + name, "\\??\\pipe\\" + name,
        "\\\\.\\PIPE\\" + name,
    };
    for (const std::string& path : pipes) {
        // A server instance that waits for a client and never writes.
        const HANDLE server = ::CreateNamedPipeA(("\\\\.\\pipe\\" + name).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                                 PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE) << ::GetLastError();
        const FileHandle file = openFile(path.c_str(), OpenMode::read);
        EXPECT_EQ(file, noFile) << path;
        if (file != noFile) closeFile(file);
        ::CloseHandle(server);
    }
    // Without a console (as under CI) these fail to open at all; in one, a read would wait.
    for (const char* path : {"CON", "conin$", "con.log", "C:\\CON", "\\\\.\\CON", "NUL", "nul.txt"}) {
        const FileHandle file = openFile(path, OpenMode::read);
        EXPECT_EQ(file, noFile) << path;
        if (file != noFile) closeFile(file);
    }

    TempDir dir;
    const std::string path = dir.file("log");
    test::writeBytes(path, "abc");
    const FileHandle file = openFile(("\\\\?\\" + path).c_str(), OpenMode::read);
    ASSERT_NE(file, noFile);
    char bytes[8];
    EXPECT_EQ(readFile(file, bytes, sizeof bytes), 3);
    closeFile(file);
}

}  // namespace
}  // namespace tavrolin::platform

#endif
