/*
 * Runs the rules for adding folders to the list of input folders and compares both the resulting
 * list and the prompts shown on the way. The table tests copy a list of chosen folders, let
 * add_folder_candidates change the copy in place, and use a Script to supply the answers and
 * record what was said. Paths are first plain text, then real links in a temporary directory, and
 * last a bind mount on a FakeDisk. The remaining tests cover the wording and escaping of the
 * messages and the sort order of the list.
 */
#include "ui/selection/add_folders_rules.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "ui/selection/fake_disk.h"

using namespace zelvo::ui;

namespace {

using Paths = std::vector<std::string>;

// What the prompts were asked, in order, and the answers the replacement question gets.
struct Script {
    // Used up from the front, one answer for each replacement question. Once it is empty the
    // answer is No, so a case that expects a Yes has to list it.
    std::vector<bool> replace_answers;
    Paths said;

    // The callbacks hold `this`, so the Script must stay alive and in place while the prompts are
    // in use. Their positions matter: inside, same name, replace.
    AddFolderPrompts prompts() {
        return {[this](const std::string& c, const std::string& chosen) { said.push_back("inside " + c + " in " + chosen); },
                [this](const std::string& c, const std::string& chosen) { said.push_back("same " + c + " as " + chosen); },
                [this](const std::string& c) {
                    said.push_back("replace? " + c);
                    // The emptiness test comes first because front() on an empty vector is
                    // undefined. The answer is copied before the erase below removes it.
                    bool yes = !replace_answers.empty() && replace_answers.front();
                    if (!replace_answers.empty()) replace_answers.erase(replace_answers.begin());
                    return yes;
                }};
    }
};

// One row of a table: the state before, the selection with its scripted answers, and the state
// after. Both expected lists are compared in order.
struct Case {
    const char* name;
    Paths chosen;
    // In the order the rows were picked, which need not be the order they are handled in.
    Paths selected;
    std::vector<bool> answers;
    // Folders that stay keep their order and new ones go behind them: /c/A replacing /c/A/B and
    // /c/A/C leaves /d/X first, then /c/A.
    Paths expected_folders;
    Paths expected_said;
};

}  // namespace

TEST(AddFolders, NestingRulesAndSameNames) {
    // Candidates are taken by length in characters, not bytes. In the odd names case -dash makes a
    // path of 8 characters, the accented name 9, the party name 10 and the bracketed one 17; in
    // bytes the accented path has 15 and the party path 13, so those two would change places.
    // Length also decides which answer belongs to which question: /x/y is asked before /p/q/r and
    // takes the first answer, No.
    const Case cases[] = {
        {"rows that stand for no folder add nothing", {}, {"", "dummy", ""}, {}, {}, {}},
        {"a folder already chosen with the same text", {"/c/A"}, {"/c/A"}, {}, {"/c/A"}, {}},
        {"a folder and its sub-folder together: only the folder", {}, {"/c/A/B", "/c/A"}, {}, {"/c/A"}, {}},
        {"a mere name prefix is no parent", {}, {"/c/Photo", "/c/Photos"}, {}, {"/c/Photo", "/c/Photos"}, {}},
        {"inside a chosen folder", {"/c/A"}, {"/c/A/B"}, {}, {"/c/A"}, {"inside /c/A/B in /c/A"}},
        {"only letter case differs", {"/c/Photos"}, {"/c/photos"}, {}, {"/c/Photos"}, {"inside /c/photos in /c/Photos"}},
        {"parent replaces its sub-folders on Yes",
         {"/c/A/B", "/c/A/C", "/d/X"},
         {"/c/A"},
         {true},
         {"/d/X", "/c/A"},
         {"replace? /c/A"}},
        {"No leaves everything as it was", {"/c/A/B", "/c/A/C"}, {"/c/A"}, {false}, {"/c/A/B", "/c/A/C"}, {"replace? /c/A"}},
        {"the root holds every folder", {"/c/Photos"}, {"/"}, {true}, {"/"}, {"replace? /"}},
        {"nothing goes inside the root", {"/"}, {"/c/Photos"}, {}, {"/"}, {"inside /c/Photos in /"}},
        {"one refusal does not stop the others",
         {"/c/A"},
         {"/c/A/B", "/d/X"},
         {},
         {"/c/A", "/d/X"},
         {"inside /c/A/B in /c/A"}},
        {"boxes come shortest path first, a No does not stop the next",
         {"/p/q/r/s", "/x/y/Sub"},
         {"/p/q/r", "/x/y"},
         {false, true},
         {"/x/y/Sub", "/p/q/r"},
         {"replace? /x/y", "replace? /p/q/r"}},
        {"same last name as a chosen folder is refused",
         {"/card/DCIM"},
         {"/phone/dcim"},
         {},
         {"/card/DCIM"},
         {"same /phone/dcim as /card/DCIM"}},
        {"two of one name in one selection: the first is kept",
         {},
         {"/a/Camera", "/b/Camera"},
         {},
         {"/a/Camera"},
         {"same /b/Camera as /a/Camera"}},
        {"a sub-folder that is replaced does not count as the same name",
         {"/a/Photos/Photos"},
         {"/a/Photos"},
         {true},
         {"/a/Photos"},
         {"replace? /a/Photos"}},
        {"same name is told before the replacement is asked",
         {"/a/Trip/day1", "/b/Trip"},
         {"/a/Trip"},
         {true},
         {"/a/Trip/day1", "/b/Trip"},
         {"same /a/Trip as /b/Trip"}},
        {"odd names are kept byte for byte",
         {},
         {"/h/\xF0\x9F\x8E\x89 Party", "/h/-dash", "/h/[exec touch x]", "/h/写真 Été"},
         {},
         {"/h/-dash", "/h/写真 Été", "/h/\xF0\x9F\x8E\x89 Party", "/h/[exec touch x]"},  // by characters
         {}},
    };
    for (const auto& c : cases) {
        Paths folders = c.chosen;
        Script script{c.answers, {}};
        // No lookup is passed here, unlike in the next test, so these cases rest on the paths as
        // written.
        add_folder_candidates(c.selected, folders, script.prompts());
        EXPECT_EQ(folders, c.expected_folders) << c.name;
        EXPECT_EQ(script.said, c.expected_said) << c.name;
    }
}

// A link or a bind mount shows a chosen folder at a second path: it is the same folder, and the
// rules refuse or replace it as they do the folder's own path.
TEST(AddFolders, FoldersAreComparedWhereTheyReallyAre) {
    zelvo::test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir / "data" / "Phone" / "DCIM");
    fs::create_directories(dir / "data" / "Card");
    // The links lie beside "data", so by their text none of them is inside a real folder used
    // here. They stand for a folder, for its sub-folder, and for the parent of both Phone and
    // Card.
    fs::create_directory_symlink(dir / "data" / "Phone", dir / "PhoneLink");
    fs::create_directory_symlink(dir / "data" / "Phone" / "DCIM", dir / "DcimLink");
    fs::create_directory_symlink(dir / "data", dir / "DataLink");
    const std::string d = dir.path().string();
    const std::string phone = d + "/data/Phone", dcim = d + "/data/Phone/DCIM", card = d + "/data/Card";
    const std::string phone_link = d + "/PhoneLink", dcim_link = d + "/DcimLink", data_link = d + "/DataLink";

    // The expected lists and prompts hold the paths as they were given, not the targets of the
    // links. When folder and link are selected together, "/PhoneLink" has 10 characters after the
    // common part and "/data/Phone" 11, so the link comes first and is kept.
    const Case cases[] = {
        {"the same folder through a link", {phone}, {phone_link}, {}, {phone}, {"inside " + phone_link + " in " + phone}},
        {"the link chosen, the folder selected", {phone_link}, {phone}, {}, {phone_link},
         {"inside " + phone + " in " + phone_link}},
        {"a folder inside a chosen one, through a link", {phone}, {dcim_link}, {}, {phone},
         {"inside " + dcim_link + " in " + phone}},
        {"a link to a chosen folder's parent replaces it on Yes", {dcim, card}, {data_link}, {true}, {data_link},
         {"replace? " + data_link}},
        {"a folder and a link to it selected together: the shorter kept, without a word", {}, {phone, phone_link}, {},
         {phone_link}, {}},
        {"a link to a folder beside a chosen one", {card}, {phone_link}, {}, {card, phone_link}, {}},
    };
    for (const auto& c : cases) {
        Paths folders = c.chosen;
        Script script{c.answers, {}};
        add_folder_candidates(c.selected, folders, script.prompts(), disk_lookup());
        EXPECT_EQ(folders, c.expected_folders) << c.name;
        EXPECT_EQ(script.said, c.expected_said) << c.name;
    }

    // A bind mount of a chosen folder.
    const zelvo::ui::test::FakeDisk disk{{"/", "/data", "/data/Phone", "/mnt", "/mnt/card"}, {}, {{"/mnt/card", "/data/Phone"}}};
    // Mounting needs rights a test run may lack, so the disk is a described one. Following links
    // leaves /mnt/card/DCIM unchanged, and that folder is not among those that exist; only its
    // parent /mnt/card has the identity of /data/Phone. The refusal therefore depends on looking
    // at the parents of the selected path too.
    Paths folders{"/data/Phone"};
    Script script{{}, {}};
    add_folder_candidates({"/mnt/card/DCIM"}, folders, script.prompts(), disk.lookup());
    EXPECT_EQ(folders, Paths{"/data/Phone"});
    EXPECT_EQ(script.said, Paths{"inside /mnt/card/DCIM in /data/Phone"});
}

TEST(AddFolders, MessagesNameThePathsAsStored) {
    // The full text is compared, so a change of wording has to be made here as well. The refused
    // folder is the first argument, the one that holds it the second.
    EXPECT_EQ(inside_warning_text("/c/A/B", "/c/A"),
              "The folder:\n/c/A/B\n\ncannot be selected because it is located inside an already selected folder:\n"
              "/c/A\n\nThis would cause files to be processed twice.");
    EXPECT_EQ(replace_question_text("/c/A"),
              "You are trying to add a parent folder:\n/c/A\n\nHowever, one or more of its subfolders are already "
              "selected. Do you want to replace them and select the entire parent folder instead?");
    // Only the presence of both paths is checked here; the wording around them is free to change.
    const std::string same = same_name_warning_text("/phone/DCIM", "/card/DCIM");
    EXPECT_NE(same.find("/phone/DCIM"), std::string::npos);
    EXPECT_NE(same.find("/card/DCIM"), std::string::npos);
}

// A folder's name is shown escaped: it cannot make lines of its own in the box or turn its text around.
TEST(AddFolders, MessagesShowNamesEscaped) {
    // The name holds a line break, a harmless check mark and, at its end, the right-to-left
    // override U+202E. The first and last must turn into visible escapes, while the check mark
    // stays as it is.
    const std::string odd = "/c/A\n[\xE2\x9C\x93] Done\xE2\x80\xAE", shown = "/c/A\\n[\xE2\x9C\x93] Done\\u202e";
    for (const std::string& text : {inside_warning_text(odd + "/B", odd), same_name_warning_text(odd, "/d/A\r"),
                                    replace_question_text(odd)}) {
        // The line breaks around the name prove that it fills exactly one line of the message,
        // with nothing split off or added.
        EXPECT_NE(text.find("\n" + shown + "\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos) << text;
        EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    }
    // The loop finds only the outer folder in the inside warning; this covers the sub-folder's own
    // line.
    EXPECT_NE(inside_warning_text(odd + "/B", odd).find("\n" + shown + "/B\n"), std::string::npos);
}

TEST(AddFolders, TheListSortsAsTheTreeDoes) {
    // Comparing whole strings would put "/p/a b" before "/p/a/z", since a space sorts below a
    // slash; level by level, "a" comes before "a b". The accented case needs folding beyond ASCII:
    // the first letters are then equal and "a" goes before "t". Its literal is split so that the
    // "a" is not read as another hex digit.
    struct Case {
        const char* what;
        Paths given, sorted;
    } cases[] = {
        {"case left aside", {"/home/u/Pictures", "/home/u/a", "/home/u/Zoo"},
         {"/home/u/a", "/home/u/Pictures", "/home/u/Zoo"}},
        {"beyond ASCII", {"/in/\xC3\x89t\xC3\xA9", "/in/\xC3\xA9" "a"}, {"/in/\xC3\xA9" "a", "/in/\xC3\x89t\xC3\xA9"}},
        {"a level at a time", {"/p/a b", "/p/a/z", "/p/A-c"}, {"/p/a/z", "/p/a b", "/p/A-c"}},
        {"equal but for case: plain order", {"/x/photos", "/x/Photos"}, {"/x/Photos", "/x/photos"}},
        {"none", {}, {}},
    };
    for (auto& c : cases) {
        // sort_input_folders works in place, so the given order is copied first.
        Paths p = c.given;
        sort_input_folders(p);
        EXPECT_EQ(p, c.sorted) << c.what;
    }
}
