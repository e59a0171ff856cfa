/*
 * Checks how two folder paths are compared. Text is folded and normalised into a key, one key is
 * matched against the start of another, and a FolderLookup settles what text cannot, such as links
 * or one folder seen under two paths. The disk questions go to a FakeDisk, so these cases need no
 * real links or mounts.
 */
#include "ui/selection/folder_key.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ui/selection/fake_disk.h"

using namespace zelvo::ui;

// Folding goes character for character: a capital sharp s becomes ß, not the two letters ss. In
// the broken case C3 opens a two-byte character but a space follows it, and FF never occurs in
// UTF-8; both bytes must survive.
TEST(FoldCase, FoldsEveryScriptAsCaseInsensitiveFileSystemsDo) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"IMG_0001.JPG", "img_0001.jpg"},
        {"ÉTÉ À Ÿ Œ Ł Ž", "été à ÿ œ ł ž"},
        {"ΑΘΗΝΑ", "αθηνα"},
        {"ФОТО Ёж", "фото ёж"},
        {"ȘTEFAN ȚARA", "ștefan țara"},                    // Romanian comma-below letters
        {"ΈΛΛΗΝΑΣ Ώρα ΌΡΟΣ", "έλληνασ ώρα όροσ"},          // accented Greek capitals; final sigma folds with sigma
        {"ҐАНОК", "ґанок"},                                // Ukrainian
        {"ẠI ĐỒNG ƯỚC", "ại đồng ước"},                    // Vietnamese
        {"ẞ ſ \xE2\x84\xAA", "ß s k"},                     // capital sharp s, long s, Kelvin sign
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\x80"},          // beyond the first plane the file systems fold nothing
        {"写真 \xF0\x9F\x8E\x89 ×", "写真 \xF0\x9F\x8E\x89 ×"},  // no case, an emoji, the multiplication sign
        {"[exec touch x]", "[exec touch x]"},
        {"bad\xC3 byte\xFF", "bad\xC3 byte\xFF"},  // broken UTF-8 passes through unchanged
    };
    for (const auto& c : cases) EXPECT_EQ(fold_case(c.in), c.out) << c.in;
}

// The root is a separator already and gets no second one. In /home//ana/./x/../Fotos the empty
// name and the dot drop out and x is cancelled by the two dots, which leaves /home/ana/fotos/.
TEST(FolderKey, AbsoluteNormalisedLowerCasedWithOneClosingSeparator) {
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {
        {"/", "/"},
        {"/Home/Ana/Fotos", "/home/ana/fotos/"},
        {"/home/ana/Fotos/", "/home/ana/fotos/"},
        {"/home//ana/./x/../Fotos", "/home/ana/fotos/"},
        {"/media/ANA/Été 2021", "/media/ana/été 2021/"},
    };
    for (const auto& c : cases) EXPECT_EQ(folder_key(c.path), c.key) << c.path;
    // A relative path is taken against the current folder.
    EXPECT_EQ(folder_key("x"), folder_key((std::filesystem::current_path() / "x").string()));
}

// The closing separator keeps the match to whole names: /a/photos2/ does not begin with
// /a/photos/, though it would without the last slash.
TEST(FolderKey, InsideMeansAPrefixOfWholeNames) {
    struct Case {
        const char* folder;
        const char* outer;
        bool inside;
    } cases[] = {
        {"/a/Photos/2021", "/a/photos", true},
        {"/a/photos", "/a/Photos", true},  // equal counts as inside
        {"/a/Photos2", "/a/Photos", false},
        {"/a/Photo", "/a/Photos", false},
        {"/a", "/a/b", false},
        {"/anything/at/all", "/", true},
        {"/a/Ünïcode/x", "/a/üNÏCODE", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key_inside(folder_key(c.folder), folder_key(c.outer)), c.inside) << c.folder << " in " << c.outer;
}

TEST(FolderKey, LastNameIsLowerCasedAndEmptyForTheRoot) {
    EXPECT_EQ(folded_last_name("/x/Photos"), "photos");
    EXPECT_EQ(folded_last_name("/y/PHOTOS/"), "photos");
    EXPECT_EQ(folded_last_name("/"), "");
}

TEST(FolderKey, WithinByTextByLinksAndByDeviceAndInode) {
    // Folders first, then links with their targets, then pairs of paths that are one folder:
    // /mnt/card and /data/Phone match by identity although neither links to the other.
    const test::FakeDisk disk{{"/", "/data", "/data/Phone", "/data/Phone/DCIM", "/data/Photos", "/mnt", "/mnt/card"},
                              {{"/PhoneLink", "/data/Phone"}, {"/DcimLink", "/data/Phone/DCIM"}},
                              {{"/mnt/card", "/data/Phone"}}};
    const FolderLookup look = disk.lookup();
    // The folder /mnt/card/not yet/made is not on the disk, so its answer has to come from the
    // nearest parent that is, /mnt/card. The relation runs one way: /data holds the folder that
    // /mnt/card stands for, so it is not within it.
    struct Case {
        const char* folder;
        const char* outer;
        bool within;
        bool text_only;  // what the plain text says
    } cases[] = {
        {"/data/Phone/DCIM", "/data/Phone", true, true},
        {"/PhoneLink", "/data/Phone", true, false},
        {"/data/Phone", "/PhoneLink", true, false},
        {"/DcimLink", "/data/Phone", true, false},
        {"/DcimLink", "/PhoneLink", true, false},
        {"/PhoneLink/DCIM", "/data/Phone", true, false},
        {"/data/Phone", "/DcimLink", false, false},
        {"/mnt/card", "/data/Phone", true, false},
        {"/data/Phone", "/mnt/card", true, false},
        {"/mnt/card/DCIM", "/data/Phone", true, false},
        {"/mnt/card/not yet/made", "/data/Phone", true, false},
        {"/data/Phone/DCIM", "/mnt/card", true, false},
        {"/data/Photos", "/mnt/card", false, false},
        {"/data", "/mnt/card", false, false},
        {"/mnt/card", "/data/Phone/DCIM", false, false},
        {"/mnt/card", "/mnt/card", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folder_within(c.folder, c.outer, look), c.within) << c.folder << " in " << c.outer;
        // An empty lookup leaves only the keys to compare, so links and shared identities no
        // longer count.
        EXPECT_EQ(folder_within(c.folder, c.outer, {}), c.text_only) << c.folder << " in " << c.outer << " as text";
    }
}

// The last argument, when true, leaves the starting folder itself out and begins with its parent.
// That is why /m reaches /a only with false, while /m/b reaches it either way through /m.
TEST(FolderKey, ReachingAFolderUpwardsStopsAtTheRoot) {
    const test::FakeDisk disk{{"/", "/a", "/a/b"}, {}, {{"/m", "/a"}}};
    const FolderLookup look = disk.lookup();
    EXPECT_TRUE(reaches_folder("/a/b", "/a/b", look, false));
    EXPECT_FALSE(reaches_folder("/a/b", "/a/b", look, true));
    EXPECT_TRUE(reaches_folder("/m/b", "/a", look, true));
    EXPECT_TRUE(reaches_folder("/m", "/a", look, false));
    EXPECT_FALSE(reaches_folder("/m", "/a", look, true));
    EXPECT_TRUE(reaches_folder("/a", "/", look, true));
    EXPECT_FALSE(reaches_folder("/", "/", look, true));
    // Without a lookup even a plain parent is not found: unlike folder_within, this function does
    // not fall back on the text.
    EXPECT_FALSE(reaches_folder("/a/b", "/a", {}, true));
}
