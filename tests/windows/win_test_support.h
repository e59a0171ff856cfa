// What the Windows tests share: the child programs' paths, a temporary folder whose name holds
// blanks, emoji and CJK, and waiting for processes and files.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win_text.h"

namespace zelvo::wintest {

// The full path of the child program zelvo_NAME.exe, built beside this test program.
std::string helper(std::string_view name);

// A fresh folder in the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "\\" + std::string(name); }

private:
    std::string path_;
};

bool write_file(const std::string& path, std::string_view data);
// None when the file cannot be read.
std::optional<std::string> read_file(const std::string& path);
// The file's content once it exists; none when it does not appear within `within`.
std::optional<std::string> wait_for_file(const std::string& path, std::chrono::milliseconds within);

// True when the process `pid` has ended (or is gone) within `within`.
bool process_ends(unsigned long pid, std::chrono::milliseconds within);
// Ends a process the test left behind, so a failure does not leave it running.
void end_process(unsigned long pid);

// The number after "WORD " on a line of `text`; 0 when there is none.
unsigned long number_after(const std::string& text, std::string_view word);

}  // namespace zelvo::wintest
