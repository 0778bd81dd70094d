// Stands in for a program that the platform layer starts: writes its own path and then each
// argument, as the C runtime's rules split the command line, to "arguments.txt" in the current
// folder, UTF-8, each followed by a NUL (an argument may hold a line break).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string to_utf8(const wchar_t* wide) {
    int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
    return utf8;  // the terminating NUL included
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t self[MAX_PATH * 4];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    std::string record = to_utf8(self);
    for (int i = 1; i < argc; ++i) record += to_utf8(argv[i]);
    std::FILE* file = ::_wfopen(L"arguments.txt", L"wb");
    if (!file) return 1;
    std::fwrite(record.data(), 1, record.size(), file);
    return std::fclose(file) == 0 ? 0 : 1;
}
