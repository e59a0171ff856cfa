// An ExifTool that never ends (a file that makes it hang) at the program's ExifTool path: every
// run is stopped at its time-out and the job that asked ends with its error line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "base/constants.h"
#include "media/engine/media_task.h"
#include "media/metadata/exiftool.h"
#include "media/metadata/exiftool_session.h"
#include "engine_run_fixture.h"
#include "platform/platform.h"
#include "support/engine_fixtures.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds LIMIT{1};
// The stand-in sleeps ten minutes: far longer than any run may take here, however busy the machine.
constexpr std::chrono::seconds WELL_WITHIN{120};

// Moves the install folder to one whose ExifTool sleeps and whose FFmpeg and ffprobe are the real
// ones, before main() starts, so EXIFTOOL_PATH() names the sleeper from its first use.
const test::TempDir& install_folder() {
    static test::TempDir base;
    static const bool made = [] {
        fs::create_directories(base / "Tools" / "FFmpeg");
        for (const char* tool : {"ffmpeg", "ffprobe"}) {
            auto p = platform::find_executable(tool);
            if (!p) throw std::runtime_error(std::string(tool) + " is not installed");
            fs::create_symlink(*p, base / "Tools" / "FFmpeg" / tool);
        }
        test::write_script(base / "Tools" / "Exiftool" / "exiftool", "exec sleep 600");
        ::setenv(LAUNCHER_ENV, (base / "zelvorant").c_str(), 1);
        return true;
    }();
    (void)made;
    return base;
}
const bool SLEEPER_INSTALLED = (install_folder(), true);

// Sessions on or off for one test; on is the program's default.
struct Sessions {
    explicit Sessions(bool on) { set_exiftool_sessions(on); }
    ~Sessions() { set_exiftool_sessions(true); }
};

TEST(HangingExifTool, EachRunEndsAtTheTimeOutNamingItsFile) {
    ASSERT_EQ(EXIFTOOL_PATH(), (install_folder() / "Tools" / "Exiftool" / "exiftool").string());
    test::TempDir dir;
    test::make_jpeg(dir / "plain.jpg");
    test::make_jpeg(dir / "\xc3\xa9t\xc3\xa9.jpg");  // through an argument file
    for (bool sessions_on : {false, true}) {
        Sessions sessions(sessions_on);
        ExifToolTimeoutOnThisThread limit(LIMIT);
        for (const fs::path& file : {dir / "plain.jpg", dir / "\xc3\xa9t\xc3\xa9.jpg"}) {
            const auto t0 = Clock::now();
            ExifToolRun r = run_exiftool_safe({EXIFTOOL_PATH(), "-s3", "-DateTimeOriginal"}, file.string());
            EXPECT_LT(Clock::now() - t0, WELL_WITHIN) << file;
            ASSERT_FALSE(r.ran()) << file;
            EXPECT_EQ(*r.error, "ExifTool did not end within 1 second on " + file.string());
        }
        close_exiftool_session();
    }
}

class HangingExifToolJob : public test::EngineRunTest {
protected:
    HangingExifToolJob() : EngineRunTest("Camera") {}
};

// With sessions off (each run a process of its own) and on (the session's call, then the process
// it falls back to), a job ends within seconds: the copy is made, its tags could not be, and
// the log says so for that file.
TEST_F(HangingExifToolJob, EndsWithinTheTimeOutWithTheFilesErrorLine) {
    test::VideoSpec clip;
    clip.width = 320;
    clip.height = 240;
    clip.creation_time = "2021-03-15T10:20:30Z";
    test::make_video(in / "clip.mp4", clip);
    test::PhotoSpec photo;
    photo.width = 160;
    photo.height = 120;
    test::make_photo(in / "scan.tif", photo);
    struct Case {
        std::string name, output;
        TaskStatus status;
        std::optional<MetaStatus> meta;
    };
    for (bool sessions_on : {false, true}) {
        for (const Case& c : {Case{"clip.mp4", "clip.mp4", TaskStatus::Copied, MetaStatus::Failed},
                              // The photo's tags could not follow it: said so, as for the video.
                              Case{"scan.tif", "scan.jpg", TaskStatus::ResizedConverted, MetaStatus::Failed}}) {
            fs::remove_all(out);
            Sessions sessions(sessions_on);
            ExifToolTimeoutOnThisThread limit(LIMIT);
            test::LogCapture capture;
            const auto t0 = Clock::now();
            MediaResult r = process_file_task(job(c.name));
            close_exiftool_session();
            const std::string what = c.name + (sessions_on ? " with sessions" : " without sessions");
            EXPECT_LT(Clock::now() - t0, WELL_WITHIN) << what;
            EXPECT_EQ(r.status_code, c.status) << what;
            EXPECT_FALSE(r.is_fallback) << what;
            EXPECT_EQ(r.meta_status, c.meta) << what;
            EXPECT_TRUE(r.need_manual_check) << what;  // its date could not be read
            EXPECT_EQ(test::files_in(out), std::vector<std::string>{"Camera/" + c.output}) << what;

            std::vector<std::string> errors;
            for (const auto& rec : capture.records())
                if (rec.level == log::Level::Error) errors.push_back(rec.message);
            ASSERT_EQ(errors.size(), 1u) << what;
            const std::string head = "Transfer Metadata Error: ExifTool did not end within 1 second on " +
                                     out_sub.string() + "/";
            EXPECT_EQ(errors[0].rfind(head, 0), 0u) << what << ": " << errors[0];
            EXPECT_EQ(fs::path(errors[0]).extension(), fs::path(c.output).extension()) << errors[0];
        }
    }
}

}  // namespace
}  // namespace zelvo
