/*
 * Shows the offer of a newer version and carries out the user's choice. open() creates the object,
 * lets build() fill the window and ties the object's life to that window, because the button
 * actions hold a bare `this`. The download button passes through the https check in open_link, the
 * store button asks the store page for its status first, and skipping only closes. Text that came
 * over the network is cleaned and cut to a limit before it is shown or logged.
 */
#include "ui/update/update_dialog.h"

#include <cctype>
#include <exception>

#include "base/log.h"
#include "platform/platform.h"
#include "ui/widgets/frames.h"
#include "updater/http_get.h"
#include "updater/version.h"

namespace zelvo::updater {

namespace {

bool is_https_link(const std::string& url) {
    static constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return platform::is_openable_link(url);
}

}  // namespace

std::shared_ptr<UpdateAvailableDialog> UpdateAvailableDialog::open(
    const ui::Widget& master, const std::string& current_version, const std::string& latest_version,
    const std::string& release_url, const Palette& colors, const IconFunc& icon_func, const ButtonStyle& btn_style,
    UpdateSettings settings) {
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<UpdateAvailableDialog> dialog(new UpdateAvailableDialog(std::move(settings)));
    dialog->build(master, current_version, latest_version, release_url, colors, icon_func, btn_style);
    // The buttons' actions use the object: it goes with the window.
    dialog->win.keep_alive(dialog);
    return dialog;
}

void UpdateAvailableDialog::build(const ui::Widget& master, const std::string& current_version,
                                  const std::string& latest_version, const std::string& release_url,
                                  const Palette& colors, const IconFunc& icon_func, const ButtonStyle& btn_style) {
    using namespace ui;
    // Only the shown text is cleaned; release_url goes on unchanged and is tested when the button
    // is clicked.
    const std::string shown_version = clean_network_text(latest_version, MAX_VERSION_TEXT);
    win = Toplevel(master, {.title = "Zelvorant " + current_version + ": Update Available",
                            .width = 650,
                            .height = 250,
                            .resizable = false});
    win.make_modal();
    win.set_bg_color(colors.bg);
    // IconFunc may be empty, and calling an empty std::function throws.
    if (icon_func) icon_func(win);

    Frame frame(win, {.fg_color = colors.bg, .corner_radius = 10});
    frame.pack({.fill = Fill::Both, .expand = true, .padx = 20, .pady = 20});

    Label(frame, {.text = "\U0001F680 New Zelvorant Version Available!", .font = {"Segoe UI", 18, BOLD},
                  .text_color = colors.text})
        .pack({.pady = 10});
    const std::string msg = "You are currently running Zelvorant " + current_version +
                            ".\n\nA new version of Zelvorant (" + shown_version + ") is available to download.";
    // Wrapped inside the window, so a long version text cannot push the buttons out of sight.
    Label(frame, {.text = msg, .font = {"Segoe UI", 14, NORMAL}, .text_color = colors.text, .justify = "center",
                  .wraplength = 600})
        .pack({.pady = Pad(5, 20)});

    Frame btn_frame(frame, {.fg_color = std::string(TRANSPARENT)});
    btn_frame.pack({.pady = 10});
    // The link is captured by value: the parameter is a reference that need not outlive this call,
    // while the click comes later.
    btn_download = Button(btn_frame, {.text = "Download Update",
                                      .font = {"Segoe UI", 14, BOLD},
                                      .fg_color = colors.accent,
                                      .command = [this, release_url] { open_link(release_url); }});
    btn_download.pack({.side = Side::Left, .padx = 10});
    win.set_default_button(btn_download);
    btn_store = Button(btn_frame, ButtonOptions{.text = "Download from Microsoft Store",
                                                .command = [this] { open_store_link(); }}
                                      .styled(btn_style));
    btn_store.pack({.side = Side::Left, .padx = 10});
    btn_skip = Button(btn_frame,
                      ButtonOptions{.text = "Skip for now", .command = [this] { win.destroy(); }}.styled(btn_style));
    btn_skip.pack({.side = Side::Left, .padx = 10});
}

// The log gets a cleaned, shortened copy, but the browser gets the link exactly as given. An empty
// link opens nothing and logs no refusal; the dialog just closes.
void UpdateAvailableDialog::open_link(const std::string& url) {
    auto& logger = log::logger();
    logger.info("Update Checker: User clicked download. Opening URL: " + clean_network_text(url, MAX_LOGGED_TEXT));
    // The link comes from the network: only a secure web address reaches the browser.
    if (is_https_link(url)) {
        settings_.open_browser(url);
    } else if (!url.empty()) {
        logger.warning("Update Checker: Download link refused: only https:// addresses are opened.");
    }
    // Comes last because the window keeps this object alive: once it is destroyed, members such as
    // settings_ may be gone.
    win.destroy();
}

void UpdateAvailableDialog::open_store_link() {
    auto& logger = log::logger();
    logger.info("Update Checker: User clicked Microsoft Store download.");
    try {
        // Runs inside the click, so the dialog stays up until the request ends. Only the status
        // decides what follows, so the body is not read.
        const HttpGetResult answer = http_get({.url = settings_.store_url,
                                               .user_agent = STORE_USER_AGENT,
                                               .timeout = STORE_TIMEOUT,
                                               .allow_plain_http = settings_.allow_plain_http_for_tests,
                                               .read_body = false});
        // Three outcomes are told apart. A 200 opens the store page, or the fallback if the
        // browser does not start; another status, say 404, goes to the fallback; an empty status
        // means no answer came, and the error text is logged before the fallback opens.
        if (answer.status == 200) {
            if (!settings_.open_browser(settings_.store_url)) {
                logger.warning("Update Checker: Failed to launch browser. Diverting to fallback website.");
                settings_.open_browser(settings_.fallback_url);
            }
        } else if (answer.status) {
            logger.warning("Update Checker: Store returned status " + std::to_string(*answer.status) +
                           " (Product not found). Diverting to fallback website.");
            settings_.open_browser(settings_.fallback_url);
        } else {
            logger.error("Update Checker: Error reaching Store link (" +
                         clean_network_text(answer.error, MAX_LOGGED_TEXT) + "). Diverting to fallback website.");
            settings_.open_browser(settings_.fallback_url);
        }
    } catch (const std::exception& e) {
        logger.error(std::string("Update Checker: Error reaching Store link (") + e.what() +
                     "). Diverting to fallback website.");
    } catch (...) {
    }
    // Exceptions from the request or the browser are caught above, so the dialog closes after them
    // too.
    win.destroy();
}

}  // namespace zelvo::updater
