/*
 * Opens files through OpenedFile under a place rule, a predicate that gets a path and decides
 * whether the file may be used. The rule is derived from a first, unrestricted open of a.jpg, so
 * that file has to be on disk before inside() is called. The tests then check the outcome, the
 * recorded state and the hold on the name.
 */
#include "platform/opened_file.h"

#include <gtest/gtest.h>

#include "win_test_support.h"

using namespace zelvo::platform;
using namespace zelvo::wintest;

namespace {

PlaceRule inside(const TempFolder& dir) {
    const auto root = OpenedFile::open(dir / "a.jpg", [](const std::string&) { return true; }, ".jpg");
    std::string folder = root.file ? root.file->tool_path() : std::string();
    folder = folder.substr(0, folder.rfind('\\') + 1);
    return [folder](const std::string& real) { return !folder.empty() && real.rfind(folder, 0) == 0; };
}

}  // namespace

// The file is opened once; the path the tools get is the opened file's own, and while it is held
// nobody can give that name to another file.
TEST(OpenedFileWin, OpensOnceAndHoldsTheName) {
    TempFolder dir;
    ASSERT_TRUE(write_file(dir / "a.jpg", "inside"));
    ASSERT_TRUE(CreateDirectoryW(widen(dir / "folder").c_str(), nullptr));
    const PlaceRule rule = inside(dir);

    const auto a = OpenedFile::open(dir / "a.jpg", rule, ".jpg");
    ASSERT_EQ(a.outcome, OpenedFile::Outcome::Opened) << a.error;
    EXPECT_EQ(read_file(a.file->tool_path()), "inside");
    EXPECT_EQ(a.file->opened_state().size, 6);
    EXPECT_EQ(file_state(dir / "a.jpg"), a.file->opened_state());
    EXPECT_FALSE(DeleteFileW(widen(dir / "a.jpg").c_str()));
    EXPECT_FALSE(MoveFileExW(widen(dir / "a.jpg").c_str(), widen(dir / "b.jpg").c_str(), 0));
    // A writer may still add to it: the second reading sees that.
    HANDLE w = CreateFileW(widen(dir / "a.jpg").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(w, " and more", 9, &put, nullptr));
    CloseHandle(w);
    // The 6 bytes of "inside" and the 9 just appended make 15, so this size is read anew and not
    // taken from opened_state().
    EXPECT_EQ(a.file->state_now()->size, 15);

    EXPECT_EQ(OpenedFile::open(dir / "a.jpg", [](const std::string&) { return false; }, ".jpg").outcome,
              OpenedFile::Outcome::Refused);
    EXPECT_EQ(OpenedFile::open(dir / "folder", rule, "").outcome, OpenedFile::Outcome::NotRegular);
    const auto missing = OpenedFile::open(dir / "missing.jpg", rule, ".jpg");
    EXPECT_EQ(missing.outcome, OpenedFile::Outcome::Failed);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_EQ(file_state(dir / "missing.jpg"), std::nullopt);
}

// Both links lie in dir, so a rule that judged the link's own path would accept both; only the
// target tells them apart.
TEST(OpenedFileWin, LinksAreFollowedOnlyInside) {
    TempFolder dir, outside;
    ASSERT_TRUE(write_file(dir / "a.jpg", "inside"));
    ASSERT_TRUE(write_file(outside / "secret.jpg", "the user's own"));
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    // The attributes are asked for as well because a reported success does not prove that the link
    // exists.
    if (!CreateSymbolicLinkW(widen(dir / "in.jpg").c_str(), widen(dir / "a.jpg").c_str(), flags) ||
        !CreateSymbolicLinkW(widen(dir / "out.jpg").c_str(), widen(outside / "secret.jpg").c_str(), flags) ||
        GetFileAttributesW(widen(dir / "in.jpg").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no symbolic links here (Wine says it made one, and makes none)";
    const PlaceRule rule = inside(dir);
    const auto in = OpenedFile::open(dir / "in.jpg", rule, ".jpg");
    ASSERT_EQ(in.outcome, OpenedFile::Outcome::Opened) << in.error;
    EXPECT_EQ(read_file(in.file->tool_path()), "inside");
    EXPECT_EQ(OpenedFile::open(dir / "out.jpg", rule, ".jpg").outcome, OpenedFile::Outcome::Refused);
}
