// The record file of a ZelvoFolder as a file: its name, how large it may grow, and how it is
// opened and read. Whatever stands at its name is checked before it is used: anyone who can write
// the ZelvoFolder can put a link, a pipe or a file of any size there. It is read as it comes, one
// line at a time, no further than its bound.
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

namespace zelvo {

// The record file's name in the ZelvoFolder. Never the name of an output: outputs lie in the
// folders below it.
inline constexpr std::string_view SOURCE_RECORDS_NAME = ".zelvorant_sources";

// The longest line a record can be: its fields and the longest relative path any system allows
// (32767 UTF-16 units on Windows, each at most three bytes of UTF-8), with room to spare. A longer
// line is no record and is passed over without being held.
inline constexpr std::size_t MAX_RECORD_LINE = 128 * 1024;
// How large the record file may grow: a floor for the records of outputs since removed (about
// 100000 lines), and for each file in the ZelvoFolder room for some fifty lines of a long name
// (each output gets one line when it is made and two when a date is written into it). A file
// past that was not written by the program, and reading it would only cost time.
inline constexpr std::int64_t RECORDS_FLOOR_BYTES = 16ll * 1024 * 1024;
inline constexpr std::int64_t RECORDS_PER_FILE_BYTES = 16ll * 1024;

// The record file opened for reading and for appending.
struct RecordFile {
    std::string path;
    std::unique_ptr<platform::FileReader> reader;    // none when there is no record file
    std::unique_ptr<platform::AppendFile> appender;  // for this run's records, with the reader
    std::int64_t bound = 0;                          // the most it may hold
    std::int64_t files = 0;                          // the files counted for the bound
    std::string problem;                             // why it cannot be used
};

// Opens the record file `file` of the ZelvoFolder `folder` for reading and for appending, when it
// is a file the program may use. `present`, when given, receives the keys of every file in the
// folder; otherwise they are only counted as far as the bound needs.
RecordFile open_record_file(const std::string& folder, const std::string& file,
                            std::unordered_set<std::string>* present);

// What reading the record file came to.
struct RecordRead {
    bool any = false;               // it holds at least one byte
    bool ends_in_line_feed = true;  // false when its last line was cut short
    std::string problem;            // why it cannot be used, naming it
};
// Reads `opened` from where its reader stands, no further than its bound however it grows
// meanwhile, and gives `take` each line that ended (without its line feed) and is no longer than
// MAX_RECORD_LINE. A last line without its line feed was cut short: it is not given.
RecordRead read_record_lines(RecordFile& opened, const std::function<void(std::string_view)>& take);

// Why the record file of the ZelvoFolder `folder` cannot be used, naming it; none when it can (or
// there is none). Opens it without reading it through.
std::optional<std::string> record_file_problem(const std::string& folder);

}  // namespace zelvo
