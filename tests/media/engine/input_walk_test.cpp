/*
 * Walks small folder trees built on disk and checks what reaches the visitor, what is reported as
 * an issue instead, and what the walk returns. A helper turns the two callbacks into lists, so
 * most tests compare plain values. The last test calls the walk directly, because the helper's
 * visitor never asks it to stop. In these tests the walk returns false only when the top itself
 * cannot be listed; skipped entries and an early stop still give true.
 */
#include "media/engine/input_walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <sys/stat.h>

#include "base/helpers.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// One call of the visitor: the folder's full path and the bare names of the files in it.
struct Visit {
    std::string folder;
    std::vector<std::string> files;
};

// Collects the visits in the order they were made. Issues are appended to the caller's list, so a
// list used for a second walk has to be cleared first; without a list they are dropped.
std::vector<Visit> walk(const std::string& top, const std::vector<std::string>& pseudo = {}, bool* listed = nullptr,
                        std::vector<WalkIssue>* issues = nullptr) {
    std::vector<Visit> out;
    bool ok = walk_input_folder(
        top,
        [&](const std::string& folder, const std::vector<std::string>& files) {
            // File names come in no order a test can rely on, so they are sorted here. The order
            // of the folders is left alone, as it is under test.
            auto sorted = files;
            std::sort(sorted.begin(), sorted.end());
            out.push_back({folder, sorted});
            return true;
        },
        pseudo, [&](const WalkIssue& issue) {
            if (issues) issues->push_back(issue);
        });
    if (listed) *listed = ok;
    return out;
}

TEST(InputWalk, VisitsEachFolderBeforeWhatLiesBelowIt) {
    test::TempDir dir;
    const std::string top = (dir / "Fotos Été").string();
    write_file(dir / "Fotos Été" / "a.jpg", "1");
    write_file(dir / "Fotos Été" / "x" / "y" / "deep.mp4", "1");
    write_file(dir / "Fotos Été" / "x" / "b.jpg", "1");
    write_file(dir / "Fotos Été" / "\xF0\x9F\x8E\x89" / "c.jpg", "1");
    fs::create_directories(dir / "Fotos Été" / "empty");

    auto visits = walk(top);
    // The top, "x", "x/y", the emoji folder and "empty": a folder without files is visited too.
    ASSERT_EQ(visits.size(), 5u);
    EXPECT_EQ(visits[0].folder, top);
    EXPECT_EQ(visits[0].files, std::vector<std::string>{"a.jpg"});
    // Depth first: whatever the listing order, "y" comes straight after "x".
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < visits.size(); ++i) at[visits[i].folder] = i;
    // Indexing the map with a missing folder would give 0, the position of the top, so "x" is
    // looked up first. A missing "y" still fails the next check, since 0 cannot equal the position
    // of "x" plus one.
    ASSERT_TRUE(at.count(join_path(top, "x")));
    EXPECT_EQ(at[join_path(join_path(top, "x"), "y")], at[join_path(top, "x")] + 1);
    EXPECT_TRUE(at.count(join_path(top, "\xF0\x9F\x8E\x89")));
    EXPECT_TRUE(at.count(join_path(top, "empty")));
}

TEST(InputWalk, LinkedFoldersAreNamedNotEnteredLinkedFilesAreFilesAndDanglingLinksAreNamed) {
    test::TempDir dir;
    write_file(dir / "elsewhere" / "outside.jpg", "1");
    write_file(dir / "in" / "real.jpg", "1");
    write_file(dir / "in" / "Sub" / "inner.jpg", "1");
    fs::create_directory_symlink(dir / "elsewhere", dir / "in" / "linked");
    fs::create_directory_symlink(dir / "in" / "Sub", dir / "in" / "again");
    // Entering this link would lead back to "in" and from there to the link again, without end.
    fs::create_directory_symlink(dir / "in", dir / "in" / "Sub" / "loop");
    fs::create_symlink(dir / "in" / "real.jpg", dir / "in" / "alias.jpg");
    fs::create_symlink(dir / "nowhere", dir / "in" / "dangling.jpg");

    std::vector<WalkIssue> issues;
    auto visits = walk((dir / "in").string(), {}, nullptr, &issues);
    // Only "in" and "Sub" are visited, and "Sub" once although "again" points to it too. The link
    // to a file appears under its own name, not its target's.
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[0].files, (std::vector<std::string>{"alias.jpg", "real.jpg"}));
    EXPECT_EQ(visits[1].files, std::vector<std::string>{"inner.jpg"});
    std::map<std::string, WalkIssue::Kind> met;
    for (const auto& i : issues) met.emplace(i.path, i.kind);
    // The map keeps one entry for each path, so equal sizes mean that no path was reported twice.
    EXPECT_EQ(issues.size(), met.size());
    EXPECT_EQ(met, (std::map<std::string, WalkIssue::Kind>{
                       {(dir / "in" / "Sub" / "loop").string(), WalkIssue::Kind::LinkToFolder},
                       {(dir / "in" / "again").string(), WalkIssue::Kind::LinkToFolder},
                       {(dir / "in" / "dangling.jpg").string(), WalkIssue::Kind::NotRegular},
                       {(dir / "in" / "linked").string(), WalkIssue::Kind::LinkToFolder}}));
}

// What cannot be read is named with the system's reason; a pipe is no file to hand on.
TEST(InputWalk, EntriesThatCannotBeReadOrAreNoFilesAreNamed) {
    test::TempDir dir;
    write_file(dir / "in" / "a.jpg", "1");
    fs::create_directories(dir / "in" / "sub");
    ASSERT_EQ(::mkfifo((dir / "in" / "sub" / "pipe").c_str(), 0644), 0);
    std::vector<WalkIssue> issues;
    bool listed = false;
    auto visits = walk((dir / "in").string(), {}, &listed, &issues);
    // An entry that is passed over does not make the walk fail, and its folder is still visited,
    // with an empty file list.
    EXPECT_TRUE(listed);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_TRUE(visits[1].files.empty());
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].kind, WalkIssue::Kind::NotRegular);
    EXPECT_EQ(issues[0].path, (dir / "in" / "sub" / "pipe").string());

    issues.clear();
    EXPECT_TRUE(walk((dir / "gone").string(), {}, &listed, &issues).empty());
    EXPECT_FALSE(listed);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].kind, WalkIssue::Kind::Unreadable);
    EXPECT_EQ(issues[0].path, (dir / "gone").string());
    // The expected text is taken from the system, as its wording differs between platforms.
    EXPECT_EQ(issues[0].reason, std::make_error_code(std::errc::no_such_file_or_directory).message());
}

TEST(InputWalk, PseudoMountsAreNotEnteredAndAMissingTopIsReported) {
    test::TempDir dir;
    write_file(dir / "top" / "proc" / "kcore", "1");
    write_file(dir / "top" / "photos" / "a.jpg", "1");
    // The folder to leave out is given by its full path, and the walk goes on with its sibling.
    auto visits = walk((dir / "top").string(), {(dir / "top" / "proc").string()});
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[1].folder, (dir / "top" / "photos").string());

    // Starts as true so that the false below must come from the walk.
    bool listed = true;
    EXPECT_TRUE(walk((dir / "gone").string(), {}, &listed).empty());
    EXPECT_FALSE(listed);
    // A top that is a file is treated like a missing one: no visit, and false.
    EXPECT_TRUE(walk((dir / "top" / "photos" / "a.jpg").string(), {}, &listed).empty());
    EXPECT_FALSE(listed);
}

TEST(InputWalk, TheVisitorEndsTheWalk) {
    test::TempDir dir;
    write_file(dir / "a" / "b" / "c.jpg", "1");
    int visits = 0;
    // Returning false after the top keeps "a" and "b" from being visited, but a stop the visitor
    // asked for is no failure, so the walk returns true.
    EXPECT_TRUE(walk_input_folder(dir.path().string(), [&](const std::string&, const std::vector<std::string>&) {
        ++visits;
        return false;
    }));
    EXPECT_EQ(visits, 1);
}

}  // namespace
}  // namespace zelvo
