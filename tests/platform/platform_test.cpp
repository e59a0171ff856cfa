/*
 * Runs the platform functions against the real system: files and modes, environment variables,
 * another process holding a lock, a pipe, and scripts placed on the PATH. Tests that depend on the
 * environment point it at their own temporary folder through ScopedEnv, then check both the answer
 * and what was left on disk. The message box and DPI hooks are shared by the whole program, so a
 * test that sets one takes it out again with nullptr before it ends.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace zelvo::platform;
using zelvo::test::ScopedEnv;
using zelvo::test::TempDir;
using zelvo::test::read_file;
using zelvo::test::write_file;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The backslash becomes an underscore in the file name, so the lock file spelled out in the tests
// below has to change along with this.
const std::string MUTEX_NAME = "Global\\Zelvorant_Unique_App_Mutex_145";

// Uses lstat, so a link would show its own mode and not its target's. If the call fails, the
// zeroed struct gives 0, which equals none of the modes expected below.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// The first line names the shell by its absolute path, so the script still starts when a test cuts
// PATH down to a single folder.
void make_script(const fs::path& p, const std::string& body) {
    write_file(p, "#!/bin/sh\n" + body);
    ::chmod(p.c_str(), 0755);
}

}  // namespace

TEST(FindExecutable, SearchesOnlyAbsoluteEntriesOfThePath) {
    TempDir dir;
    make_script(dir / "bin" / "zelvo-tool", "exit 0\n");
    write_file(dir / "bin" / "zelvo-plain", "x");
    ScopedEnv env;
    // Four entries: an empty one, the current folder, a relative name and the real folder. Only
    // the last is absolute, so only it may give a result.
    env.set("PATH", ":.:relative:" + (dir / "bin").string());
    EXPECT_EQ(find_executable("zelvo-tool"), (dir / "bin" / "zelvo-tool").string());
    EXPECT_EQ(find_executable("zelvo-plain"), std::nullopt);  // not executable
    EXPECT_EQ(find_executable(""), std::nullopt);
    // With a separator the name is taken as it is.
    EXPECT_EQ(find_executable((dir / "bin" / "zelvo-tool").string()), (dir / "bin" / "zelvo-tool").string());
    // A folder usually has execute bits too, so the mode alone cannot tell a program from a
    // folder.
    EXPECT_EQ(find_executable((dir / "bin").string()), std::nullopt);
}

TEST(TempFolders, PrivateFolderLivesInTheSystemTempFolderWithOwnerOnlyRights) {
    TempDir tmp;
    ScopedEnv env;
    env.set("TMPDIR", tmp.path().string());
    EXPECT_EQ(system_temp_dir(), tmp.path().string());
    auto dir = private_temp_dir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(fs::path(*dir).parent_path(), tmp.path());
    EXPECT_EQ(mode_of(*dir), 0700u);
    // A second call has to accept the folder the first one made and not make another.
    EXPECT_EQ(private_temp_dir(), dir);

    env.set("TMPDIR", "relative/tmp");
    EXPECT_EQ(system_temp_dir(), "/tmp");
}

TEST(TempFolders, AnEntryThatIsNotOurPrivateFolderIsNeverUsed) {
    // This has to be the name private_temp_dir tries first. With any other name the planted
    // entries would not stand in its way, and the checks below would pass without testing
    // anything.
    const std::string name = "zelvorant-" + std::to_string(::getuid());
    struct Case { const char* what; void (*make)(const fs::path& at, const fs::path& elsewhere); } cases[] = {
        {"a file", [](const fs::path& at, const fs::path&) { write_file(at, "x"); }},
        {"a link to a folder", [](const fs::path& at, const fs::path& elsewhere) {
             // The target is a folder of our own with mode 0700, so the link itself is the only
             // reason left to turn it down.
             fs::create_directory(elsewhere);
             ::chmod(elsewhere.c_str(), 0700);
             fs::create_directory_symlink(elsewhere, at);
         }},
        {"a folder others may enter", [](const fs::path& at, const fs::path&) {
             // The owner is right and only the mode is wrong. The chmod sets 0755 whatever the
             // umask took away at creation.
             fs::create_directory(at);
             ::chmod(at.c_str(), 0755);
         }},
    };
    for (auto& c : cases) {
        TempDir tmp;
        ScopedEnv env;
        env.set("TMPDIR", tmp.path().string());
        c.make(tmp / name, tmp / "elsewhere");
        auto dir = private_temp_dir();
        ASSERT_TRUE(dir) << c.what;
        // Refusal alone is not enough: the replacement must still lie in the same temp folder, be
        // a real folder and have owner-only rights.
        EXPECT_NE(*dir, (tmp / name).string()) << c.what;
        EXPECT_EQ(fs::path(*dir).parent_path(), tmp.path()) << c.what;
        EXPECT_EQ(mode_of(*dir), 0700u) << c.what;
        EXPECT_FALSE(fs::is_symlink(*dir)) << c.what;
    }
}

TEST(TempFolders, NewPrivateFileIsExclusiveAndNeverFollowsALink) {
    TempDir dir;
    auto file = dir / "args.txt";
    EXPECT_TRUE(write_new_private_file(file.string(), "-charset\r\nfilename=UTF8\r\n"));
    EXPECT_EQ(read_file(file), "-charset\r\nfilename=UTF8\r\n");
    EXPECT_EQ(mode_of(file), 0600u);
    // The second write must fail and also leave the first content whole, so the file may not be
    // emptied before the refusal.
    EXPECT_FALSE(write_new_private_file(file.string(), "other"));
    EXPECT_EQ(read_file(file), "-charset\r\nfilename=UTF8\r\n");

    write_file(dir / "victim", "keep");
    fs::create_symlink(dir / "victim", dir / "link");
    EXPECT_FALSE(write_new_private_file((dir / "link").string(), "overwrite"));
    EXPECT_EQ(read_file(dir / "victim"), "keep");
    // Creating through a dangling link would make the file it points to, so the test also checks
    // that the target did not appear.
    fs::create_symlink(dir / "missing", dir / "dangling");
    EXPECT_FALSE(write_new_private_file((dir / "dangling").string(), "x"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(InstanceLock, FileNameIsTheSanitisedLockName) {
    EXPECT_EQ(instance_lock_file_name(MUTEX_NAME), "Global_Zelvorant_Unique_App_Mutex_145.lock");
    // Each slash turns into an underscore while dots stay, giving ".._x_y"; "lock" is put in
    // front, so the file name does not begin with a dot. The empty name gets the same prefix, and
    // the two bytes of the accented letter below give two underscores.
    EXPECT_EQ(instance_lock_file_name("../x/y"), "lock.._x_y.lock");
    EXPECT_EQ(instance_lock_file_name(""), "lock.lock");
    EXPECT_EQ(instance_lock_file_name("caf\xc3\xa9"), "caf__.lock");
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstEnds) {
    TempDir run;
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", run.path().string());
    const auto lock_file = run / "Global_Zelvorant_Unique_App_Mutex_145.lock";

    // Another process holds it first, until it is told to let go.
    const auto held = run / "held", release = run / "release";
    // run_process returns only when its child has ended, so it needs a thread of its own. flock
    // starts the shell only once it has the lock, so the file "held" appearing proves the lock is
    // taken. After the script, "sh" fills $0, and the two paths become $1 and $2.
    std::thread other([&] {
        run_process("flock", {"-n", lock_file.string(), "sh", "-c",
                              ": > \"$1\"; while [ ! -e \"$2\" ]; do sleep 0.02; done", "sh", held.string(),
                              release.string()},
                    {{120s}});
    });
    // 6000 rounds of 10 ms wait about 60 s, well within the 120 s the child may run.
    for (int i = 0; i < 6000 && !fs::exists(held); ++i) std::this_thread::sleep_for(10ms);
    const bool other_holds = fs::exists(held);
    if (other_holds) {
        EXPECT_EQ(acquire_instance_lock(MUTEX_NAME), InstanceLock::already_exists);
    }
    // Written even when the lock was never seen taken, so the child can end. The ASSERT has to
    // wait until after the join: leaving the test with a joinable thread would end the whole
    // program.
    write_file(release, "");
    other.join();
    ASSERT_TRUE(other_holds) << "the other process never took the lock";

    // Once it has ended the lock is free; then this process holds it against everyone.
    EXPECT_EQ(acquire_instance_lock(MUTEX_NAME), InstanceLock::held);
    // The same process asking again is refused as well; holding the lock does not let it be taken
    // twice.
    EXPECT_EQ(acquire_instance_lock(MUTEX_NAME), InstanceLock::already_exists);
    // With -n, flock gives up at once when the lock is taken. Checking exited() first tells that
    // refusal from a child that was killed or never started.
    auto r = run_process("flock", {"-n", lock_file.string(), "true"}, {{30s}});
    EXPECT_TRUE(r.exited());
    EXPECT_NE(r.exit_code, 0);
    // A different name is a different lock.
    EXPECT_EQ(acquire_instance_lock("Other"), InstanceLock::held);
    EXPECT_EQ(mode_of(run / "Other.lock"), 0600u);
}

TEST(InstanceLock, UnusableRuntimeFolderFallsBackToThePrivateTempFolder) {
    TempDir tmp, run;
    ::chmod(run.path().c_str(), 0755);  // not private
    ScopedEnv env;
    env.set("TMPDIR", tmp.path().string());
    // Three unusable values: a folder others may enter, a relative path and an empty string. The
    // unset variable follows below.
    for (std::string value : {run.path().string(), std::string("relative"), std::string("")}) {
        env.set("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(runtime_dir(), private_temp_dir()) << value;
    }
    env.unset("XDG_RUNTIME_DIR");
    EXPECT_EQ(runtime_dir(), private_temp_dir());
    EXPECT_EQ(acquire_instance_lock("Fallback"), InstanceLock::held);
    EXPECT_TRUE(fs::exists(fs::path(*private_temp_dir()) / "Fallback.lock"));
}

TEST(InstanceLock, ErrorWhenTheLockFileCannotBeOpened) {
    TempDir run;
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", run.path().string());
    // A folder with the lock file's name cannot be opened for writing, and this must come back as
    // error, not as already_exists.
    fs::create_directory(run / "Blocked.lock");
    EXPECT_EQ(acquire_instance_lock("Blocked"), InstanceLock::error);
    write_file(run / "target", "");
    // The target is an ordinary file that could be locked, so the error comes from the link alone.
    fs::create_symlink(run / "target", run / "Linked.lock");
    EXPECT_EQ(acquire_instance_lock("Linked"), InstanceLock::error);
}

namespace {
std::string hook_seen;
void recording_box(std::string_view title, std::string_view text, MessageIcon icon) {
    // The icon is recorded as its number, so the "|1" expected below depends on the value of
    // MessageIcon::warning.
    hook_seen = std::string(title) + "|" + std::string(text) + "|" + std::to_string(static_cast<int>(icon));
}
std::optional<double> dpi_120() { return 120.0; }
}  // namespace

TEST(MessageBox, HookReplacesTheStandardErrorStandIn) {
    set_message_box_hook(recording_box);
    show_message_box("Zelvorant", "Zelvorant is already running.", MessageIcon::warning);
    EXPECT_EQ(hook_seen, "Zelvorant|Zelvorant is already running.|1");
    // With the hook gone, the text goes to standard error as title, colon and text; the icon
    // leaves no trace there.
    set_message_box_hook(nullptr);
    testing::internal::CaptureStderr();
    show_message_box("Zelvorant", "Zelvorant is already running.", MessageIcon::warning);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Zelvorant: Zelvorant is already running.\n");
}

// Without a system message box of its own, the native box is the hooked one.
TEST(MessageBox, NativeBoxHereIsTheHookedOne) {
    // The test before this one leaves the very same text here, so without clearing it this test
    // could pass though the hook was never called.
    hook_seen.clear();
    set_message_box_hook(recording_box);
    show_native_message_box("Zelvorant", "Zelvorant is already running.", MessageIcon::warning);
    set_message_box_hook(nullptr);
    EXPECT_EQ(hook_seen, "Zelvorant|Zelvorant is already running.|1");
}

TEST(Paths, AbsoluteMeansFromTheRoot) {
    struct Case { const char* path; bool absolute; } cases[] = {
        {"/opt/zelvorant", true}, {"/", true}, {"", false}, {"zelvorant", false},
        {"./bin/zelvorant", false}, {"bin/zelvorant", false}, {"C:\\Apps", false},
    };
    for (auto& c : cases) EXPECT_EQ(is_absolute_path(c.path), c.absolute) << c.path;
}

TEST(Files, ReplaceFileTakesThePlaceOfAnExistingFile) {
    TempDir dir;
    write_file(dir / "new", "fresh");
    write_file(dir / "old", "stale");
    std::string error;
    ASSERT_TRUE(replace_file((dir / "new").string(), (dir / "old").string(), &error)) << error;
    EXPECT_EQ(read_file(dir / "old"), "fresh");
    EXPECT_FALSE(fs::exists(dir / "new"));
    // A missing source must fail with a message and leave the existing target as it was.
    EXPECT_FALSE(replace_file((dir / "gone").string(), (dir / "old").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read_file(dir / "old"), "fresh");
}

TEST(Process, LocalTimeAndBrokenPipes) {
    std::tm tm{};
    {
        ScopedEnv env;
        env.set("TZ", "UTC");
        ::tzset();
        // 1970 had 365 days, so this is one year and one hour after the epoch. tm_year counts from
        // 1900 and tm_mon from 0, hence 71 and 0 below. The checks come after the block, once the
        // time zone has been read again.
        tm = local_time(86400 * 365 + 3600);  // 1971-01-01 01:00:00 UTC
    }
    ::tzset();
    EXPECT_EQ(tm.tm_year, 71);
    EXPECT_EQ(tm.tm_mon, 0);
    EXPECT_EQ(tm.tm_mday, 1);
    EXPECT_EQ(tm.tm_hour, 1);
    // A write into a pipe nobody reads fails with EPIPE instead of ending the test program.
    ignore_broken_pipe_signal();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    EXPECT_EQ(::write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[1]);
}

TEST(Display, DpiAwarenessIsANoOpAndTheSystemDpiComesFromTheHook) {
    EXPECT_TRUE(make_process_dpi_aware());
    EXPECT_EQ(system_dpi(), std::nullopt);
    set_system_dpi_hook(dpi_120);
    EXPECT_EQ(system_dpi(), 120.0);
    set_system_dpi_hook(nullptr);
    EXPECT_EQ(system_dpi(), std::nullopt);
}

TEST(MemoryAndDisk, AnswersForThisMachine) {
    EXPECT_GT(total_physical_memory(), 64ull << 20);
    // Both ways of asking, with no time limit and with one of 10 s, must give the same kind of
    // answer, including nothing for a path that does not exist.
    for (auto timeout : {std::optional<std::chrono::milliseconds>{}, std::optional<std::chrono::milliseconds>{10s}}) {
        auto space = disk_space("/", timeout);
        ASSERT_TRUE(space);
        EXPECT_GT(space->total, 0u);
        EXPECT_LE(space->free, space->total);
        EXPECT_EQ(disk_space("/nonexistent/zelvo", timeout), std::nullopt);
    }
}

TEST(Folders, LocalAppDataFollowsTheStateFolderRules) {
    ScopedEnv env;
    env.set("HOME", "/home/tester");
    env.set("XDG_STATE_HOME", "/var/state/tester");
    EXPECT_EQ(local_app_data_dir(), "/var/state/tester");
    // A relative value counts as unset, so the answer falls back to the folder under HOME.
    env.set("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(local_app_data_dir(), "/home/tester/.local/state");
    env.unset("XDG_STATE_HOME");
    EXPECT_EQ(local_app_data_dir(), "/home/tester/.local/state");
    EXPECT_EQ(home_dir(), "/home/tester");
    // Without $HOME the user database answers.
    env.unset("HOME");
    auto home = home_dir();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->front(), '/');
    // The home folder may be "/" itself: then the result is "/.local/state", with no doubled
    // slash.
    EXPECT_EQ(local_app_data_dir(), *home + (home->back() == '/' ? "" : "/") + ".local/state");
}

// The scheme may be in any case but needs something after it. Spaces and line breaks are refused
// anywhere, and so is a leading dash, which a handler could read as an option.
TEST(OpenLink, OnlyWebAddressesAreOpenable) {
    struct Case { const char* url; bool ok; } cases[] = {
        {"https://example.com/feedback#form", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"example.com", false},
        {"-https://example.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/\nx", false},
        {"", false},
    };
    for (auto& c : cases) EXPECT_EQ(is_openable_link(c.url), c.ok) << c.url;
}

TEST(OpenLink, HandsTheAddressToTheHandlerAsItsOneArgument) {
    TempDir dir;
    // Records the argument count and the first argument on two lines. It uses only what the shell
    // has built in, because PATH will hold no other folder.
    make_script(dir / "ok" / "xdg-open", "printf '%s\\n' \"$#\" \"$1\" > \"$ZELVO_OPENED\"\n");
    make_script(dir / "fails" / "xdg-open", "exit 3\n");
    ScopedEnv env;
    env.set("ZELVO_OPENED", (dir / "opened.txt").string());

    env.set("PATH", (dir / "ok").string());
    // Full of characters a shell would act on: if one saw this address, the recorded count or text
    // would differ from what is expected.
    const std::string url = "https://example.com/?q=$(id)&x=`id`;y#part";
    EXPECT_TRUE(open_link(url));
    EXPECT_EQ(read_file(dir / "opened.txt"), "1\n" + url + "\n");

    // The record of the first call has to go, or its presence would hide whether the handler ran
    // for the refused address.
    fs::remove(dir / "opened.txt");
    EXPECT_FALSE(open_link("file:///etc/passwd"));
    EXPECT_FALSE(fs::exists(dir / "opened.txt"));

    env.set("PATH", (dir / "fails").string());
    EXPECT_FALSE(open_link("https://example.com/"));
    // This folder is never created, so no handler is found; that gives false, just like the
    // handler above that exits with 3.
    env.set("PATH", (dir / "empty").string());
    EXPECT_FALSE(open_link("https://example.com/"));
}
