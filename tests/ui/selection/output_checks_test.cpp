/*
 * Checks the rules that refuse an output folder because of the chosen inputs, and the notice about
 * output sub-folders that already exist. Each refusal case hands the output, the inputs and a
 * lookup to check_output_folder, and the lookup decides whether paths are compared as plain text,
 * with links resolved, or by the disk's own identity of a folder. An empty optional means the
 * folder is accepted. The helpers at the top rebuild the refusal messages that the results are
 * compared with, so a change of wording has to be made here too.
 */
#include "ui/selection/output_checks.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <set>

#include "support/temp_dir.h"
#include "ui/selection/add_folders_rules.h"
#include "ui/selection/fake_disk.h"

using namespace zelvo::ui;
namespace fs = std::filesystem;

namespace {

const std::string HEAD = "Please select a different location for your ZelvoFolder.\n";
std::string equal_msg(const std::string& in, const std::string& out) {
    return HEAD + "The ZelvoFolder cannot be the same as an input folder.\n\nInput: " + in + "\nZelvoFolder: " + out;
}
std::string inside_msg(const std::string& in, const std::string& out) {
    return HEAD + "The ZelvoFolder cannot be located inside an Input folder.\n\nInput: " + in + "\nZelvoFolder: " + out;
}
// The parent is passed as the message is expected to name it, which need not be the output as
// given: output /D with input /D/Photos is reported as /d, and output /mnt/all as /data.
std::string parent_msg(const std::string& in, const std::string& parent) {
    return HEAD +
           "The ZelvoFolder cannot be the same as the parent of an input folder. This prevents mixing processed files "
           "with original source folders.\n\nInput: " +
           in + "\nParent: " + parent;
}
// Only tells this kind of refusal from the rest: an accepted folder and one refused for another
// reason both give false.
bool overlap(const std::optional<std::string>& m) {
    return m && m->find("would overlap an input folder") != std::string::npos;
}

// Gives each path back as it came, so the cases need no folders on disk and the text of the paths
// alone decides.
Canonicalizer no_links() {
    return [](const std::string& p) { return std::optional<std::string>(p); };
}

}  // namespace

// The table walks the edges of the three rules. /d/Photos2 begins with the text /d/Photos, but no
// separator follows it, so it is not inside. /a is the parent of both /a/x and /a/x2, and only the
// first input is named.
TEST(OutputChecks, EqualInsideAndParentAsPlainText) {
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::string output;
        std::optional<std::string> expected;
    } cases[] = {
        {"equal ignores case", {"/d/Photos"}, "/d/photos", equal_msg("/d/Photos", "/d/photos")},
        {"inside", {"/d/Photos"}, "/d/Photos/Out", inside_msg("/d/Photos", "/d/Photos/Out")},
        {"a name prefix is not inside", {"/d/Photos"}, "/d/Photos2", std::nullopt},
        {"inside the root", {"/"}, "/Backup", inside_msg("/", "/Backup")},
        {"the root itself", {"/"}, "/", equal_msg("/", "/")},
        {"the parent, named lower-cased", {"/D/Photos"}, "/D", parent_msg("/D/Photos", "/d")},
        {"only the direct parent", {"/d/Media/Photos"}, "/d", std::nullopt},
        {"an unrelated folder", {"/d/Photos"}, "/e", std::nullopt},
        {"the second input named when only it fails", {"/a/x", "/b/y"}, "/b/y/out", inside_msg("/b/y", "/b/y/out")},
        {"only the first named when both fail", {"/a/x", "/a/x2"}, "/a", parent_msg("/a/x", "/a")},
        {"a trailing separator changes nothing", {"/d/Photos/"}, "/d/Photos/Out", inside_msg("/d/Photos/", "/d/Photos/Out")},
    };
    for (const auto& c : cases) EXPECT_EQ(check_output_folder(c.output, c.inputs, no_links()), c.expected) << c.name;
}

// The folders a refusal or notice names are shown escaped.
TEST(OutputChecks, NamesAreShownEscaped) {
    const std::string forged = "\n[\xE2\x9C\x93] OK\xE2\x80\xAE", forged_shown = "\\n[\xE2\x9C\x93] OK\\u202e";
    const std::string odd = "/d/Photos" + forged, shown = "/d/Photos" + forged_shown;
    EXPECT_EQ(check_output_folder(odd + "/Out", {odd}, no_links()), inside_msg(shown, shown + "/Out"));
    EXPECT_EQ(check_output_folder(odd, {odd}, no_links()), equal_msg(shown, shown));
    EXPECT_EQ(check_output_folder("/d", {odd}, no_links()), parent_msg(shown, "/d"));
    // The first input would be copied to /e/Photos plus the odd ending, and the second input lies
    // in there, so both the copy's path and the overlapped path carry the name that needs
    // escaping.
    const auto overlapping = check_output_folder("/e", {odd, "/e/Photos" + forged + "/x"}, no_links());
    ASSERT_TRUE(overlap(overlapping));
    EXPECT_NE(overlapping->find("\nCopied to: /e/Photos" + forged_shown + "\nOverlaps: /e/Photos" + forged_shown + "/x"),
              std::string::npos)
        << *overlapping;
    const std::string notice = existing_folders_text({"/out/Photos" + forged});
    EXPECT_EQ(notice.substr(notice.rfind("\n\n") + 2), "/out/Photos" + forged_shown);
}

// An input is copied to the output's sub-folder of the same last name, and that sub-folder is what
// must not touch an input. In the clear case the copies would go to /x/Photos and /x/Photos2, and
// /x/Video/Photos2 lies in neither.
TEST(OutputChecks, AnInputsOutputSubFolderMustNotReachIntoAnInput) {
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::string output;
        bool refused;
    } cases[] = {
        // /x/Photos would receive /data/Photos and holds the second input: the Part's checks let /x pass.
        {"holds another input", {"/data/Photos", "/x/Photos/2021"}, "/x", true},
        {"holds another input deeper down", {"/data/DCIM", "/x/DCIM/a/b"}, "/x", true},
        {"clear of every input", {"/data/Photos", "/x/Video/Photos2"}, "/x", false},
        {"letter case is ignored", {"/data/PHOTOS", "/x/photos/a"}, "/x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(overlap(check_output_folder(c.output, c.inputs, no_links())), c.refused) << c.name;
    auto m = check_output_folder("/x", {"/data/Photos", "/x/Photos/2021"}, no_links());
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, HEAD +
                      "The copy of an input folder in the ZelvoFolder would overlap an input folder, and processed files "
                      "would be written among your originals.\n\nInput: /data/Photos\nCopied to: /x/Photos\nOverlaps: "
                      "/x/Photos/2021");
}

TEST(OutputChecks, LinksAreResolvedAsWell) {
    zelvo::test::TempDir dir;
    fs::create_directories(dir / "real" / "Photos" / "out");
    fs::create_directories(dir / "other");
    fs::create_directory_symlink(dir / "real", dir / "link");
    const std::string real = (dir / "real").string(), link = (dir / "link").string();
    const auto canonical = filesystem_canonicalizer();

    // Through the link the output lies inside the input.
    auto inside = check_output_folder(real + "/Photos/out", {link + "/Photos"}, canonical);
    ASSERT_TRUE(inside);
    // The message keeps both paths as they were given, the input still through the link.
    EXPECT_EQ(*inside, inside_msg(link + "/Photos", real + "/Photos/out"));
    // The link is the input's parent.
    auto parent = check_output_folder(link, {real + "/Photos"}, canonical);
    ASSERT_TRUE(parent);
    EXPECT_NE(parent->find("the parent of an input folder"), std::string::npos);
    // Without links there is nothing to refuse.
    EXPECT_EQ(check_output_folder((dir / "other").string(), {real + "/Photos"}, canonical), std::nullopt);
}

// A bind mount shows a folder at a path that shares nothing with its own: only its device and
// inode tell that the output would be written into an input.
TEST(OutputChecks, BindMountsAreToldByDeviceAndInode) {
    // The last list pairs a mount point with the folder seen there, so /mnt/card/DCIM is
    // /data/Phone/DCIM. The folders named Out are not on this disk, so the answer for them has to
    // come from a folder above, such as /mnt/card.
    const zelvo::ui::test::FakeDisk disk{{"/", "/data", "/data/Phone", "/data/Phone/DCIM", "/mnt", "/mnt/card",
                                          "/mnt/all", "/out", "/out/Phone", "/out/Phone/2021", "/elsewhere"},
                                         {},
                                         {{"/mnt/card", "/data/Phone"}, {"/mnt/all", "/data"}, {"/mnt/back", "/out"}}};
    // In the parent case the message names the input's own parent /data and not the mount
    // /mnt/all, while the other refusals keep the paths as given. /mnt/all/Other is /data/Other,
    // next to the input, and passes.
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::string output;
        std::optional<std::string> expected;
    } cases[] = {
        {"inside, the output seen through the mount", {"/data/Phone"}, "/mnt/card/Out",
         inside_msg("/data/Phone", "/mnt/card/Out")},
        {"inside, the input seen through the mount", {"/mnt/card"}, "/data/Phone/Out",
         inside_msg("/mnt/card", "/data/Phone/Out")},
        {"inside a folder of the input", {"/data/Phone"}, "/mnt/card/DCIM/Out",
         inside_msg("/data/Phone", "/mnt/card/DCIM/Out")},
        {"the same folder", {"/data/Phone"}, "/mnt/card", equal_msg("/data/Phone", "/mnt/card")},
        {"the input's parent", {"/data/Phone"}, "/mnt/all", parent_msg("/data/Phone", "/data")},
        {"the second input named when only it fails", {"/elsewhere/x", "/data/Phone"}, "/mnt/card/Out",
         inside_msg("/data/Phone", "/mnt/card/Out")},
        {"a folder beside the input", {"/data/Phone"}, "/mnt/all/Other", std::nullopt},
        {"unrelated", {"/data/Phone"}, "/elsewhere", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_output_folder(c.output, c.inputs, disk.lookup()), c.expected) << c.name;
    // Without asking the disk these pass, as plain text does not see the mount.
    EXPECT_EQ(check_output_folder("/mnt/card/Out", {"/data/Phone"}, {}), std::nullopt);

    // /out/Phone would receive /data/Phone and holds the second input, seen through the mount.
    EXPECT_TRUE(overlap(check_output_folder("/out", {"/data/Phone", "/mnt/back/Phone/2021"}, disk.lookup())));
    EXPECT_FALSE(overlap(check_output_folder("/out", {"/data/Phone", "/mnt/back/Phone/2021"}, {})));
}

// The same on a real bind mount, where this process may make one (as root, with the right to mount).
TEST(OutputChecks, ARealBindMountOfAnInput) {
    zelvo::test::TempDir dir;
    fs::create_directories(dir / "data" / "Phone" / "DCIM");
    fs::create_directories(dir / "mnt");
    const std::string phone = (dir / "data" / "Phone").string(), mnt = (dir / "mnt").string();
    // A failure of any kind skips the test instead of failing it, since an ordinary user may not
    // mount.
    if (::mount(phone.c_str(), mnt.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here (" << std::strerror(errno) << "): run as root to check bind mounts";
    // Being declared after dir, this is destroyed before it, also when the test ends early, so the
    // mount is gone by the time the temporary folder is. MNT_DETACH takes it down even while
    // something still uses it.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mnt};

    EXPECT_EQ(check_output_folder(mnt + "/Out", {phone}, disk_lookup()), inside_msg(phone, mnt + "/Out"));
    EXPECT_EQ(check_output_folder(mnt, {phone}, disk_lookup()), equal_msg(phone, mnt));
    // mnt/DCIM is phone/DCIM, so the output phone/Out lies beside the input and is accepted.
    EXPECT_EQ(check_output_folder(phone + "/Out", {mnt + "/DCIM"}, disk_lookup()), std::nullopt);

    // The input page refuses the mount beside the folder it shows.
    std::vector<std::string> inputs{phone};
    std::vector<std::string> said;
    AddFolderPrompts prompts{
        [&](const std::string& c, const std::string& chosen) { said.push_back("inside " + c + " in " + chosen); },
        [&](const std::string& c, const std::string&) { said.push_back("same " + c); },
        [&](const std::string& c) {
            said.push_back("replace? " + c);
            return false;
        }};
    add_folder_candidates({mnt + "/DCIM", mnt}, inputs, prompts, disk_lookup());
    EXPECT_EQ(inputs, std::vector<std::string>{phone});
    // Two candidates give one message: mnt/DCIM lies in mnt and is not reported by itself. The
    // mount is phone under another path, yet it is reported as lying inside phone and not through
    // the prompt for equal names.
    EXPECT_EQ(said, std::vector<std::string>{"inside " + mnt + " in " + phone});
}

TEST(OutputChecks, ExistingOutputFoldersNoticeListsTenAtMost) {
    // Plays the disk for the lookup. /in/B has no counterpart here and drops out, while /x/C is
    // found as /out/C by its last name.
    std::set<std::string> on_disk = {"/out/A", "/out/C", "/out/"};
    auto exists = [&](const std::string& p) { return on_disk.count(p) > 0; };
    EXPECT_EQ(existing_output_folders("/out", {"/in/A", "/in/B", "/x/C"}, exists),
              (std::vector<std::string>{"/out/A", "/out/C"}));
    // A root input's sub-folder is the output itself, with its separator.
    EXPECT_EQ(existing_output_folders("/out", {"/"}, exists), std::vector<std::string>{"/out/"});

    const std::string head =
        "The following input folders selected already exist in your ZelvoFolder.\n\nAny files that already exist in "
        "the folders below will be retained as they are in the ZelvoFolder and will not be processed:\n\n";
    std::vector<std::string> ten;
    std::string listed;
    for (int i = 0; i < 10; ++i) {
        ten.push_back("/out/f" + std::to_string(i));
        listed += (i ? "\n" : "") + ten.back();
    }
    EXPECT_EQ(existing_folders_text(ten), head + listed);
    // Ten is the last count listed in full. The eleventh is not named but counted, 11 - 10 = 1.
    auto eleven = ten;
    eleven.push_back("/out/f10");
    EXPECT_EQ(existing_folders_text(eleven), head + listed + "\n...and 1 more.");
}
