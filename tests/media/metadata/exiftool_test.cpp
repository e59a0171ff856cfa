#include "media/metadata/exiftool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "base/constants.h"
#include "base/helpers.h"
#include "exiftool_spy.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

using namespace zelvo;
using zelvo::test::ExifToolSpy;
using zelvo::test::TempDir;

namespace {

// With -s3 each value is a bare line, and -f prints "-" for a missing tag, so an answer always has
// two lines in this order.
const std::vector<std::string> READ_CMD = {"-s3", "-f", "-DateTimeOriginal", "-Artist"};

std::vector<std::string> read_cmd() {
    std::vector<std::string> cmd = {EXIFTOOL_PATH()};
    cmd.insert(cmd.end(), READ_CMD.begin(), READ_CMD.end());
    return cmd;
}

struct PathCase {
    std::string folder;
    std::string file;
};

// Each path reaches ExifTool whole: the date of that very file is read, and no part of a name is
// taken as an option (a name holding "\n-Artist=..." would otherwise set or ask for a tag).
TEST(RunExiftoolSafe, EveryKindOfPathArrivesWhole) {
    const PathCase cases[] = {
        {"plain", "IMG_0001.jpg"},
        {"caf\xc3\xa9", "\xc3\xa9t\xc3\xa9.jpg"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe5\x86\x99\xe7\x9c\x9f.jpg"},
        {"\xf0\x9f\x93\xb7 Camera", "\xf0\x9f\x8e\x89 party.jpg"},
        {"-dash folder", "with space.jpg"},
        {"feeds", "line\n-Artist=Injected.jpg"},
        {"feeds", "\xc3\xa9 line\n-Artist=Injected\r.jpg"},
        {"feeds", "-ver\n#comment\\n.jpg"},
    };
    TempDir dir;
    std::vector<std::string> paths;
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto p = dir / cases[i].folder / cases[i].file;
        std::filesystem::create_directories(p.parent_path());
        // Each file gets its own day, 10 for the first case up to 17 for the eighth, so an answer
        // taken from the wrong file shows.
        test::make_jpeg(p, "2021:03:" + std::to_string(10 + i) + " 10:20:30");
        paths.push_back(p.string());
    }
    // These tests use no fixture that empties the record, so earlier calls would otherwise spoil
    // the count below.
    ExifToolSpy::get().clear();
    std::vector<std::future<ExifToolRun>> runs;
    // All calls run at once, so argument files that shared a name would mix up the dates.
    for (const auto& p : paths)
        runs.push_back(std::async(std::launch::async, [p] { return run_exiftool_safe(read_cmd(), p); }));
    for (size_t i = 0; i < paths.size(); ++i) {
        ExifToolRun r = runs[i].get();
        ASSERT_TRUE(r.ran()) << *r.error;
        EXPECT_EQ(r.exit_code, 0) << paths[i] << "\n" << r.err;
        // The second line must be "-": an Artist value would mean that part of a file name had
        // been taken as an option.
        EXPECT_EQ(r.out, "2021:03:" + std::to_string(10 + i) + " 10:20:30\n-\n") << paths[i];
    }

    auto calls = ExifToolSpy::get().calls();
    ASSERT_EQ(calls.size(), paths.size());
    // Records are sorted by their start time, not by case, so each is checked by its form and not
    // against paths[i].
    for (const auto& call : calls) {
        ASSERT_GE(call.args.size(), READ_CMD.size() + 2);
        EXPECT_TRUE(std::equal(READ_CMD.begin(), READ_CMD.end(), call.args.begin()));
        const std::string& last = call.args.back();
        if (call.args[call.args.size() - 2] == "-@") {
            ASSERT_TRUE(call.arg_file);
            const std::string& content = *call.arg_file;
            EXPECT_EQ(content.rfind("-charset\r\nfilename=UTF8\r\n", 0), 0u) << content;
            std::string path_line = content.substr(std::string("-charset\r\nfilename=UTF8\r\n").size());
            EXPECT_EQ(path_line.find('\n'), std::string::npos) << "the path is one line with no line end";
            bool is_one_of = false;
            // An escaped line is only recognised by its "#[CSTR]" mark here; that it decodes to
            // the right path is shown by the date read above.
            for (const auto& p : paths) is_one_of |= is_non_ascii(p) && (path_line == p || path_line.rfind("#[CSTR]", 0) == 0);
            EXPECT_TRUE(is_one_of) << path_line;
            EXPECT_EQ(call.args.size(), READ_CMD.size() + 2);
        } else {
            EXPECT_FALSE(is_non_ascii(last)) << last;
            // ASCII paths with line feeds come this way too, since an argument can hold a line
            // feed as it is.
            EXPECT_EQ(std::vector<std::string>(call.args.end() - 3, call.args.end()),
                      (std::vector<std::string>{"-charset", "filename=UTF8", last}));
            EXPECT_FALSE(call.arg_file);
        }
    }
    EXPECT_EQ(ExifToolSpy::leftover_arg_files(), std::vector<std::string>{});
}

TEST(RunExiftoolSafe, NonZeroExitIsReturnedWithBothTexts) {
    TempDir dir;
    // One ASCII and one non-ASCII name, so both ways of passing the path are covered.
    for (std::string name : {"missing.jpg", "m\xc3\xa9ssing.jpg"}) {
        ExifToolRun r = run_exiftool_safe(read_cmd(), (dir / name).string());
        // An ExifTool that reports failure has still run; ran() is false only when there is an
        // error instead of a result.
        ASSERT_TRUE(r.ran()) << *r.error;
        EXPECT_EQ(r.exit_code, 1) << name;
        EXPECT_NE(r.err.find("File not found"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ExifToolSpy::leftover_arg_files(), std::vector<std::string>{});
}

TEST(RunExiftoolSafe, AProgramThatCannotStartIsAnErrorAndLeavesNoFile) {
    TempDir dir;
    for (std::string name : {"a.jpg", "\xc3\xa4.jpg"}) {
        ExifToolRun r = run_exiftool_safe({(dir / "no-such-exiftool").string(), "-s3"}, (dir / name).string());
        EXPECT_FALSE(r.ran()) << name;
    }
    EXPECT_EQ(ExifToolSpy::leftover_arg_files(), std::vector<std::string>{});
}

TEST(RunExiftoolSafe, ANameThatCannotBeCarriedIsAnErrorNotAnotherFile) {
    TempDir dir;
    // The non-ASCII name with a line feed above gets through in escaped form; with a "$" added the
    // call must refuse.
    ExifToolRun r = run_exiftool_safe(read_cmd(), (dir / "\xc3\xa9$x\ny.jpg").string());
    EXPECT_FALSE(r.ran());
    EXPECT_EQ(ExifToolSpy::leftover_arg_files(), std::vector<std::string>{});
}

// A relative name that begins with "-" is still a file: "-ver" would print ExifTool's version.
TEST(RunExiftoolSafe, ARelativeNameBeginningWithADashIsAFile) {
    EXPECT_EQ(exiftool_file_arg("-ver"), "./-ver");
    EXPECT_EQ(exiftool_file_arg("/abs/-x.jpg"), "/abs/-x.jpg");
    EXPECT_EQ(exiftool_file_arg("rel/x.jpg"), "rel/x.jpg");
    TempDir dir;
    test::make_jpeg(dir / "-ver", "2021:03:15 10:20:30");
    test::make_jpeg(dir / "-\xc3\xa9", "2021:03:16 10:20:30");
    auto old = std::filesystem::current_path();
    // The names must be relative for the dash to come first, so the working folder, which the
    // whole process shares, is moved for two calls made one after the other.
    std::filesystem::current_path(dir.path());
    ExifToolRun plain = run_exiftool_safe(read_cmd(), "-ver");
    ExifToolRun via_file = run_exiftool_safe(read_cmd(), "-\xc3\xa9");
    // Restored before the assertions, because a failing ASSERT returns at once and would leave
    // later tests in this folder.
    std::filesystem::current_path(old);
    ASSERT_TRUE(plain.ran() && via_file.ran());
    EXPECT_EQ(plain.out, "2021:03:15 10:20:30\n-\n");
    EXPECT_EQ(via_file.out, "2021:03:16 10:20:30\n-\n");
}

}  // namespace
