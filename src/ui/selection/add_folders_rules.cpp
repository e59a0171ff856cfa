/*
 * Merges newly selected folder paths into the list of input folders, words the messages for the
 * cases that need the user, and sorts the list for display. A merge cleans the selection first,
 * then tests each remaining folder against the list as it stands at that moment, so a folder
 * accepted early counts against those after it. The caller's list is edited in place, while the
 * prompts come in as callbacks, which keeps the rules free of window code.
 */
#include "ui/selection/add_folders_rules.h"

#include <algorithm>
#include <filesystem>

#include "base/helpers.h"
#include "ui/selection/folder_key.h"

namespace zelvo::ui {

namespace {

constexpr char PREFERRED_SEPARATOR = static_cast<char>(std::filesystem::path::preferred_separator);

// Counts UTF-8 characters by leaving out continuation bytes (binary 10xxxxxx): "é" is the two
// bytes C3 A9 and counts as 1.
size_t characters(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

void add_folder_candidates(const std::vector<std::string>& selected, std::vector<std::string>& input_folders,
                           const AddFolderPrompts& prompts, const FolderLookup& look) {
    std::vector<std::string> raw_selected;
    for (const auto& value : selected) {
        if (value.empty() || value == "dummy") continue;
        // This matches exact text only; a chosen folder spelled another way gets through here and
        // meets the folder_within test below.
        if (std::find(input_folders.begin(), input_folders.end(), value) != input_folders.end()) continue;
        raw_selected.push_back(value);
    }
    // A folder always comes before its own sub-folders.
    std::stable_sort(raw_selected.begin(), raw_selected.end(),
                     [](const std::string& a, const std::string& b) { return characters(a) < characters(b); });

    // Sub-folders selected together with their folder are dropped without a word.
    std::vector<std::string> filtered_selection;
    for (const auto& candidate : raw_selected) {
        bool inside = std::any_of(filtered_selection.begin(), filtered_selection.end(),
                                  [&](const std::string& kept) { return folder_within(candidate, kept, look); });
        if (inside) continue;
        filtered_selection.push_back(candidate);
    }

    for (const auto& candidate : filtered_selection) {
        std::vector<std::string> subfolders_to_replace;
        bool refused = false;
        for (const auto& chosen : input_folders) {
            // Refusal comes before any change to the list, and holds even when no warning callback
            // is set.
            if (folder_within(candidate, chosen, look)) {
                if (prompts.inside_warning) prompts.inside_warning(candidate, chosen);
                refused = true;
                break;
            }
            if (folder_within(chosen, candidate, look)) subfolders_to_replace.push_back(chosen);
        }
        if (refused) continue;

        const std::string name = folded_last_name(candidate);
        // Folders about to be replaced don't count as name clashes: /a/Trip may take the place of
        // /a/Trip/Trip. The search runs before the replace question, so the user isn't asked about
        // a folder that would then be refused.
        auto same_name = std::find_if(input_folders.begin(), input_folders.end(), [&](const std::string& chosen) {
            return folded_last_name(chosen) == name &&
                   std::find(subfolders_to_replace.begin(), subfolders_to_replace.end(), chosen) ==
                       subfolders_to_replace.end();
        });
        if (same_name != input_folders.end()) {
            if (prompts.same_name_warning) prompts.same_name_warning(candidate, *same_name);
            continue;
        }

        if (!subfolders_to_replace.empty()) {
            // A missing callback counts as a no, and the list stays untouched.
            if (!prompts.ask_replace || !prompts.ask_replace(candidate)) continue;
            // The entries are looked up by value because each erase shifts the positions behind
            // it.
            for (const auto& sub : subfolders_to_replace) {
                auto it = std::find(input_folders.begin(), input_folders.end(), sub);
                if (it != input_folders.end()) input_folders.erase(it);
            }
        }
        input_folders.push_back(candidate);
    }
}

std::string inside_warning_text(const std::string& candidate, const std::string& chosen) {
    return "The folder:\n" + escape_controls(candidate) +
           "\n\ncannot be selected because it is located inside an already selected folder:\n" +
           escape_controls(chosen) + "\n\nThis would cause files to be processed twice.";
}

std::string same_name_warning_text(const std::string& candidate, const std::string& chosen) {
    return "The folder:\n" + escape_controls(candidate) +
           "\n\ncannot be selected because an already selected folder has the same name:\n" +
           escape_controls(chosen) +
           "\n\nBoth would be copied into the same folder of your ZelvoFolder, and the files of one would be "
           "skipped. Rename one of the folders to select both.";
}

std::string replace_question_text(const std::string& candidate) {
    return "You are trying to add a parent folder:\n" + escape_controls(candidate) +
           "\n\nHowever, one or more of its subfolders are already selected. Do you want to replace them and select "
           "the entire parent folder instead?";
}

void sort_input_folders(std::vector<std::string>& input_folders) {
    // A separator sorts before every character of a name, as the tree compares names one level at a time.
    auto key = [](const std::string& path) {
        std::string k = fold_case(path);
        // With plain bytes "/a b" would sort before "/a/c", since a space (0x20) is below "/"
        // (0x2F); as 0x01 the separator puts "/a/c" first, right after "/a". A backslash is
        // replaced only where it is the platform's separator, as elsewhere it can be part of a
        // name.
        for (char& c : k)
            if (c == '/' || (c == '\\' && PREFERRED_SEPARATOR == '\\')) c = '\x01';
        return k;
    };
    std::vector<std::pair<std::string, std::string>> keyed;
    for (auto& p : input_folders) keyed.emplace_back(key(p), std::move(p));
    // Pairs with equal keys fall back to the original path, so "/A" comes before "/a" whatever the
    // input order.
    std::sort(keyed.begin(), keyed.end());
    for (size_t i = 0; i < keyed.size(); ++i) input_folders[i] = std::move(keyed[i].second);
}

}  // namespace zelvo::ui
