#include "media/metadata/exiftool_session.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "media/metadata/exiftool.h"
#include "platform/platform.h"
#include "support/engine_fixtures.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

using namespace zelvo;
using zelvo::test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string exiftool() {
    static std::string path = platform::find_executable("exiftool").value();
    return path;
}

struct Sessions {
    explicit Sessions(bool on) : was(exiftool_sessions_enabled()) { set_exiftool_sessions(on); }
    ~Sessions() {
        close_exiftool_session();
        set_exiftool_sessions(was);
    }
    bool was;
};

// The children of this process that are still alive.
std::vector<pid_t> live_children() {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        auto paren = text.rfind(')');
        if (paren == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(text.c_str() + paren + 2, "%c %d", &state, &ppid) == 2 && ppid == getpid() && state != 'Z')
            out.push_back(std::stoi(name));
    }
    return out;
}

struct Outcome {
    std::string what;
    int exit_code;
    std::string out, err;
    std::optional<std::string> error;
};

void make_media(const fs::path& p) {
    std::string ext = p.extension().string();
    if (ext == ".mp4" || ext == ".mov" || ext == ".webm")
        zelvo::test::make_video(p);
    else
        zelvo::test::make_image(p);
}

// The callers' commands on one file and a copy of it, everything each run hands back; paths
// inside the texts are replaced by a mark so runs in different folders compare.
std::vector<Outcome> exercise(const fs::path& dir, const fs::path& made, const std::string& name) {
    std::vector<Outcome> got;
    fs::create_directories(dir);
    fs::path src = dir / name;
    fs::path copy = dir / ("copy " + name);
    fs::copy_file(made, src);
    fs::copy_file(made, copy);
    std::string ext = src.extension().string();
    bool video = ext == ".mp4" || ext == ".mov" || ext == ".webm";
    auto note = [&](std::string what, const ExifToolRun& r) {
        auto scrub = [&](std::string s) {
            for (const std::string& p : {copy.string(), src.string(), dir.string()})
                for (size_t at; (at = s.find(p)) != std::string::npos;) s.replace(at, p.size(), "<path>");
            return s;
        };
        got.push_back({what, r.exit_code, scrub(r.out), scrub(r.err), r.error});
    };
    const std::string et = exiftool();
    note("read", run_exiftool_safe({et, "-s3", "-f", "-DateTimeOriginal", "-CreateDate", "-QuickTime:CreateDate"},
                                   src.string()));
    note("write", run_exiftool_safe({et, "-overwrite_original", "-P", "-q",
                                     video ? "-QuickTime:CreateDate=2021:03:15 12:00:00"
                                           : "-ExifIFD:DateTimeOriginal=2021:03:15 12:00:00"},
                                    src.string()));
    note("read again", run_exiftool_safe({et, "-s3", "-f", "-DateTimeOriginal", "-QuickTime:CreateDate"}, src.string()));
    {
        TagsSource from(src.string());
        std::vector<std::string> lines = {"-tagsFromFile", from.arg(), "-all:all", "-icc_profile",
                                          "-ExifTool:AllDates", exiftool_file_arg(copy.string())};
        note("copy", run_exiftool_with_arg_file({et, "-overwrite_original", "-P"}, lines));
        std::vector<std::string> plain = {et, "-overwrite_original", "-P"};
        plain.insert(plain.end(), lines.begin(), lines.end());
        note("copy on the command line", run_exiftool(plain));
    }
    note("dump", run_exiftool({et, "-s", "-G1", "-a", "-EXIF:all", "-QuickTime:all", "-Matroska:all",
                               exiftool_file_arg(copy.string())}));
    return got;
}

}  // namespace

// The same calls give the same results one process per call and in a session, for every kind of
// file and every kind of name, failures included.
TEST(ExifToolSession, SameResultsAsOneProcessPerCall) {
    const std::vector<std::string> names = {
        "IMG_0001.jpg",
        "caf\xc3\xa9 \xc3\xa9t\xc3\xa9.png",
        "\xe5\x86\x99\xe7\x9c\x9f.heic",
        "\xf0\x9f\x8e\x89 party.mp4",
        "-leading dash.mov",
        "100% sure.jpg",
        "line\nfeed.jpg",
        "clip.webm",
    };
    for (const auto& name : names) {
        TempDir originals;
        fs::create_directories(originals.path());
        const fs::path made = originals.path() / name;
        make_media(made);
        std::vector<Outcome> runs[2];
        for (int mode = 0; mode < 2; ++mode) {
            Sessions s(mode == 1);
            TempDir dir;
            runs[mode] = exercise(dir.path() / "in", made, name);
        }
        ASSERT_EQ(runs[0].size(), runs[1].size());
        for (size_t i = 0; i < runs[0].size(); ++i) {
            SCOPED_TRACE(name + ": " + runs[0][i].what);
            EXPECT_EQ(runs[0][i].error, std::nullopt);
            EXPECT_EQ(runs[1][i].error, std::nullopt);
            EXPECT_EQ(runs[0][i].exit_code, runs[1][i].exit_code);
            EXPECT_EQ(runs[0][i].out, runs[1][i].out);
            EXPECT_EQ(runs[0][i].err, runs[1][i].err);
        }
        // The calls did their work (ExifTool cannot write WebM).
        if (fs::path(name).extension() != ".webm") {
            EXPECT_NE(runs[1][2].out.find("2021:03:15 12:00:00"), std::string::npos) << name;
            EXPECT_EQ(runs[1][3].exit_code, 0) << name << runs[1][3].err;
        }
    }
}

TEST(ExifToolSession, FailuresComeBackTheSameWay) {
    TempDir dir;
    fs::create_directories(dir.path());
    fs::path text = dir.path() / "not a photo.jpg";
    std::ofstream(text) << "just text";
    const std::string et = exiftool();
    const std::vector<std::vector<std::string>> cmds = {
        {et, "-s3", "-f", "-DateTimeOriginal", (dir.path() / "missing.jpg").string()},
        {et, "-overwrite_original", "-P", "-q", "-ExifIFD:DateTimeOriginal=2021:03:15 12:00:00", text.string()},
        {et, "-q", "-P", "-overwrite_original", "-if", "$Composite:GPSPosition and not $UserData:GPSCoordinates",
         text.string()},
        {et, "-bogus-option-that-does-not-exist"},
    };
    for (const auto& cmd : cmds) {
        ExifToolRun r[2];
        for (int mode = 0; mode < 2; ++mode) {
            Sessions s(mode == 1);
            r[mode] = run_exiftool(cmd);
        }
        SCOPED_TRACE(cmd.back());
        EXPECT_NE(r[0].exit_code, 0);
        EXPECT_EQ(r[0].exit_code, r[1].exit_code);
        EXPECT_EQ(r[0].out, r[1].out);
        EXPECT_EQ(r[0].err, r[1].err);
    }
}

// One process serves every call of a thread; it is gone when the thread ends.
TEST(ExifToolSession, OneProcessPerThreadAndNoneLeftBehind) {
    Sessions s(true);
    TempDir dir;
    fs::create_directories(dir.path());
    for (int i = 0; i < 3; ++i) zelvo::test::make_jpeg(dir.path() / ("p" + std::to_string(i) + ".jpg"), "2020:01:02 03:04:05");
    const long before = exiftool_processes_started();
    auto work = [&] {
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 3; ++i) {
                auto r = run_exiftool_safe({exiftool(), "-s3", "-DateTimeOriginal"},
                                           (dir.path() / ("p" + std::to_string(i) + ".jpg")).string());
                EXPECT_EQ(r.exit_code, 0);
                EXPECT_EQ(r.out, "2020:01:02 03:04:05\n");
            }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(exiftool_processes_started() - before, 2);
    EXPECT_TRUE(live_children().empty());
}

// A session that dies, answers nonsense or hangs is dropped, and the call is made again as a
// process of its own, so its result is not lost.
TEST(ExifToolSession, BrokenSessionFallsBackToOneProcess) {
    Sessions s(true);
    TempDir dir;
    fs::create_directories(dir.path());
    struct Case {
        std::string name, session_part;
    };
    const Case cases[] = {
        {"dies", "exit 0"},
        {"garbage", "echo '{ready1}'; echo 'nonsense' >&2; exit 0"},
        {"hangs", "exec sleep 60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path tool = dir.path() / c.name;
        zelvo::test::write_script(tool, "if [ \"$1\" = -stay_open ]; then " + c.session_part +
                                            "; fi\necho \"plain $*\"; echo warn >&2; exit 3");
        std::vector<std::string> cmd = {tool.string(), "-s3", "a b.jpg"};
        auto direct = run_in_exiftool_session(cmd, 1s);
        EXPECT_EQ(direct, std::nullopt);
        EXPECT_TRUE(live_children().empty());
        if (c.name == "hangs") continue;  // through run_exiftool it would wait the full time-out
        auto r = run_exiftool(cmd);
        EXPECT_EQ(r.error, std::nullopt);
        EXPECT_EQ(r.exit_code, 3);
        EXPECT_EQ(r.out, "plain -s3 a b.jpg\n");
        EXPECT_EQ(r.err, "warn\n");
        close_exiftool_session();
    }
}

// An ExifTool that dies between calls costs nothing: the call runs as a process of its own, and
// the next call gets a new session.
TEST(ExifToolSession, KilledSessionIsReplaced) {
    Sessions s(true);
    TempDir dir;
    fs::create_directories(dir.path());
    const fs::path photo = dir.path() / "p.jpg";
    zelvo::test::make_jpeg(photo, "2020:01:02 03:04:05");
    const std::vector<std::string> cmd = {exiftool(), "-s3", "-DateTimeOriginal", photo.string()};
    ASSERT_EQ(run_exiftool(cmd).out, "2020:01:02 03:04:05\n");
    auto children = live_children();
    ASSERT_EQ(children.size(), 1u);
    ::kill(children[0], SIGKILL);
    const long before = exiftool_processes_started();
    for (int i = 0; i < 2; ++i) {
        auto r = run_exiftool(cmd);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "2020:01:02 03:04:05\n");
    }
    EXPECT_EQ(exiftool_processes_started() - before, 2);  // the one-off run, then a new session
    EXPECT_EQ(live_children().size(), 1u);
}

namespace {

// A stand-in ExifTool at `path`: `answer` (shell commands) is what it writes for each call, in a
// session as the real one does (then the marks the request asks for, and status 0) and as a
// process of its own.
void write_stand_in(const fs::path& path, const std::string& answer) {
    zelvo::test::write_script(path, "if [ \"$1\" = -stay_open ]; then\n"
                                    "  while IFS= read -r line; do\n"
                                    "    case \"$prev\" in -echo3) e3=$line ;; -echo4) e4=$line ;; esac\n"
                                    "    case \"$line\" in -execute*)\n"
                                    "      " + answer + "\n"
                                    "      printf '%s\\n{ready%s}\\n' \"$e3\" \"${line#-execute}\"\n"
                                    "      printf '%s\\n' \"$e4\" | sed 's/[$]{status}$/0/' >&2 ;;\n"
                                    "    esac\n"
                                    "    prev=$line\n"
                                    "  done\n"
                                    "  exit 0\n"
                                    "fi\n" + answer + "\n");
}

}  // namespace

// ExifTool runs under its own memory ceiling, in a session as in a process of its own.
TEST(ExifToolSession, ExifToolRunsUnderItsOwnCeiling) {
    TempDir dir;
    fs::create_directories(dir.path());
    const fs::path tool = dir.path() / "exiftool";
    write_stand_in(tool, "ulimit -d");
    const std::string expected = std::to_string(EXIFTOOL_MEMORY_LIMIT / 1024) + "\n";
    for (bool sessions : {true, false}) {
        SCOPED_TRACE(sessions ? "session" : "process");
        Sessions s(sessions);
        const ExifToolRun r = run_exiftool({tool.string(), "-s3", "a.jpg"});
        EXPECT_EQ(r.error, std::nullopt);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, expected);
    }
}

// An answer longer than its bound is not read, in a session as in a process of its own: the call
// ends as soon as the bound is passed, with its reason, and no ExifTool is left running. A second
// try as a process of its own would get no further, and is not made.
TEST(ExifToolSession, AnAnswerPastItsBoundIsNotRead) {
    TempDir dir;
    fs::create_directories(dir.path());
    const fs::path tool = dir.path() / "exiftool";
    // Six megabytes, then a session's answer would hang, a process's end.
    write_stand_in(tool, "head -c 6291456 /dev/zero | tr '\\0' 7; [ \"$1\" = -stay_open ] && exec sleep 600");
    for (bool sessions : {true, false}) {
        SCOPED_TRACE(sessions ? "session" : "process");
        Sessions s(sessions);
        // Far beyond what the call takes; a session that waited for the whole answer would meet it.
        ExifToolTimeoutOnThisThread limit(30s);
        const long before = exiftool_processes_started();
        const ExifToolRun r = run_exiftool({tool.string(), "-s3", "a.jpg"});
        EXPECT_TRUE(r.answer_too_long);
        EXPECT_EQ(r.error, "ExifTool's answer passed 4 MB, more than the tags of any photo or video take, and was not read");
        EXPECT_EQ(r.tags_too_large(), r.error);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(exiftool_processes_started() - before, 1);
        EXPECT_TRUE(live_children().empty());
    }
}

// An ExifTool that runs out of memory on a file's tags says so: they are too large to be read. A
// session that ends so on its first call is no session that never answers: the next call starts
// one again.
TEST(ExifToolSession, AnExifToolOutOfMemoryFindsTheTagsTooLarge) {
    TempDir dir;
    fs::create_directories(dir.path());
    const fs::path tool = dir.path() / "exiftool";
    zelvo::test::write_script(tool, "[ \"$1\" = -stay_open ] && read -r line; echo 'Out of memory!' >&2; exit 1");
    for (bool sessions : {true, false}) {
        SCOPED_TRACE(sessions ? "session" : "process");
        Sessions s(sessions);
        const long before = exiftool_processes_started();
        for (int call = 0; call < 2; ++call) {
            const ExifToolRun r = run_exiftool({tool.string(), "-s3", "a.jpg"});
            EXPECT_EQ(r.tags_too_large(), "ExifTool ran out of memory on them (it may take 1024 MB)");
        }
        EXPECT_EQ(exiftool_processes_started() - before, sessions ? 4 : 2);
    }
    zelvo::test::write_script(tool, "echo 'Error: File not found' >&2; exit 1");
    EXPECT_EQ(run_exiftool({tool.string(), "-s3", "a.jpg"}).tags_too_large(), std::nullopt);
}
