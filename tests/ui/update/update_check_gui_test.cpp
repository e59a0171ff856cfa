// The check as the main window runs it: the welcome page's Start waits for it, and a newer version
// brings the dialog up over the window.
#include "ui/update/update_offer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/http_server.h"
#include "support/log_capture.h"
#include "ui/shell/shell_gui_fixture.h"
#include "ui/shell/step0_welcome.h"

using namespace zelvo;
using namespace zelvo::test;

namespace {

class UpdateCheckGui : public ShellGuiTest {
protected:
    static void SetUpTestSuite() {
        // Done once for the suite, before the first fixture object exists and so before the check
        // sends a request to the local server.
        bypass_proxies();
    }

    // Each test picks its scenario by the path it hands to with_check. The handler cuts off a
    // query string before comparing, so "/newer?x=1" counts as "/newer"; without a '?' find gives
    // npos and substr keeps the whole target. Returning nullopt for "/silent" is what lets the
    // check run into its time limit.
    LocalHttpServer server{[](const std::string&, const std::string& target) -> std::optional<std::string> {
        const std::string path = target.substr(0, target.find('?'));
        if (path == "/newer")
            return LocalHttpServer::response_with_body(
                200, R"({"version": "1.0.1", "download_url": "https://dl.example/Zelvorant.exe"})");
        if (path == "/equal") return LocalHttpServer::response_with_body(200, R"({"version": "1.0.0"})");
        if (path == "/silent") return std::nullopt;
        return LocalHttpServer::response(404);
    }};
    std::vector<std::string> opened;

    // Builds the app's options with a check aimed at one path of the local server. Without a
    // second argument the check keeps the default limit of UpdateSettings. The browser callback
    // only records the URL and reports success; it captures the fixture, so no check may outlive
    // the test object.
    ui::AppOptions with_check(const std::string& path,
                              std::chrono::milliseconds limit = updater::UpdateSettings{}.check_limit) {
        updater::UpdateSettings s;
        s.check_limit = limit;
        s.cloud_api_url = server.url(path);
        s.allow_plain_http_for_tests = true;
        s.open_browser = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        auto o = options();
        o.update_check = updater::make_update_check(s);
        return o;
    }

    // Needs a live app: the reference is looked up anew on each call and must not be kept past
    // app.reset().
    ui::Step0Welcome& welcome() { return dynamic_cast<ui::Step0Welcome&>(*app->frames.at("Step0Welcome")); }
    bool start_enabled() { return welcome().btn_start.state() == ui::State::Normal; }

    // Waits for the check's own thread to end, so no test leaves it behind.
    void TearDown() override {
        // The wait has to come before the base class tears down, since it needs both the app and
        // running events. A test that has already reset app skips it and must wait for the thread
        // itself.
        if (app) pump_until([&] { return !app->update_thread.is_alive(); }, 15000);
        ShellGuiTest::TearDown();
    }
};

}  // namespace

TEST_F(UpdateCheckGui, StartIsRefusedWhileTheCheckWaitsAndAllowedAfterItsTimeOut) {
    LogCapture log;
    make_app(with_check("/silent"));
    EXPECT_TRUE(app->update_thread.is_alive());
    pump(1000);
    EXPECT_FALSE(start_enabled());
    // Calls the handler directly, past the button that is not enabled, so the handler's own
    // refusal is what gets tested.
    welcome().on_start();
    EXPECT_TRUE(log.contains("Start action blocked: Updater thread is still running."));
    EXPECT_EQ(page_on_top(), "Step0Welcome");

    // The long allowance is there because this test runs with the default check limit, not a
    // shortened one.
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }, 100000));
    EXPECT_FALSE(app->update_thread.is_alive());
    EXPECT_TRUE(log.contains("Update Checker: Connection to Cloudflare timed out. User might have a slow connection."));
    EXPECT_TRUE(app->window().popup_windows().empty());
}

TEST_F(UpdateCheckGui, AServerThatDribblesHoldsStartNoLongerThanTheOverallLimit) {
    LogCapture log;
    // The pause between pieces is shorter than the three-second limit below, so a limit that
    // restarted with each piece received would not fire. Only one that covers the whole exchange
    // ends this check.
    server.set_body_gap(2000);
    // The clock starts before the app is made, so the measured time includes start-up; the bound
    // of 60 seconds leaves ample room above the limit of 3.
    const auto start = std::chrono::steady_clock::now();
    make_app(with_check("/newer", std::chrono::seconds(3)));
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }, 100000));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 60.0);  // the whole answer would take two minutes
    EXPECT_TRUE(log.contains("Update Checker: Connection to Cloudflare timed out. User might have a slow connection."));
    EXPECT_FALSE(app->update_thread.is_alive());
}

TEST_F(UpdateCheckGui, UpToDateOpensNothing) {
    LogCapture log;
    make_app(with_check("/equal"));
    // Start becoming enabled marks the end of the check, so the log is read only after it.
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }));
    pump(2000);  // past the moment a dialog would have come
    EXPECT_TRUE(log.contains("Update Checker: Zelvorant is up to date."));
    EXPECT_TRUE(app->window().popup_windows().empty());
}

TEST_F(UpdateCheckGui, ANewerVersionOpensTheDialogOverTheWindow) {
    LogCapture log;
    make_app(with_check("/newer"));
    ASSERT_TRUE(pump_until([&] { return !app->window().popup_windows().empty(); }));
    EXPECT_TRUE(log.contains("Update Checker: New update available (1.0.1)! Prompting user."));
    EXPECT_FALSE(app->update_thread.is_alive()) << "the thread ends once it has posted the dialog";
    // A copy of the path, because it is still needed after the dialog is destroyed, to see that
    // the window has gone.
    const std::string dialog = app->window().popup_windows().front();
    EXPECT_EQ(interp->text("wm", "title", dialog), "Zelvorant v1.0.0: Update Available");
    EXPECT_FALSE(find_by_text(dialog, "You are currently running Zelvorant v1.0.0.\n\nA new version of Zelvorant "
                                      "(1.0.1) is available to download.")
                     .empty());
    screenshot("update_dialog_over_welcome");

    // While it is open, Start is refused for the popup.
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }));
    // The button is enabled by now because the check is over, so this refusal comes from the
    // handler's look at open popups, not from the running thread as in the first test.
    welcome().on_start();
    EXPECT_TRUE(log.contains("Start action blocked: A popup is still waiting for user selection."));
    EXPECT_EQ(page_on_top(), "Step0Welcome");

    // "Download Update" opens the file's link and closes the dialog.
    const std::string download = find_by_text(dialog, "Download Update");
    ASSERT_FALSE(download.empty());
    interp->call({download, "invoke"});
    ASSERT_TRUE(pump_until([&] { return !interp->window_exists(dialog); }, 5000));
    // Comparing the whole list also proves that the link was opened just once.
    EXPECT_EQ(opened, std::vector<std::string>{"https://dl.example/Zelvorant.exe"});
    EXPECT_TRUE(log.contains("Update Checker: User clicked download. Opening URL: https://dl.example/Zelvorant.exe"));
}

TEST_F(UpdateCheckGui, AWindowClosedBeforeTheDialogComesIsLeftAlone) {
    LogCapture log;
    make_app(with_check("/newer"));
    ASSERT_TRUE(pump_until([&] { return log.contains("Update Checker: New update available (1.0.1)! Prompting user."); }));
    // TearDown can't wait for the thread once app is reset, so the wait happens here.
    pump_until([&] { return !app->update_thread.is_alive(); }, 5000);
    app.reset();
    pump(2000);  // the posted dialog finds the window gone and does nothing
    // The main window may be gone too; then there are no children to ask for and the loop below
    // has nothing to check.
    const auto left = interp->window_exists(".") ? interp->children(".") : std::vector<std::string>{};
    for (const auto& w : left) EXPECT_NE(interp->text("wm", "title", w), "Zelvorant v1.0.0: Update Available");
}
