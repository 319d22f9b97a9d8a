// SPDX-License-Identifier: MIT
// The platform file layer: appending, sharing, inheritance and the results of reads.
#include "platform.h"
#include "test_files.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#  include "windows_system.h"
#else
#  include <fcntl.h>
#  include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <string>

namespace tavrolin::platform {
namespace {

using test::readBytes;
using test::TempDir;

bool write(FileHandle file, const std::string& bytes) {
    return writeFile(file, bytes.data(), bytes.size());
}

bool inheritable(FileHandle file) {
#if defined(_WIN32)
    DWORD flags = 0;
    return ::GetHandleInformation(reinterpret_cast<HANDLE>(file), &flags) != 0 && (flags & HANDLE_FLAG_INHERIT) != 0;
#else
    return (::fcntl(static_cast<int>(file), F_GETFD) & FD_CLOEXEC) == 0;
#endif
}

// A pipe whose writing end is already closed: its reading end, which is at its end.
FileHandle pipeWithoutWriter() {
#if defined(_WIN32)
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return noFile;
    ::CloseHandle(writeEnd);
    return reinterpret_cast<FileHandle>(readEnd);
#else
    int ends[2];
    if (::pipe(ends) != 0) return noFile;
    ::close(ends[1]);
    return ends[0];
#endif
}

// Every write through an append handle lands at the end of the file as it is then, however
// far other handles have moved that end, or cut it back, since the handle was opened.
TEST(Platform, AppendWritesLandAtTheCurrentEnd) {
    TempDir dir;
    const std::string path = dir.file("log");
    const FileHandle first = openFile(path.c_str(), OpenMode::append);
    const FileHandle second = openFile(path.c_str(), OpenMode::append);
    ASSERT_NE(first, noFile);
    ASSERT_NE(second, noFile);
    EXPECT_TRUE(write(first, "one\r\n"));
    EXPECT_TRUE(write(second, "two\r\n"));
    EXPECT_TRUE(write(first, "three\r\n"));
    EXPECT_EQ(readBytes(path), "one\r\ntwo\r\nthree\r\n");

    const FileHandle reset = openFile(path.c_str(), OpenMode::reset);
    ASSERT_NE(reset, noFile) << "a reset must not be refused while the file is open elsewhere";
    closeFile(reset);
    EXPECT_EQ(readBytes(path), "");
    EXPECT_TRUE(write(second, "four\r\n"));
    EXPECT_EQ(readBytes(path), "four\r\n");
    closeFile(first);
    closeFile(second);
}

// Open files restrict no one: another open of any kind, and deleting the file, succeed while
// the layer's handles are open; no handle passes to a child process.
TEST(Platform, OpenFilesShareEverythingAndAreNotInherited) {
    TempDir dir;
    const std::string path = dir.file("log");
    const FileHandle handles[] = {
        openFile(path.c_str(), OpenMode::append),
        openFile(path.c_str(), OpenMode::read),
        openFile(path.c_str(), OpenMode::reset),
        openFile(path.c_str(), OpenMode::existing),
    };
    for (const FileHandle file : handles) {
        ASSERT_NE(file, noFile);
        EXPECT_FALSE(inheritable(file));
    }
    EXPECT_TRUE(write(handles[0], "kept\r\n"));
    char bytes[16];
    EXPECT_EQ(readFile(handles[1], bytes, sizeof bytes), 6);
    std::error_code error;
    EXPECT_TRUE(std::filesystem::remove(path, error)) << error.message();
    for (const FileHandle file : handles) closeFile(file);
    EXPECT_FALSE(test::exists(path));
}

// An open of an existing file creates nothing, refuses a folder, and says why as POSIX does.
TEST(Platform, AnOpenOfAnExistingFileCreatesNothingAndSaysWhy) {
    TempDir dir;
    const std::string file = dir.file("log");
    test::writeBytes(file, "abc");
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    const struct {
        std::string path;
        int error;
    } refused[] = {
        {dir.file("missing"), ENOENT},
        {folder, EISDIR},
        {dir.file("log") + "/x", ENOTDIR},
        {dir.file(std::string(300, 'x')), ENAMETOOLONG},
    };
    for (const auto& [path, error] : refused) {
        errno = 0;
        EXPECT_EQ(openFile(path.c_str(), OpenMode::existing), noFile) << path;
        EXPECT_EQ(errno, error) << path;
    }
    EXPECT_FALSE(test::exists(refused[0].path));
    const FileHandle opened = openFile(file.c_str(), OpenMode::existing);
    ASSERT_NE(opened, noFile);
    char bytes[8];
    EXPECT_EQ(readFile(opened, bytes, sizeof bytes), 3);
    closeFile(opened);
}

TEST(Platform, ReadsEndWithZeroAndFailWithMinusOne) {
    TempDir dir;
    const std::string path = dir.file("log");
    test::writeBytes(path, "abc");
    char bytes[8];

    const FileHandle reader = openFile(path.c_str(), OpenMode::read);
    ASSERT_NE(reader, noFile);
    EXPECT_EQ(readFile(reader, bytes, sizeof bytes), 3);
    EXPECT_EQ(readFile(reader, bytes, sizeof bytes), 0) << "the end of the file";
    closeFile(reader);

    const FileHandle writer = openFile(path.c_str(), OpenMode::append);
    ASSERT_NE(writer, noFile);
    EXPECT_EQ(readFile(writer, bytes, sizeof bytes), -1) << "a handle that cannot read";
    closeFile(writer);

    const FileHandle pipe = pipeWithoutWriter();
    ASSERT_NE(pipe, noFile);
    EXPECT_EQ(readFile(pipe, bytes, sizeof bytes), 0) << "a pipe whose writer has gone";
    closeFile(pipe);
}

}  // namespace
}  // namespace tavrolin::platform
