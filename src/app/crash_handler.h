// The crash handler: an error that reaches the top of the main thread is written to the log at
// critical level and shown in the box "Zelvorant Critical Error" (on standard error when no display
// can be opened); then the process ends with exit code 1.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace zelvo {

struct CrashInfo {
    std::string kind;                 // the error's type, "std::runtime_error"
    std::string message;              // its message
    std::vector<std::string> frames;  // the places it passed through, outermost first
};

// The error report: "Traceback (most recent call last):", one indented line per place, innermost
// last, then "<kind>: <message>".
std::string format_error_report(const CrashInfo& info);
// The box's text: "The application has crashed.", "Error: <message>", "Details:" and the report.
std::string crash_box_message(const CrashInfo& info, const std::string& report);

// A compiler's symbol or type name in readable form; the name itself when it cannot be read.
std::string demangle(const char* name);

// Kind and message of a caught error.
CrashInfo describe_exception(std::exception_ptr error);
// The calling thread's stack, outermost first, without the handler's own frames or those of the
// exception machinery.
std::vector<std::string> current_stack();

// Writes the critical record "CRITICAL CRASH:\n<report>", hides the main window (when one has been
// registered), shows the box and ends the process with exit code 1.
[[noreturn]] void show_crash_dialog(const CrashInfo& info);

// From here on, an error that leaves the main thread's code ends in show_crash_dialog, with the
// stack as it stood where the error was thrown.
void install_crash_handler();

// How to hide the main window before the box is shown; set once the main window exists.
void set_crash_window_hider(std::function<void()> hide);

}  // namespace zelvo
