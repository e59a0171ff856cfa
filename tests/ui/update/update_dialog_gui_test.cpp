/*
 * Drives the update dialog by itself, without the background check that normally brings it up. A
 * local server plays the store page and a callback that records URLs takes the browser's place, so
 * a button's effect can be read from three things: the log, the list of opened URLs and whether
 * the window has gone. The button tests open a dialog, invoke a button, pump events until the
 * window is destroyed and only then compare. The recorded URLs and the browser's pretended result
 * live in the fixture, so tests that loop over cases reset them before each one.
 */
#include "ui/update/update_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "ui/widgets/gui_fixture.h"

using namespace zelvo;
using namespace zelvo::updater;
using test::LocalHttpServer;
using test::bypass_proxies;
using test::closed_port;
using log::Level;

namespace {

// Looked up at each call, so no static of this file depends on the colour table being initialised
// first.
const Palette& light() { return WIN11_COLORS.at("light"); }


class UpdateDialogGui : public test::GuiTest {
protected:
    static void SetUpTestSuite() {
        bypass_proxies();
    }

    // Paths are compared whole, so one with a query string would get the 404. The redirect's
    // Location is relative, and the client has to resolve it against the server's own address.
    LocalHttpServer server{[](const std::string&, const std::string& path) -> std::optional<std::string> {
        if (path == "/store") return LocalHttpServer::response_with_body(200, "<html>store</html>", "text/html");
        if (path == "/moved-store") return LocalHttpServer::response(301, "Location: /store\r\n");
        return LocalHttpServer::response_with_body(404, "<html>gone</html>", "text/html");
    }};

    std::vector<std::string> opened;
    // What the recorded browser launch reports. The callback reads it at the click, so it can be
    // changed after the settings were made.
    bool browser_starts = true;

    // The fallback address is only ever recorded, not contacted. The callback stores the URL
    // before it returns its result, so a launch that fails still appears in the list.
    UpdateSettings settings(const std::string& store_path = "/store") {
        UpdateSettings s;
        s.store_url = server.url(store_path);
        s.fallback_url = "https://www.zelvorant.example/";
        s.allow_plain_http_for_tests = true;
        s.open_browser = [this](const std::string& url) {
            opened.push_back(url);
            return browser_starts;
        };
        return s;
    }

    // Opens the dialog over the root window and runs pending events, so that its widgets exist and
    // are laid out when the caller looks at them. The caller keeps the returned pointer to reach
    // the buttons.
    std::shared_ptr<UpdateAvailableDialog> open_dialog(const std::string& release_url,
                                                       UpdateSettings s, const IconFunc& icon = {},
                                                       const std::string& latest = "1.1.0") {
        auto d = UpdateAvailableDialog::open(root, "v1.0.0", latest, release_url, light(), icon, BTN_SECONDARY,
                                             std::move(s));
        in().update();
        return d;
    }

    // Takes the path, not the dialog, because callers ask about a window that may already be
    // destroyed. Gives false if it still exists after five seconds.
    bool gone(const std::string& path) {
        return pump_until([&] { return !in().window_exists(path); }, 5000);
    }
};

}  // namespace

TEST_F(UpdateDialogGui, ShowsTheVersionsAndThreeButtons) {
    int icon_calls = 0;
    std::string icon_window;
    auto d = open_dialog("https://dl.example/z.exe", settings(), [&](const ui::Window& w) {
        ++icon_calls;
        icon_window = w.path();
    });
    const std::string w = d->win.path();
    EXPECT_EQ(in().text("wm", "title", w), "Zelvorant v1.0.0: Update Available");
    EXPECT_EQ(in().text("wm", "resizable", w), "0 0");
    // Being its own toplevel shows that this is a separate window and not a frame inside the main
    // one; the grab checked below makes it modal.
    EXPECT_EQ(in().text("winfo", "toplevel", w), w);
    EXPECT_EQ(in().text("winfo", "parent", w), ".");
    EXPECT_EQ(in().text("grab", "current"), w);
    EXPECT_EQ(in().text(w, "cget", "-background"), light().bg);
    EXPECT_EQ(icon_calls, 1);
    EXPECT_EQ(icon_window, w);
    // The window reaches its final size only as events are handled, so the width is waited for;
    // the height is then read once.
    ASSERT_TRUE(pump_until([&] { return in().text("winfo", "width", w) == "650"; }, 5000));
    EXPECT_EQ(in().text("winfo", "height", w), "250");

    auto shown = texts(w);
    // The texts come depth first and without empty ones: heading, message and three buttons make
    // 5. A new label in the dialog shifts these indexes.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_NE(shown[0].find("New Zelvorant Version Available!"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[1],
              "You are currently running Zelvorant v1.0.0.\n\nA new version of Zelvorant (1.1.0) is available to "
              "download.");
    EXPECT_EQ(shown[2], "Download Update");
    EXPECT_EQ(shown[3], "Download from Microsoft Store");
    EXPECT_EQ(shown[4], "Skip for now");
    // The three buttons sit side by side, inside the window.
    const int right = d->btn_skip.root_x() + d->btn_skip.width();
    EXPECT_LT(d->btn_download.root_x(), d->btn_store.root_x());
    EXPECT_LT(d->btn_store.root_x(), d->btn_skip.root_x());
    EXPECT_LE(right, d->win.root_x() + d->win.width());
    EXPECT_LE(d->btn_skip.root_y() + d->btn_skip.height(), d->win.root_y() + d->win.height());

    std::filesystem::create_directories("screenshots");
    const char* display = std::getenv("DISPLAY");
    // The condition is never true, so this is a pause of 400 ms that keeps handling events, which
    // gives the dialog time to be drawn before the picture is taken.
    pump_until([] { return false; }, 400);
    auto r = platform::run_process("import", {"-display", display ? display : ":0", "-window", "root",
                                              "screenshots/update_dialog.png"},
                                   {.timeout = std::chrono::seconds(20)});
    EXPECT_TRUE(r.ok()) << r.error << r.err;
}

TEST_F(UpdateDialogGui, ALongOrForgedVersionStaysOnOneCleanLineInsideTheWindow) {
    auto d = open_dialog("https://dl.example/", settings(), {}, "2.0\nFAKE LINE " + std::string(200, 'x'));
    auto shown = texts(d->win.path());
    ASSERT_GE(shown.size(), 2u);
    // The line break must vanish without a space in its place, giving "2.0FAKE LINE "; "FAKE" then
    // starts 3 characters after the "2". If the joined text were missing, npos + 3 would wrap
    // round to 2, where the message has other text, so the check fails as it should.
    EXPECT_EQ(shown[1].find("FAKE"), shown[1].find("2.0FAKE LINE ") + 3);
    // The version ends in 200 x's, so the lack of a run of 100 proves a cut without fixing its
    // exact length.
    EXPECT_EQ(shown[1].find(std::string(100, 'x')), std::string::npos) << "the version text is cut";
    EXPECT_LE(d->btn_skip.root_y() + d->btn_skip.height(), d->win.root_y() + d->win.height());
}

TEST_F(UpdateDialogGui, DownloadOpensOnlyAnHttpsLink) {
    // The flags are separate because an empty link is neither opened nor reported as refused. The
    // scheme may be in capitals, while a space or a line break rules out even an https link.
    struct Case {
        std::string url;
        bool opens;
        bool refused;
    } cases[] = {
        {"https://dl.example/Zelvorant%20Setup.exe", true, false},
        {"HTTPS://DL.EXAMPLE/z.exe", true, false},
        {"", false, false},
        {"file:///etc/passwd", false, true},
        {"http://dl.example/z.exe", false, true},
        {"https://dl.example/a b", false, true},
        {"https://dl.example/\n2026-01-01 - forged", false, true},
    };
    for (const auto& c : cases) {
        opened.clear();
        // A new capture for each case, so records[0] is this case's click.
        test::LogCapture log;
        auto d = open_dialog(c.url, settings());
        const std::string w = d->win.path();
        d->btn_download.invoke();
        // The dialog closes whether or not the link was accepted.
        EXPECT_TRUE(gone(w)) << c.url;
        auto records = log.records();
        ASSERT_GE(records.size(), 1u) << c.url;
        EXPECT_EQ(records[0].level, Level::Info);
        EXPECT_EQ(records[0].message.rfind("Update Checker: User clicked download. Opening URL: ", 0), 0u);
        EXPECT_EQ(records[0].message.find('\n'), std::string::npos);
        // For a link with a line break only the prefix and the absence of the break are checked,
        // not how the rest is written to the log.
        if (c.url.find('\n') == std::string::npos) {
            EXPECT_EQ(records[0].message, "Update Checker: User clicked download. Opening URL: " + c.url);
        }
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
        if (c.refused) {
            ASSERT_EQ(records.size(), 2u) << c.url;
            EXPECT_EQ(records[1].level, Level::Warning);
            EXPECT_EQ(records[1].message, "Update Checker: Download link refused: only https:// addresses are opened.");
        } else {
            EXPECT_EQ(records.size(), 1u) << c.url;
        }
    }
}

TEST_F(UpdateDialogGui, TheStoreButtonOpensTheStorePageOrTheFallback) {
    // The lines are those expected after the click's own record. Each case that has one also ends
    // at the fallback page, which the expected URLs below rely on.
    struct Case {
        std::string what;
        std::string store_path;
        bool browser_starts;
        std::vector<std::pair<Level, std::string>> lines;
        bool opens_store;
    } cases[] = {
        {"200", "/store", true, {}, true},
        {"redirect to 200", "/moved-store", true, {}, true},
        {"browser fails", "/store", false,
         {{Level::Warning, "Update Checker: Failed to launch browser. Diverting to fallback website."}}, true},
        {"404", "/missing", true,
         {{Level::Warning, "Update Checker: Store returned status 404 (Product not found). Diverting to fallback website."}},
         false},
    };
    for (const auto& c : cases) {
        opened.clear();
        browser_starts = c.browser_starts;
        test::LogCapture log;
        auto s = settings(c.store_path);
        // Kept for the comparison: after a redirect the browser must get the address from the
        // settings, "/moved-store", and not the page it led to.
        const std::string store = s.store_url;
        auto d = open_dialog("https://dl.example/", s);
        const std::string w = d->win.path();
        d->btn_store.invoke();
        EXPECT_TRUE(gone(w)) << c.what;
        auto records = log.records();
        ASSERT_EQ(records.size(), 1 + c.lines.size()) << c.what;
        EXPECT_EQ(records[0].level, Level::Info);
        EXPECT_EQ(records[0].message, "Update Checker: User clicked Microsoft Store download.");
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(records[1 + i].level, c.lines[i].first) << c.what;
            EXPECT_EQ(records[1 + i].message, c.lines[i].second) << c.what;
        }
        std::vector<std::string> expected;
        // Order counts. With a failing browser the list is the store, then the fallback; with a
        // 404 the store is never opened and the fallback stands alone.
        if (c.opens_store) expected.push_back(store);
        if (!c.lines.empty()) expected.push_back("https://www.zelvorant.example/");
        EXPECT_EQ(opened, expected) << c.what;
    }
    // The store page is asked for as a browser would.
    auto heads = server.request_heads();
    // The server belongs to this test's fixture and collects requests over all cases, so the first
    // head is from the "200" case.
    ASSERT_FALSE(heads.empty());
    EXPECT_EQ(heads[0].rfind("GET /store HTTP/1.1\r\n", 0), 0u) << heads[0];
    EXPECT_NE(heads[0].find("\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64)\r\n"), std::string::npos);
}

TEST_F(UpdateDialogGui, AStoreThatCannotBeReachedIsAnErrorAndTheFallbackOpens) {
    test::LogCapture log;
    auto s = settings();
    // Nothing listens on this port, so the connection itself fails and no status arrives. That is
    // logged as an error, where a 404 is only a warning.
    s.store_url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/store";
    auto d = open_dialog("https://dl.example/", s);
    const std::string w = d->win.path();
    d->btn_store.invoke();
    EXPECT_TRUE(gone(w));
    auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].level, Level::Error);
    // The reason in the brackets depends on the system, so only the text before and after it is
    // compared.
    EXPECT_EQ(records[1].message.rfind("Update Checker: Error reaching Store link (", 0), 0u) << records[1].message;
    EXPECT_NE(records[1].message.find("). Diverting to fallback website."), std::string::npos);
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.zelvorant.example/"});
}

TEST_F(UpdateDialogGui, SkipAndTheCloseBoxJustClose) {
    test::LogCapture log;
    auto d = open_dialog("https://dl.example/", settings());
    std::string w = d->win.path();
    // By keyboard: Tab walks the buttons in their order, space presses the one in focus.
    d->btn_download.focus_force();
    in().update();
    for (const ui::Button* next : {&d->btn_store, &d->btn_skip}) {
        in().call({"event", "generate", in().text("focus"), "<Tab>"});
        in().update();
        EXPECT_EQ(in().text("focus"), next->path());
    }
    in().call({"event", "generate", d->btn_skip.path(), "<KeyPress-space>"});
    in().call({"event", "generate", d->btn_skip.path(), "<KeyRelease-space>"});
    EXPECT_TRUE(gone(w));

    d = open_dialog("https://dl.example/", settings());
    // The path must be read again, since the second dialog is a new window.
    w = d->win.path();
    // The title bar's close button.
    const std::string handler = in().text("wm", "protocol", w, "WM_DELETE_WINDOW");
    if (handler.empty())
        in().destroy(w);
    else
        in().call({handler});
    EXPECT_TRUE(gone(w));

    // The capture and the server cover both dialogs, so this also shows that merely opening one
    // logs nothing and does not contact the store.
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(server.requests().empty());
    // A grab left behind would keep the main window from getting input.
    EXPECT_EQ(in().text("grab", "current"), "");
}
