// Stands in for a program that the platform layer starts. Two records, by the caller's choice:
// - by default, its own path and then each argument, as the C runtime's rules split the
//   command line, to "arguments.txt" in the current folder, UTF-8, each followed by a NUL (an
//   argument may hold a line break);
// - when USER_CONTEXT_TEST_FAKES names a folder (the end-to-end tests' fakes), what the
//   shell-script fakes of the other systems record there: the arguments joined by blanks as a
//   line appended to "{name}-args", and the current folder's "answer.json" as the tool found
//   it on starting copied to "{name}-saw", {name} being this program's file name without
//   ".exe".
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

bool write_file(const std::wstring& path, const wchar_t* mode, const std::string& bytes) {
    std::FILE* file = ::_wfopen(path.c_str(), mode);
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

std::string read_file(const wchar_t* path) {
    std::string bytes;
    std::FILE* file = ::_wfopen(path, L"rb");
    if (!file) return bytes;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.append(buffer, got);
    }
    std::fclose(file);
    return bytes;
}

std::wstring own_name(const wchar_t* self) {
    std::wstring name(self);
    name.erase(0, name.find_last_of(L"\\/") + 1);
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0) {
        name.resize(name.size() - 4);
    }
    return name;
}

int record_for_fakes(const std::wstring& folder, const wchar_t* self, int argc, wchar_t** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string argument = to_utf8(argv[i]);
        argument.pop_back();
        line += (i > 1 ? " " : "") + argument;
    }
    const std::wstring stem = folder + L"\\" + own_name(self);
    bool saw = write_file(stem + L"-saw", L"wb", read_file(L"answer.json"));
    bool args = write_file(stem + L"-args", L"ab", line + "\n");
    return saw && args ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t self[MAX_PATH * 4];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    if (const wchar_t* fakes = ::_wgetenv(L"USER_CONTEXT_TEST_FAKES"); fakes && *fakes) {
        return record_for_fakes(fakes, self, argc, argv);
    }
    std::string record = to_utf8(self);
    for (int i = 1; i < argc; ++i) record += to_utf8(argv[i]);
    return write_file(L"arguments.txt", L"wb", record) ? 0 : 1;
}
