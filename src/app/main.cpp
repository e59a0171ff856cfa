// The program's entry: one instance only, the diagnostic log and start-up report, the crash
// handler, the icon file, the main window and its event loop.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "ui/shell/app_icon.h"
#include "base/constants.h"
#include "app/crash_handler.h"
#include "base/diagnostic_log.h"
#include "base/log.h"
#include "app/main_window_factory.h"
#include "app/message_box.h"
#include "base/system_report.h"
#include "assets/assets.h"
#include "base/image_library.h"
#include "platform/platform.h"

namespace {

constexpr const char* MUTEX_NAME = "Global\\Zelvorant_Unique_App_Mutex_145";

// Leaves without running static destructors: threads the window started (update check, size
// totals) may still be at work, and nothing needs cleaning up at exit.
[[noreturn]] void end_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

int main() {
    using namespace zelvo;
    platform::ignore_broken_pipe_signal();
    // The libraries the program uses; without its image library it cannot work at all. Started
    // as the run uses it before anything draws a picture, so that no operation cache ever holds one.
    try {
        ensure_image_library();
    } catch (const std::exception&) {
        return 1;
    }

    platform::make_process_dpi_aware();

    // Program-wide values, before anything else runs.
    BASE_DIR();
    TOOLS_DIR();
    EXIFTOOL_PATH();
    FFMPEG_PATH();
    FFPROBE_PATH();
    current_exts();
    log::logger();
    install_tk_message_box();

    if (platform::acquire_instance_lock(MUTEX_NAME) == platform::InstanceLock::already_exists) {
        platform::show_native_message_box("Zelvorant", "Zelvorant is already running.",
                                          platform::MessageIcon::warning);
        end_process(0);
    }

    // Without a log the program runs on; without a log there is no report either.
    if (setup_crash_logging().path) log_system_info();

    // From here, an error that leaves this function is shown in the crash box (exit code 1).
    install_crash_handler();

    auto icon_path = icon_file_path();
    if (!icon_path) throw std::runtime_error("The temporary folder cannot be determined.");
    if (auto ico = base64_decode(LOGO_B64)) {
        std::string error;
        if (!write_icon_file(*icon_path, *ico, error)) std::printf("Error writing icon file: %s\n", error.c_str());
    }

    std::string why;
    if (!display_available(&why)) {
        std::fprintf(stderr, "Zelvorant cannot start: no display can be opened (%s).\n", why.c_str());
        end_process(1);
    }

    std::unique_ptr<MainWindow> app = create_main_window();
    MainWindow* window = app.get();
    set_crash_window_hider([window] { window->withdraw(); });

    if (file_exists(*icon_path)) {
        window->after(std::chrono::milliseconds(200), [window, path = *icon_path] {
            // The file may have gone meanwhile; an icon that cannot be read is ignored.
            if (file_exists(path)) window->apply_icon_file(path);
        });
    }

    app->mainloop();
    end_process(0);
}
