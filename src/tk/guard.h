// The catch-all around every callable that Tcl or the event queue runs: an escaping exception
// is reported and ends only that callable.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace zelvo::tk {

// Writes "Exception in Tk callback (<where>): <what>" to standard error and the diagnostic log,
// never through the program logger.
void report_callback_error(std::string_view where, std::string_view what);

// Runs fn; returns the error text when it threw, "" otherwise.
template <class F>
std::string run_guarded(std::string_view where, F&& fn) {
    try {
        fn();
        return {};
    } catch (const std::exception& e) {
        std::string what = e.what();
        if (what.empty()) what = "unknown error";
        report_callback_error(where, what);
        return what;
    } catch (...) {
        report_callback_error(where, "unknown error");
        return "unknown error";
    }
}

}  // namespace zelvo::tk
