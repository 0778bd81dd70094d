#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace support {

// The file's bytes; throws std::runtime_error when it can't be read.
std::string read_file(const std::filesystem::path& path);
// The text of a file under /proc, or nothing once the process or thread that it tells of has
// gone: such a file can vanish between its folder's listing and its reading, or in the middle
// of the read, which then fails (ESRCH) where a stream would throw.
std::optional<std::string> read_proc_file(const std::filesystem::path& path);
// Replaces the file with `contents`, creating missing parent folders.
void write_file(const std::filesystem::path& path, std::string_view contents);

// Writes an executable script (the whole file, "#!/bin/sh" line included) as `dir`/`name`, for
// a fake program that the program under test finds through PATH; returns its path.
std::filesystem::path write_fake(const std::filesystem::path& dir, const std::string& name,
                                 std::string_view script);

// A fresh folder under the system's temporary folder, removed with everything in it on
// destruction.
class TempDir {
  public:
    TempDir();
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

    // `name` is relative to the folder; these return or take the file's full path.
    std::filesystem::path write(const std::filesystem::path& name, std::string_view contents) const;
    std::string read(const std::filesystem::path& name) const;
    bool exists(const std::filesystem::path& name) const;
    std::filesystem::path copy_in(const std::filesystem::path& source,
                                  const std::filesystem::path& name) const;

  private:
    void remove();

    std::filesystem::path path_;
};

}  // namespace support
