// The record file of a ZelvoFolder as a file: its name, how much in it may be no record, and how it
// is opened, read and rewritten. Whatever stands at its name is checked before it is used: anyone
// who can write the ZelvoFolder can put a link, a pipe or a file of any size there. It is read as
// it comes, one line at a time, no further than its bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/append_file.h"
#include "platform/file_reader.h"
#include "platform/opened_file.h"

namespace zelvo {

// The record file's name in the ZelvoFolder. Never the name of an output: outputs lie in the
// folders below it.
inline constexpr std::string_view SOURCE_RECORDS_NAME = ".zelvorant_sources";

// The longest line a record can be: its fields and the longest relative path any system allows
// (32767 UTF-16 units on Windows, each at most three bytes of UTF-8), with room to spare. A longer
// line is no record and is passed over without being held.
inline constexpr std::size_t MAX_RECORD_LINE = 128 * 1024;
// How much of the record file may be other than the program's lines (lines cut short, damaged or
// too long, bytes of anything else): a floor, and for each file in the ZelvoFolder room for some
// fifty lines of a long name. A file past that was not written by the program, and reading it
// would only cost time. The program's own lines count for nothing here: the program rewrites the
// file when the lines of outputs no longer there build up.
inline constexpr std::int64_t RECORDS_FLOOR_BYTES = 16ll * 1024 * 1024;
inline constexpr std::int64_t RECORDS_PER_FILE_BYTES = 16ll * 1024;

// The record file opened for reading and for appending.
struct RecordFile {
    std::string path;
    std::string folder;
    std::unique_ptr<platform::FileReader> reader;    // none when there is no record file
    std::unique_ptr<platform::AppendFile> appender;  // for this run's records, with the reader
    std::int64_t bound = 0;                          // the most of it that may be no record
    std::int64_t files = -1;                         // the files counted for the bound; -1: not yet
    std::string problem;                             // why it cannot be used
};

// Opens the record file `file` of the ZelvoFolder `folder` for reading and for appending, when it
// is a file the program may use. `present`, when given, receives the keys of every file in the
// folder; otherwise they are counted only when the bound needs them.
RecordFile open_record_file(const std::string& folder, const std::string& file,
                            std::unordered_set<std::string>* present);

// What reading the record file came to.
struct RecordRead {
    bool any = false;               // it holds at least one byte
    bool ends_in_line_feed = true;  // false when its last line was cut short
    bool ours = false;              // it begins with the program's header line
    std::int64_t lines = 0;         // the lines after the header that ended, records or not
    std::int64_t bytes = 0;         // how much was read
    std::string problem;            // why it cannot be used, naming it
};
// Reads `opened` from where its reader stands and gives `take` each line after the header that
// ended (without its line feed) and is no longer than MAX_RECORD_LINE; `take` says whether it was a
// record. A last line without its line feed was cut short: it is not given. Whatever is no record
// counts against the bound, and the file is read no further than its size when opened and its
// bound, however it grows meanwhile.
RecordRead read_record_lines(RecordFile& opened, const std::function<bool(std::string_view)>& take);

// Why the record file of the ZelvoFolder `folder` cannot be used, naming it; none when it can (or
// there is none). A file within the bound is not read; a larger one is read through as records.
std::optional<std::string> record_file_problem(const std::string& folder);

// Puts `text` in place of the record file `file` of the ZelvoFolder `folder`, in one step that a
// killed program or a power cut leaves done or not done: written under a temporary name beside it,
// put on the disk, then moved over it, when the file at its name is still `expected`. False, with
// `error` set, when it was not replaced (the file there stays as it was).
bool replace_record_file(const std::string& folder, const std::string& file, const platform::FileState& expected,
                         std::string_view text, std::string* error = nullptr);

}  // namespace zelvo
