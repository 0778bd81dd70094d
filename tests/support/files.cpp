/*
 * Whole-file reads and writes for the tests, and temporary folders that clean up after themselves.
 * TempDir's own methods resolve a name against path_ and mostly hand the work to the free
 * functions. An empty path_ marks an object that owns no folder: a move leaves its source so, and
 * remove() then does nothing, which keeps each folder with one owner.
 */
#include "support/files.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "support/process.hpp"

namespace fs = std::filesystem;

namespace support {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<std::string> read_proc_file(const fs::path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        // A /proc file usually reports size 0, so its length can't be asked for beforehand; the
        // loop reads until a read returns 0.
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Text gathered so far is dropped, so a caller never takes half a file for a whole one.
        if (got < 0) return std::nullopt;
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

void write_file(const fs::path& path, std::string_view contents) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Closing flushes the buffer, so an error at the last moment, such as a full disk, shows in
    // the check below, as does a failed open.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

fs::path write_fake(const fs::path& dir, const std::string& name, std::string_view script) {
    const fs::path path = dir / name;
    write_file(path, script);
    // This replaces the mode rather than adding to it, so the script ends as 0755 whatever the
    // umask.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return path;
}

TempDir::TempDir() {
    // mkdtemp overwrites the six X's in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "user-context-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    remove();
    path_ = std::exchange(other.path_, {});
    return *this;
}

TempDir::~TempDir() {
    remove();
}

fs::path TempDir::write(const fs::path& name, std::string_view contents) const {
    write_file(path_ / name, contents);
    return path_ / name;
}

std::string TempDir::read(const fs::path& name) const {
    return read_file(path_ / name);
}

bool TempDir::exists(const fs::path& name) const {
    return fs::exists(path_ / name);
}

fs::path TempDir::copy_in(const fs::path& source, const fs::path& name) const {
    const fs::path target = path_ / name;
    if (target.has_parent_path()) fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target;
}

// A test may have taken write permission away to make a write fail; give it back first so that
// nothing is left behind.
void TempDir::remove() {
    if (path_.empty()) return;
    // Errors go to a code, not an exception, because the destructor and the noexcept move
    // assignment call this.
    std::error_code error;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::recursive_directory_iterator it(path_, error);
    while (!error && it != fs::recursive_directory_iterator()) {
        // Changing permissions follows symbolic links, so a link is passed over lest its target
        // outside the folder be changed.
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        // The increment is what opens a subfolder, so its permissions must be restored before
        // this.
        it.increment(error);
    }
    fs::remove_all(path_, error);
    path_.clear();
}

}  // namespace support
