// A file that only grows at its end and is put on the disk on request, for records that must
// survive a killed program or a power cut. append_file_posix.cpp and append_file_win.cpp
// implement it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zelvo::platform {

class AppendFile {
public:
    // Opens `path` for appending, creating it when it is missing and `create` holds. Only a regular
    // file of one name is opened: a link at the name is not followed, a pipe or device is not
    // waited on, and a file with hard links is refused (MORE_THAN_ONE_NAME).
    // None, with `error` set, when it cannot be opened; `missing` tells when nothing was there.
    static std::unique_ptr<AppendFile> open(const std::string& path, std::string* error = nullptr, bool create = true,
                                            bool* missing = nullptr);

    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Writes `bytes` whole at the file's end (a write that stopped half-way is reported).
    bool append(std::string_view bytes, std::string* error = nullptr);
    // True once everything appended is on the disk.
    bool flush(std::string* error = nullptr);

private:
    explicit AppendFile(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_;
    std::string path_;
};

}  // namespace zelvo::platform
