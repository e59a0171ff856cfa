// The real program, started as a user would, under the test's X display.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <thread>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/diagnostic_log.h"
#include "assets/assets.h"
#include "platform/process.h"
#include "support/display_required.h"
#include "support/temp_dir.h"
#include "tk/interp.h"

// Last: its macros (None, Status, Bool) would break the headers above.
#include <X11/Xlib.h>

using namespace zelvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool have_display() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// What the tests need of Xlib, loaded at run time so the tests link nothing extra.
struct X11 {
    void* lib = dlopen("libX11.so.6", RTLD_NOW);
    Display* (*open)(const char*) = lib ? reinterpret_cast<Display* (*)(const char*)>(dlsym(lib, "XOpenDisplay")) : nullptr;
    int (*close)(Display*) = lib ? reinterpret_cast<int (*)(Display*)>(dlsym(lib, "XCloseDisplay")) : nullptr;
    Atom (*atom)(Display*, const char*, Bool) = lib ? reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(lib, "XInternAtom")) : nullptr;
    Status (*send)(Display*, Window, Bool, long, XEvent*) = lib ? reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(lib, "XSendEvent")) : nullptr;
    int (*flush)(Display*) = lib ? reinterpret_cast<int (*)(Display*)>(dlsym(lib, "XFlush")) : nullptr;
    int (*get_prop)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*, unsigned char**) =
        lib ? reinterpret_cast<decltype(get_prop)>(dlsym(lib, "XGetWindowProperty")) : nullptr;
    int (*free_)(void*) = lib ? reinterpret_cast<int (*)(void*)>(dlsym(lib, "XFree")) : nullptr;

    // The window manager's close request, as the title bar's close button sends it.
    void request_close(unsigned long window) {
        Display* d = open(nullptr);
        ASSERT_TRUE(d);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = atom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW", False));
        send(d, window, False, 0, &e);
        flush(d);
        close(d);
    }

    // Width and height of the window's first _NET_WM_ICON image; 0 when it has none.
    std::pair<long, long> icon_size(unsigned long window) {
        Display* d = open(nullptr);
        if (!d) return {0, 0};
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::pair<long, long> size{0, 0};
        if (get_prop(d, window, atom(d, "_NET_WM_ICON", False), 0, 2, False, AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
            data && n == 2) {
            auto* v = reinterpret_cast<long*>(data);
            size = {v[0], v[1]};
        }
        if (data) free_(data);
        close(d);
        return size;
    }
};

std::vector<unsigned long> windows_named(const std::string& regex) {
    auto r = platform::run_process("xdotool", {"search", "--name", regex}, {5s});
    std::vector<unsigned long> ids;
    std::istringstream in(r.out);
    for (unsigned long id; in >> id;) ids.push_back(id);
    return ids;
}

std::optional<unsigned long> wait_for_window(const std::string& regex, std::vector<unsigned long> except = {},
                                             std::chrono::seconds limit = 60s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        for (auto id : windows_named(regex))
            if (std::find(except.begin(), except.end(), id) == except.end()) return id;
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

// The Tk applications on the display that answer `send`: any client of the display could run
// scripts in them.
std::vector<std::string> send_targets() {
    auto started = tk::Interp::create();
    if (!started.interp) return {"cannot ask: " + started.error};
    auto names = started.interp->call({"winfo", "interps"});
    std::vector<std::string> out;
    for (const auto& n : names.value.elements()) out.push_back(n.str());
    return out;
}

void press_ok(unsigned long window) {
    platform::run_process("xdotool", {"windowfocus", "--sync", std::to_string(window)}, {30s});
    platform::run_process("xdotool", {"key", "Return"}, {30s});
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(dir.path().c_str(), 0700);  // a private runtime folder
        fs::create_directories(dir / "tmp");
    }

    // Runs the program with this test's folders; `display` false leaves DISPLAY unset.
    platform::ProcessResult run(bool display, const std::string& tmpdir = "") {
        std::vector<std::string> args;
        args.insert(args.end(), {"-u", "no_proxy", "-u", "NO_PROXY"});
        if (!display) args.insert(args.end(), {"-u", "DISPLAY"});
        args.push_back("TMPDIR=" + (tmpdir.empty() ? (dir / "tmp").string() : tmpdir));
        args.push_back("XDG_STATE_HOME=" + (dir / "state").string());
        args.push_back("XDG_RUNTIME_DIR=" + dir.path().string());
        // The program's update check goes to a proxy on 127.0.0.1 that refuses it, never outside.
        args.push_back("https_proxy=http://127.0.0.1:1");
        args.push_back(join_path(BASE_DIR(), "zelvorant"));
        return platform::run_process("/usr/bin/env", args, {.timeout = 180s, .memory_limit = platform::NO_MEMORY_LIMIT});
    }
    std::future<platform::ProcessResult> start(bool display, const std::string& tmpdir = "") {
        return std::async(std::launch::async, [=, this] { return run(display, tmpdir); });
    }

    fs::path log_path() { return dir / "state" / "Zelvorant" / log_filename(std::chrono::system_clock::now()); }
    std::string log_text() { return fs::exists(log_path()) ? test::read_file(log_path()) : ""; }
    fs::path icon_path() { return dir / "tmp" / ("zelvorant-" + std::to_string(::getuid())) / "Zelvorant_temp_icon.ico"; }

    test::TempDir dir;
};

}  // namespace

TEST_F(Program, WithoutADisplayItSaysSoInOneLineAndExits1) {
    auto r = run(false);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("Zelvorant cannot start: no display can be opened")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // It got as far as the log, the report and the icon file.
    EXPECT_NE(log_text().find(" - INFO - --- Zelvorant v1.0.0 Startup ---\n"), std::string::npos);
    EXPECT_NE(r.out.find("--- Application Paths ---"), std::string::npos) << "the standard-output copy";
    EXPECT_EQ(test::read_file(icon_path()), *base64_decode(LOGO_B64));
}

TEST_F(Program, AnIconFileThatCannotBeWrittenIsReportedAndStartUpGoesOn) {
    fs::create_directory(icon_path().parent_path());
    ::chmod(icon_path().parent_path().c_str(), 0700);
    fs::create_directory(icon_path());  // a folder where the file belongs
    auto r = run(false);
    EXPECT_TRUE(r.out.starts_with("Error writing icon file: ") || r.out.find("\nError writing icon file: ") != std::string::npos) << r.out;
    EXPECT_TRUE(r.err.starts_with("Zelvorant cannot start: no display can be opened")) << r.err;
}

TEST_F(Program, ACrashWithoutADisplayGoesToStandardErrorAndTheLog) {
    // No temporary folder can be had: the program cannot write its icon file and crashes.
    auto r = run(false, (dir / "missing" / "tmp").string());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Zelvorant Critical Error: The application has crashed.\n\n"
                         "Error: The temporary folder cannot be determined.\n\nDetails:\nTraceback (most recent call last):\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.err.ends_with("std::runtime_error: The temporary folder cannot be determined.\n")) << r.err;
    std::string log = log_text();
    EXPECT_NE(log.find(" - CRITICAL - CRITICAL CRASH:\nTraceback (most recent call last):\n"), std::string::npos) << log;
}

TEST_F(Program, ACrashWithADisplayShowsTheBoxAndExits1) {
    if (!have_display()) ZELVO_NO_DISPLAY() << "no X display";
    auto running = start(true, (dir / "missing" / "tmp").string());
    auto box = wait_for_window("^Zelvorant Critical Error$");
    ASSERT_TRUE(box) << "no crash box";
    EXPECT_TRUE(windows_named("^Zelvorant$").empty()) << "no main window was built";
    EXPECT_EQ(send_targets(), std::vector<std::string>{}) << "the box takes no scripts from other clients";
    press_ok(*box);
    ASSERT_EQ(running.wait_for(60s), std::future_status::ready);
    auto r = running.get();
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(log_text().find("CRITICAL CRASH:"), std::string::npos);
}

TEST_F(Program, OneInstanceAtATimeAndClosingEndsWithExitCode0) {
    if (!have_display()) ZELVO_NO_DISPLAY() << "no X display";
    X11 x;
    ASSERT_TRUE(x.lib);
    auto first = start(true);
    auto main_window = wait_for_window("^Zelvorant$");
    ASSERT_TRUE(main_window) << "the main window did not appear";

    // The icon follows 200 ms later, from the PNG inside the icon file.
    std::pair<long, long> icon{0, 0};
    for (int i = 0; i < 600 && icon.first == 0; ++i, std::this_thread::sleep_for(100ms)) icon = x.icon_size(*main_window);
    EXPECT_EQ(icon, (std::pair<long, long>{256, 256}));
    EXPECT_EQ(test::read_file(icon_path()), *base64_decode(LOGO_B64));
    size_t log_size = log_text().size();

    // A second copy without a display says so on standard error.
    auto second = run(false);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "Zelvorant: Zelvorant is already running.\n");

    // With a display it shows the box, and leaves after OK.
    auto third = start(true);
    auto box = wait_for_window("^Zelvorant$", {*main_window});
    ASSERT_TRUE(box) << "no box for the second copy";
    EXPECT_EQ(send_targets(), std::vector<std::string>{}) << "neither copy takes scripts from other clients";
    press_ok(*box);
    ASSERT_EQ(third.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(third.get().exit_code, 0);
    EXPECT_EQ(log_text().size(), log_size) << "a refused copy writes nothing to the log";

    x.request_close(*main_window);
    ASSERT_EQ(first.wait_for(60s), std::future_status::ready);
    auto r = first.get();
    EXPECT_EQ(r.exit_code, 0) << r.err;

    // The lock went with the first copy: the next start gets past it.
    auto again = run(false);
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_TRUE(again.err.starts_with("Zelvorant cannot start")) << again.err;
}
