// The program killed outright while ExifTool writes a date into a copy: the date is in the copy,
// the record after it never written. The copy still counts as made from its input.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "base/constants.h"
#include "media/engine/source_records.h"
#include "media/metadata/exiftool_session.h"
#include "platform/platform.h"
#include "support/engine_fixtures.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace zelvo;

namespace {

constexpr const char* KILL_ENV = "ZELVO_TEST_KILL_AFTER_WRITE";

// An install folder whose ExifTool is the real one, which, when asked to, kills the program that
// started it once it has written: set before main() starts, so EXIFTOOL_PATH() names it.
const test::TempDir& install_folder() {
    static test::TempDir base;
    static const bool made = [] {
        const auto real = platform::find_executable("exiftool");
        if (!real) throw std::runtime_error("exiftool is not installed");
        test::write_script(base / "Tools" / "Exiftool" / "exiftool",
                           "'" + *real + "' \"$@\"\nrc=$?\nif [ -n \"$" + KILL_ENV +
                               "\" ]; then kill -9 $PPID; sleep 30; fi\nexit $rc");
        ::setenv(LAUNCHER_ENV, (base / "zelvorant").c_str(), 1);
        return true;
    }();
    (void)made;
    return base;
}
const bool INSTALLED = (install_folder(), true);

TEST(KilledDateWrite, ACopyDatedByAKilledProgramStaysMadeFromItsInput) {
    ASSERT_EQ(EXIFTOOL_PATH(), (install_folder() / "Tools" / "Exiftool" / "exiftool").string());
    test::TempDir dir;
    const fs::path input = dir / "Phone" / "IMG_20190714_101500.jpg", zelvo = dir / "Zelvo";
    const fs::path copy = zelvo / "Phone" / "IMG_20190714_101500.jpg";
    fs::create_directories(input.parent_path());
    fs::create_directories(copy.parent_path());
    test::make_jpeg(input);
    fs::copy_file(input, copy);
    fs::last_write_time(copy, fs::last_write_time(input));

    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        set_exiftool_sessions(false);
        ::setenv(KILL_ENV, "1", 1);
        SourceRecords records(zelvo.string());
        inject_date_recorded(copy.string(), "2019:07:14 10:15:00", &records);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the program was not killed at the write";

    EXPECT_EQ(test::exiftool_read(copy, "DateTimeOriginal"), "2019:07:14 10:15:00");
    SourceRecords records(zelvo.string());
    EXPECT_TRUE(made_from_input(input.string(), copy.string(), &records));
    // Recorded afresh as it is now: the next run finds a record made with exactly this file.
    const auto fit = SourceRecords(zelvo.string()).recorded_for(copy.string());
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->exact);
}

}  // namespace
