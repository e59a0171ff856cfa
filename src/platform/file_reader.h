// Reading a file of the program's own at a name that anyone who can write the folder may have put
// something else at: only a regular file is read, a link is never followed and a pipe or device is
// never waited on, and a file with other names (hard links) is not taken for the program's own.
// file_reader_posix.cpp and file_reader_win.cpp implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zelvo::platform {

// Why a file with hard links is refused where the program keeps a file of its own: writing or
// removing it would reach the file at another name.
inline constexpr const char* MORE_THAN_ONE_NAME = "it has more than one name (a hard link), not a file of its own";

class FileReader {
public:
    enum class Outcome {
        Opened,
        Missing,     // nothing at the name
        NotRegular,  // a link, folder, pipe, socket, device or file of more than one name; `error` says which
        Failed,      // it cannot be opened; `error` gives the system's reason
    };
    struct Attempt {
        Outcome outcome = Outcome::Failed;
        std::unique_ptr<FileReader> file;  // when Opened
        std::string error;
    };
    static Attempt open(const std::string& path);

    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The size when it was opened.
    std::int64_t size() const { return size_; }
    // Reads at most `n` bytes into `buffer`: how many, 0 at the end, -1 with `error` set.
    std::int64_t read(char* buffer, std::size_t n, std::string* error = nullptr);

private:
    FileReader(std::intptr_t handle, std::int64_t size) : handle_(handle), size_(size) {}
    std::intptr_t handle_;
    std::int64_t size_;
};

}  // namespace zelvo::platform
