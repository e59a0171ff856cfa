/*
 * Exercises path checks, program lookup, file replacement and system queries against the running
 * system, often with non-ASCII names so that UTF-8 text has to survive the conversion to wide
 * strings. Environment variables and the current folder belong to the whole process, so the tests
 * that change them put them back: ScopedEnv at the end of its block, the current folder by an
 * explicit call.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include "win_test_support.h"

using namespace zelvo::platform;
using namespace zelvo::wintest;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // The initializer list reads the old value before the body overwrites it. Only the pointer to
    // the name is kept, so the string must outlive the object, as a literal does.
    ScopedEnv(const wchar_t* name, const std::string& value) : name_(name), old_(env_utf8(name)) {
        SetEnvironmentVariableW(name, widen(value).c_str());
    }
    // An empty old_ passes nullptr, which removes the variable instead of leaving it set to an
    // empty string.
    ~ScopedEnv() { SetEnvironmentVariableW(name_, old_ ? widen(*old_).c_str() : nullptr); }

private:
    const wchar_t* name_;
    std::optional<std::string> old_;
};

}  // namespace

// C:Users depends on the current folder of drive C and \Users on the current drive, so neither
// counts as absolute.
TEST(PlatformWin, AbsolutePaths) {
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Users", true}, {"c:/Users", true},  {"\\\\server\\share", true}, {"//server/share", true},
        {"C:", false},       {"C:Users", false},  {"\\Users", false},          {"Users\\x", false},
        {"", false},         {"D:\\", true},
    };
    for (const auto& [path, absolute] : cases) EXPECT_EQ(is_absolute_path(path), absolute) << path;
}

// A bare name is found only as a program (.exe or .com) in an absolute folder of the search path,
// never in the current folder, and never as a script the command interpreter would run.
TEST(PlatformWin, FindsProgramsOnlyWhereTheSearchPathSays) {
    TempFolder dir;
    const std::string bin = dir / "bin \xf0\x9f\x94\xa7", here = dir / "here";
    ASSERT_TRUE(CreateDirectoryW(widen(bin).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(widen(here).c_str(), nullptr));
    for (const char* name : {"tool.exe", "old.com", "script.bat", "script.cmd"}) ASSERT_TRUE(write_file(bin + "\\" + name, "x"));
    ASSERT_TRUE(write_file(here + "\\local.exe", "x"));
    wchar_t old_cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old_cwd);
    SetCurrentDirectoryW(widen(here).c_str());
    {
        // The empty entry, the dot and relative\bin must be passed over; local.exe sits in the
        // current folder and would turn up through either of the first two. The quotes around bin
        // are part of the list's syntax, not of the folder's name.
        ScopedEnv path(L"PATH", ";.;relative\\bin;\"" + bin + "\";C:\\windows\\system32");
        EXPECT_EQ(find_executable("tool"), bin + "\\tool.exe");
        // The file on disk is tool.exe: Windows matches names without regard to case, and the
        // result keeps the spelling asked for.
        EXPECT_EQ(find_executable("TOOL.EXE"), bin + "\\TOOL.EXE");
        EXPECT_EQ(find_executable("old"), bin + "\\old.com");
        EXPECT_EQ(find_executable("script"), std::nullopt);
        EXPECT_EQ(find_executable("script.bat"), std::nullopt);
        EXPECT_EQ(find_executable("script.cmd"), std::nullopt);
        EXPECT_EQ(find_executable("local"), std::nullopt);
        EXPECT_EQ(find_executable(""), std::nullopt);
        EXPECT_EQ(find_executable(bin + "\\tool.exe"), bin + "\\tool.exe");
        EXPECT_EQ(find_executable(bin + "\\none.exe"), std::nullopt);
    }
    // Windows does not remove a folder that is a process's current one, so the old one is restored
    // while dir still exists.
    SetCurrentDirectoryW(old_cwd);
}

// Replacing moves a file over another; writing a new private file never goes through an existing one.
TEST(PlatformWin, ReplaceAndNewPrivateFiles) {
    TempFolder dir;
    const std::string a = dir / "a \xe7\x85\xa7.txt", b = dir / "b \xf0\x9f\x98\x80.txt";
    ASSERT_TRUE(write_file(a, "new"));
    ASSERT_TRUE(write_file(b, "old"));
    std::string err;
    EXPECT_TRUE(replace_file(a, b, &err)) << err;
    EXPECT_EQ(read_file(b), "new");
    EXPECT_FALSE(read_file(a).has_value());
    EXPECT_FALSE(replace_file(dir / "missing", b, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(read_file(b), "new");

    // The \r\n must come back as written, with no newline translation on the way.
    EXPECT_TRUE(write_new_private_file(dir / "args.txt", "-charset\r\nfilename=UTF8"));
    EXPECT_EQ(read_file(dir / "args.txt"), "-charset\r\nfilename=UTF8");
    EXPECT_FALSE(write_new_private_file(b, "other"));
    EXPECT_EQ(read_file(b), "new");

    auto temp = private_temp_dir();
    ASSERT_TRUE(temp.has_value());
    EXPECT_EQ(temp->rfind(system_temp_dir(), 0), 0u) << *temp;
    DWORD attrs = GetFileAttributesW(widen(*temp).c_str());
    EXPECT_TRUE(attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(private_temp_dir(), temp);
}

TEST(PlatformWin, SystemFacts) {
    auto self = executable_path();
    ASSERT_TRUE(self.has_value());
    EXPECT_TRUE(self->ends_with("\\zelvo_windows_tests.exe")) << *self;
    EXPECT_TRUE(is_absolute_path(*self));

    const std::string profile = "C:\\Users\\\xe5\xbc\xa0 \xf0\x9f\x98\x80";
    {
        ScopedEnv home(L"USERPROFILE", profile), local(L"LOCALAPPDATA", profile + "\\AppData\\Local");
        EXPECT_EQ(home_dir(), profile);
        EXPECT_EQ(local_app_data_dir(), profile + "\\AppData\\Local");
    }

    // A lock stays held after the call that took it, so a name serves only once. The process id
    // keeps concurrent runs apart, and the counter keeps repeats of this test within one process
    // apart.
    static int locks = 0;
    const std::string lock = "Local\\zelvo-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++locks);
    EXPECT_EQ(acquire_instance_lock(lock), InstanceLock::held);
    EXPECT_EQ(acquire_instance_lock(lock), InstanceLock::already_exists);

    bool has_c = false;
    for (const auto& d : list_drives()) has_c = has_c || d.path == "C:\\";
    EXPECT_TRUE(has_c);
    auto space = disk_space_now(system_temp_dir());
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(space->total, 0u);
    EXPECT_GT(total_physical_memory(), 0u);
    auto names = system_names();
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->os_name, "Windows");
    EXPECT_EQ(names->machine, "AMD64");
}
