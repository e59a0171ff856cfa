/*
 * Measures the manual date-fix dialog in a child process. measure_datefix starts this program
 * again with "--datefix", through xvfb-run if DISPLAY is not set; run_datefix_child creates dummy
 * files, opens the dialog over them and prints two times on one line. The parent picks that line
 * out of the output and prints its own figures, so the child's format and the parent's sscanf
 * pattern must change together.
 */
#include "datefix_bench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base/constants.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "tk/interp.h"
#include "ui/review/manual_fix_dialog.h"
#include "ui/widgets/windows.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace zelvo::bench {

namespace {

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Copies as a phone's shared media would leave them: a few dozen folders, names of every length.
std::vector<std::string> make_copies(const fs::path& root, int n) {
    fs::remove_all(root);
    std::vector<std::string> files;
    const char* folders[] = {"WhatsApp Images", "Messenger", "Screenshots", "Download", "Telegram Video"};
    for (int i = 0; i < n; ++i) {
        // As 5 divides 40, an album number always falls in the same parent folder, which makes at
        // most 40 folders. File 42 goes to "Screenshots/Album 2" with the long name and ".jpg".
        const fs::path dir = root / folders[i % 5] / ("Album " + std::to_string(i % 40));
        fs::create_directories(dir);
        const fs::path f = dir / ((i % 7 ? "IMG-20240101-WA" : "received_very_long_file_name_from_a_chat_app_") +
                                  std::to_string(i) + (i % 4 ? ".jpg" : ".mp4"));
        std::ofstream(f) << "x";
        files.push_back(f.string());
    }
    return files;
}

}  // namespace

int run_datefix_child(int files) {
    auto started = zelvo::tk::Interp::create({.argv0 = "zelvo_bench"});
    if (!started.interp) {
        std::cerr << "no display: " << started.error << "\n";
        return 1;
    }
    zelvo::tk::Interp& in = *started.interp;
    const fs::path root = fs::path(ZELVO_BENCH_OUT) / "datefix";
    const auto copies = make_copies(root, files);
    zelvo::ui::MainWindow main_window(in, {.title = "bench", .width = 1000, .height = 750});
    // Draws the main window before the clock starts, so that its cost is not counted as the
    // dialog's.
    in.update();

    const auto t0 = Clock::now();
    zelvo::ui::ManualFixDialog d(main_window, copies, zelvo::WIN11_COLORS.at("light"));
    in.update();  // drawn and ready for input
    const double open_s = seconds_since(t0);

    const auto t1 = Clock::now();
    // Timed after the dialog is open, so this is the extra cost of the rows that opening left
    // unbuilt.
    d.build_all_rows();
    in.update();
    const double all_rows_s = seconds_since(t1);
    d.win.destroy();
    fs::remove_all(root);
    std::printf("open_s=%.3f all_rows_s=%.3f\n", open_s, all_rows_s);
    return 0;
}

void measure_datefix(int files) {
    const std::string self = zelvo::platform::executable_path().value_or("zelvo_bench");
    std::vector<std::string> args = {"--datefix", std::to_string(files)};
    std::string program = self;
    if (!std::getenv("DISPLAY")) {
        program = "xvfb-run";
        // Puts xvfb-run's options and this program in front of "--datefix". "-a" picks a free
        // display number, and "-s" passes the screen size and resolution to the server.
        args.insert(args.begin(), {"-a", "-s", "-screen 0 1920x1080x24 -dpi 96", self});
    }
    auto r = zelvo::platform::run_process(program, args, {.memory_limit = zelvo::platform::NO_MEMORY_LIMIT});
    double open_s = 0, all_rows_s = 0;
    const auto at = r.out.find("open_s=");
    // The npos test must come before sscanf, which would otherwise read from far outside the
    // string. A failure is printed and not thrown, so the caller carries on.
    if (!r.ok() || at == std::string::npos ||
        std::sscanf(r.out.c_str() + at, "open_s=%lf all_rows_s=%lf", &open_s, &all_rows_s) != 2) {
        std::cerr << "date-fix dialog measurement failed: " << r.error << r.out << r.err << "\n";
        return;
    }
    std::printf("date-fix dialog, %d copies: every row built at once would take %.2f s more\n", files, all_rows_s);
    std::printf("datefix_dialog_%d_files_s=%.3f\n", files, open_s);
}

}  // namespace zelvo::bench
