#include "app/crash_handler.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "base/log.h"
#include "platform/platform.h"

namespace zelvo {

std::string demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? out.get() : name;
}

namespace {

std::mutex hider_mutex;
std::function<void()> window_hider;
std::thread::id main_thread;

// The crash record: the report's lines, each kept to one line in the log (an error's text may
// hold a file name).
std::vector<std::string> crash_log_lines(const CrashInfo& info) {
    std::vector<std::string> lines{"CRITICAL CRASH:", "Traceback (most recent call last):"};
    for (const auto& f : info.frames) lines.push_back("  " + f);
    lines.push_back(info.kind + ": " + info.message);
    return lines;
}

[[noreturn]] void on_terminate() {
    CrashInfo info = describe_exception(std::current_exception());
    info.frames = current_stack();
    if (std::this_thread::get_id() != main_thread) {
        // Only the GUI thread may open a window: from any other thread the report goes to the log
        // and to standard error.
        std::string report = format_error_report(info);
        log::logger().log_lines(log::Level::Critical, crash_log_lines(info));
        std::fprintf(stderr, "Zelvorant Critical Error\n%s\n", crash_box_message(info, report).c_str());
        std::fflush(nullptr);
        std::_Exit(1);
    }
    show_crash_dialog(info);
}

}  // namespace

std::string format_error_report(const CrashInfo& info) {
    std::string out = "Traceback (most recent call last):\n";
    for (const auto& f : info.frames) out += "  " + f + "\n";
    out += info.kind + ": " + info.message;
    return out;
}

std::string crash_box_message(const CrashInfo& info, const std::string& report) {
    return "The application has crashed.\n\nError: " + info.message + "\n\nDetails:\n" + report;
}

CrashInfo describe_exception(std::exception_ptr error) {
    CrashInfo info;
    if (!error) {
        info.kind = "std::terminate";
        info.message = "terminate called without an active exception";
        return info;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        info.kind = demangle(typeid(e).name());
        info.message = e.what();
    } catch (...) {
        const std::type_info* t = abi::__cxa_current_exception_type();
        info.kind = t ? demangle(t->name()) : "unknown";
        info.message = "unknown error";
    }
    return info;
}

void set_crash_window_hider(std::function<void()> hide) {
    std::lock_guard lock(hider_mutex);
    window_hider = std::move(hide);
}

void show_crash_dialog(const CrashInfo& info) {
    std::string report = format_error_report(info);
    log::logger().log_lines(log::Level::Critical, crash_log_lines(info));
    try {
        std::function<void()> hide;
        {
            std::lock_guard lock(hider_mutex);
            hide = window_hider;
        }
        if (hide) hide();
        platform::show_message_box("Zelvorant Critical Error", crash_box_message(info, report), platform::MessageIcon::error);
    } catch (...) {
        // Nothing more can be shown; the record above is written.
    }
    std::fflush(nullptr);
    // Other threads may still run: leave without running destructors under them.
    std::_Exit(1);
}

void install_crash_handler() {
    main_thread = std::this_thread::get_id();
    std::set_terminate(on_terminate);
}

}  // namespace zelvo
