// Outputs are never half-written and never replace anything but the program's own unfinished
// output of the same input: each one is written under a temporary name in its target folder and
// moved to its real name only when complete, by a move that fails when that name is taken. A job
// removes only files it made itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_times.h"
#include "platform/opened_file.h"

namespace zelvo {

// True when anything exists at `path`: a file, a folder, or a link, even one that leads nowhere.
bool entry_exists(const std::string& path);

// Size in bytes of the file at `path` (a link is followed); none when it cannot be read.
std::optional<std::int64_t> file_size_of(const std::string& path);

// Removes the entry at `path` itself (a link, not what it points to). Errors are ignored.
void remove_entry(const std::string& path);

// ExifTool writes a file in place through a sibling with this suffix; one that was killed
// leaves it behind.
inline constexpr const char* EXIFTOOL_TEMP_SUFFIX = "_exiftool_tmp";

// True for a name that only a temporary file of ours bears (".zelvo-", a ten-character tag,
// ".part", then anything, such as the output's extension or ExifTool's suffix): what a killed
// run leaves behind (see leftovers.h). Never the name of an output.
bool is_our_temporary_name(std::string_view name);

// A new, empty file with a unique hidden name in a target folder. Removed when the object goes
// away (with what ExifTool left beside it), unless it has been published under its real name.
class TempOutput {
public:
    // Creates the file exclusively in `folder`; its name ends in `suffix` (the output's
    // extension, so tools that go by the extension treat it as the output type).
    static std::optional<TempOutput> create(const std::string& folder, const std::string& suffix,
                                            std::string* error = nullptr);

    TempOutput(TempOutput&& other) noexcept;
    TempOutput& operator=(TempOutput&& other) noexcept;
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;
    ~TempOutput();

    const std::string& path() const { return path_; }

    enum class Publish { Done, Taken, Failed };
    // Gives the file the name `final_path`, unless something already exists there (Taken: the
    // existing entry is left alone and this file is still removed later). The content is flushed
    // to the disk first, unless the caller says it already is (`durable`).
    Publish publish(const std::string& final_path, std::string* error = nullptr, bool durable = false);
    // Gives the file the name `final_path` in place of the file there, in one move, when that file
    // is still `expected` (the same file, size and time); Taken otherwise. Flushed first as by
    // publish().
    Publish replace(const std::string& final_path, const platform::FileState& expected, std::string* error = nullptr,
                    bool durable = false);

    // Removes the file now.
    void discard();

private:
    explicit TempOutput(std::string path) : path_(std::move(path)) {}
    // Puts the file's content on the disk.
    bool flush_content(std::string* error) const;
    // Moves the file to `final_path` in place of whatever stands there.
    bool move_over(const std::string& final_path, std::string* error);
    // A candidate for a new temporary file: `base` (the folder with its separator at the end),
    // then a hidden name with a random tag, ending in `suffix`.
    static std::string random_path(const std::string& base, const std::string& suffix);
    std::string path_;
};

// Puts on the disk the name a move gave `path` (POSIX: its folder is flushed; on Windows the move
// was written through).
bool flush_name(const std::string& path, std::string* error = nullptr);

// Replaces the content of the existing file `to` by the bytes of `from`.
bool copy_file_contents(const std::string& from, const std::string& to, std::string* error = nullptr);

// Gives `to` the permission bits of `from` (the read-only flag among them).
bool copy_permissions(const std::string& from, const std::string& to, std::string* error = nullptr);

}  // namespace zelvo
