#include "app/crash_handler.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "app/log.h"
#include "app/message_box.h"

namespace zelvo {

namespace {

std::string demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? out.get() : name;
}

// "binary(symbol+0x1f) [0xaddr]" -> "symbol (binary+0x1f)"; without a symbol, the line as it is.
std::string readable_frame(const std::string& raw) {
    size_t open = raw.find('('), plus = raw.find('+', open), close = raw.find(')', open);
    if (open == std::string::npos || close == std::string::npos || plus == std::string::npos || plus > close ||
        plus == open + 1)
        return raw;
    std::string binary = raw.substr(0, open);
    if (size_t slash = binary.rfind('/'); slash != std::string::npos) binary = binary.substr(slash + 1);
    std::string symbol = demangle(raw.substr(open + 1, plus - open - 1).c_str());
    return symbol + " (" + binary + raw.substr(plus, close - plus) + ")";
}

std::mutex hider_mutex;
std::function<void()> window_hider;
pthread_t main_thread;

[[noreturn]] void on_terminate() {
    CrashInfo info = describe_exception(std::current_exception());
    info.frames = current_stack();
    if (!pthread_equal(pthread_self(), main_thread)) {
        // Only the GUI thread may open a window: from any other thread the report goes to the log
        // and to standard error.
        std::string report = format_error_report(info);
        log::logger().critical("CRITICAL CRASH:\n" + report);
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

std::vector<std::string> current_stack() {
    void* addrs[128];
    int n = backtrace(addrs, 128);
    std::vector<std::string> raw;
    if (char** syms = backtrace_symbols(addrs, n)) {
        for (int i = 0; i < n; ++i) raw.emplace_back(syms[i]);
        std::free(syms);
    }
    // Innermost first here. The frames up to the throw belong to this handler and the runtime.
    size_t first = 0;
    for (size_t i = 0; i < raw.size(); ++i)
        if (raw[i].find("__cxa_throw") != std::string::npos || raw[i].find("__cxa_rethrow") != std::string::npos)
            first = i + 1;
    if (first == 0) first = std::min<size_t>(1, raw.size());  // not from a throw: drop this function
    std::vector<std::string> frames;
    for (size_t i = raw.size(); i-- > first;) {
        std::string f = readable_frame(raw[i]);
        if (f.starts_with("__libc_start") || f.starts_with("_start")) continue;
        frames.push_back(std::move(f));
    }
    return frames;
}

void set_crash_window_hider(std::function<void()> hide) {
    std::lock_guard lock(hider_mutex);
    window_hider = std::move(hide);
}

void show_crash_dialog(const CrashInfo& info) {
    std::string report = format_error_report(info);
    log::logger().critical("CRITICAL CRASH:\n" + report);
    try {
        std::function<void()> hide;
        {
            std::lock_guard lock(hider_mutex);
            hide = window_hider;
        }
        if (hide) hide();
        show_standalone_message_box("Zelvorant Critical Error", crash_box_message(info, report), BoxIcon::Error);
    } catch (...) {
        // Nothing more can be shown; the record above is written.
    }
    std::fflush(nullptr);
    // Other threads may still run: leave without running destructors under them.
    std::_Exit(1);
}

void install_crash_handler() {
    main_thread = pthread_self();
    std::set_terminate(on_terminate);
}

}  // namespace zelvo
