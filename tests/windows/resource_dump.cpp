// Prints what Windows itself reads from a program's resources, for the bundle's check
// (check-bundle): the version information through GetFileVersionInfoW, as Explorer's file
// properties and inventory tools see it, then the application manifest that the loader applies.
// Usage: resource_dump PROGRAM
// Output, in UTF-8 with line feeds:
//   FILEVERSION a.b.c.d
//   PRODUCTVERSION a.b.c.d
//   {name}={value}        for each string of the first translation
//   MANIFEST
//   {the manifest's bytes}
// Ends with status 1 when the program has no version information or no manifest.
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string to_utf8(const wchar_t* wide) {
    int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

std::string four_parts(DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
           std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

bool print_version(const wchar_t* path) {
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return false;
    std::vector<unsigned char> data(size);
    if (!::GetFileVersionInfoW(path, 0, size, data.data())) return false;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof *fixed) {
        return false;
    }
    std::printf("FILEVERSION %s\n",
                four_parts(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str());
    std::printf("PRODUCTVERSION %s\n",
                four_parts(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());

    struct Translation {
        WORD language;
        WORD code_page;
    }* translation = nullptr;
    if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                          reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof *translation) {
        return false;
    }
    wchar_t block[64];
    std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language,
                  translation->code_page);
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        wchar_t* value = nullptr;
        if (::VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(),
                             reinterpret_cast<void**>(&value), &length) &&
            length > 0) {
            std::printf("%s=%s\n", to_utf8(name).c_str(), to_utf8(value).c_str());
        }
    }
    return true;
}

bool print_manifest(const wchar_t* path) {
    HMODULE module = ::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (bytes) {
        std::printf("MANIFEST\n");
        std::fwrite(bytes, 1, ::SizeofResource(module, found), stdout);
    }
    ::FreeLibrary(module);
    return bytes != nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: resource_dump PROGRAM\n");
        return 2;
    }
    // Line feeds as written: the checks compare the output as it is.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    bool version = print_version(argv[1]);
    if (!version) std::printf("no version information\n");
    bool manifest = print_manifest(argv[1]);
    if (!manifest) std::printf("no manifest\n");
    return version && manifest ? 0 : 1;
}
