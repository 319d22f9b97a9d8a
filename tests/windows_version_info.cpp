// SPDX-License-Identifier: MIT
// windows_version_info FILE: prints the version resource of FILE as Windows reads it
// (GetFileVersionInfoA, VerQueryValueA): the fixed file and product versions, the file type,
// and each string of the US English Unicode table, one "Name: value" a line. Exit status 1
// when the file has no version resource.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void printVersion(const char* name, DWORD high, DWORD low) {
    std::printf("%s: %lu.%lu.%lu.%lu\n", name, static_cast<unsigned long>(HIWORD(high)),
                static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
                static_cast<unsigned long>(LOWORD(low)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: windows_version_info FILE\n", stderr);
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(argv[1], &ignored);
    if (size == 0) {
        std::fprintf(stderr, "%s: no version resource (error %lu)\n", argv[1], ::GetLastError());
        return 1;
    }
    std::vector<char> data(size);
    if (!::GetFileVersionInfoA(argv[1], 0, size, data.data())) {
        std::fprintf(stderr, "%s: GetFileVersionInfoA failed (error %lu)\n", argv[1], ::GetLastError());
        return 1;
    }
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueA(data.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        std::fprintf(stderr, "%s: no fixed file information\n", argv[1]);
        return 1;
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    printVersion("Fixed file version", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    printVersion("Fixed product version", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    std::printf("File type: %s\n", fixed->dwFileType == VFT_DLL ? "DLL" : fixed->dwFileType == VFT_APP ? "application" : "other");
    for (const char* name : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                             "OriginalFilename", "ProductName", "ProductVersion"}) {
        const std::string query = std::string("\\StringFileInfo\\040904b0\\") + name;
        if (::VerQueryValueA(data.data(), query.c_str(), &value, &length) && length > 0)
            std::printf("%s: %s\n", name, static_cast<const char*>(value));
        else
            std::printf("%s: (none)\n", name);
    }
    return 0;
}
