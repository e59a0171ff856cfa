/*
 * Refuses an output folder that would mix results with the originals, and lists the output
 * sub-folders that are already there. check_output_folder brings both sides to comparable forms,
 * runs its passes from plain text through links to device and inode, then tests the place each
 * input would be copied to. plain_checks and identity_checks return a finished message or nothing,
 * so the first message found ends the whole check. existing_output_folders and
 * existing_folders_text work as a pair: one collects paths, the other words the notice.
 */
#include "ui/selection/output_checks.h"

#include <filesystem>

#include "base/helpers.h"
#include "media/engine/output_layout.h"
#include "ui/selection/folder_key.h"

namespace zelvo::ui {

namespace {

#ifdef _WIN32
constexpr char SEP = '\\';
// Either slash counts as an ending here, so with_sep leaves D:/ alone and adds a backslash to
// D:\pics.
bool ends_in_sep(const std::string& p) { return !p.empty() && (p.back() == '\\' || p.back() == '/'); }
#else
constexpr char SEP = '/';
// A backslash is an ordinary name character on these systems, so only the forward slash counts.
bool ends_in_sep(const std::string& p) { return !p.empty() && p.back() == '/'; }
#endif

const std::string HEAD = "Please select a different location for your ZelvoFolder.\n";

// Adds a separator only where the path does not end in one: /data becomes /data/, but the root /
// does not turn into //.
std::string with_sep(std::string p) {
    if (!ends_in_sep(p)) p += SEP;
    return p;
}

std::string same_text(const std::string& input, const std::string& output) {
    return HEAD + "The ZelvoFolder cannot be the same as an input folder.\n\nInput: " + escape_controls(input) +
           "\nZelvoFolder: " + escape_controls(output);
}
std::string inside_text(const std::string& input, const std::string& output) {
    return HEAD + "The ZelvoFolder cannot be located inside an Input folder.\n\nInput: " + escape_controls(input) +
           "\nZelvoFolder: " + escape_controls(output);
}
std::string parent_text(const std::string& input, const std::string& parent) {
    return HEAD +
           "The ZelvoFolder cannot be the same as the parent of an input folder. This prevents mixing processed "
           "files with original source folders.\n\nInput: " +
           escape_controls(input) + "\nParent: " + escape_controls(parent);
}

// The Part's three checks of one input on the lower-cased absolute forms `out` and `in`.
std::optional<std::string> plain_checks(const std::string& out, const std::string& in, const std::string& output,
                                        const std::string& input) {
    if (out == in) return same_text(input, output);
    if (key_inside(out, with_sep(in))) return inside_text(input, output);
    const std::string parent = folder_part(in);
    // Needs no guard for a path that is its own parent: `out` would then have equalled `in` and
    // returned at the first test.
    if (out == parent) return parent_text(input, parent);
    return std::nullopt;
}

// The same three checks by device and inode, on the real forms: a bind mount shows a folder at a
// path that shares nothing with the folder's own.
std::optional<std::string> identity_checks(const std::string& out, const std::string& in, const std::string& output,
                                           const std::string& input, const FolderLookup& look) {
    // Without a `same` callback identities cannot be compared, and this pass refuses nothing.
    if (!look.same) return std::nullopt;
    if (look.same(out, in)) return same_text(input, output);
    if (reaches_folder(out, in, look, true)) return inside_text(input, output);
    const std::string parent = folder_part(in);
    // A path that is its own parent was settled by the first test, so the lookup is not asked
    // again.
    if (parent != in && look.same(out, parent)) return parent_text(input, parent);
    return std::nullopt;
}

}  // namespace

// Each pass covers all inputs before the next begins. If the second input equals the output as
// text and the first only through a link, the message therefore names the second.
std::optional<std::string> check_output_folder(const std::string& output, const std::vector<std::string>& inputs,
                                               const FolderLookup& look) {
    const std::string out = fold_case(absolute_form(output));
    for (const auto& input : inputs)
        if (auto refusal = plain_checks(out, fold_case(absolute_form(input)), output, input)) return refusal;

    // The same folders reached through links.
    const std::string out_real = real_form(output, look);
    // Runs parallel to `inputs`: in_real[i] belongs to inputs[i]. It is filled once because the
    // link, bind mount and overlap loops all read it.
    std::vector<std::string> in_real;
    for (const auto& input : inputs) in_real.push_back(real_form(input, look));
    for (size_t i = 0; i < inputs.size(); ++i)
        if (auto refusal = plain_checks(fold_case(out_real), fold_case(in_real[i]), output, inputs[i])) return refusal;
    // And through bind mounts.
    for (size_t i = 0; i < inputs.size(); ++i)
        if (auto refusal = identity_checks(out_real, in_real[i], output, inputs[i], look)) return refusal;

    // Where each input is written must stay clear of every input.
    for (const auto& input : inputs) {
        const std::string name = last_component(absolute_form(input));
        // With output /out, the input /data/pics goes to /out/pics; an input with an empty last
        // name goes to /out itself.
        const std::string sub = name.empty() ? absolute_form(output) : join_path(absolute_form(output), name);
        const std::string sub_key = folder_key(sub);
        const std::string sub_real = real_form(sub, look);
        const std::string sub_real_key = folder_key(sub_real);
        // Compares this copy with all inputs, its own source included. With output /b and inputs
        // /a/pics and /b/pics/sub, the passes above find nothing, yet the first input's copy
        // /b/pics holds the second input.
        for (size_t j = 0; j < inputs.size(); ++j) {
            const std::string in_key = folder_key(inputs[j]);
            const std::string in_real_key = folder_key(in_real[j]);
            // Containment is asked in both directions, as the copy may lie in an input or an input
            // in the copy. The text comparisons come first, and the lookup is asked only when they
            // all fail.
            if (key_inside(sub_key, in_key) || key_inside(in_key, sub_key) || key_inside(sub_real_key, in_real_key) ||
                key_inside(in_real_key, sub_real_key) || reaches_folder(sub_real, in_real[j], look, false) ||
                reaches_folder(in_real[j], sub_real, look, false))
                return HEAD +
                       "The copy of an input folder in the ZelvoFolder would overlap an input folder, and processed "
                       "files would be written among your originals.\n\nInput: " +
                       escape_controls(input) + "\nCopied to: " + escape_controls(sub) +
                       "\nOverlaps: " + escape_controls(inputs[j]);
        }
    }
    return std::nullopt;
}

std::vector<std::string> existing_output_folders(const std::string& output, const std::vector<std::string>& inputs,
                                                 const std::function<bool(const std::string&)>& exists) {
    std::vector<std::string> out;
    for (const auto& input : inputs) {
        const std::string name = last_component(input);
        const std::string candidate = name.empty() ? with_sep(output) : join_path(output, name);
        if (exists(candidate)) out.push_back(candidate);
    }
    return out;
}

std::string existing_folders_text(const std::vector<std::string>& existing) {
    std::string text =
        "The following input folders selected already exist in your ZelvoFolder.\n\nAny files that already exist in "
        "the folders below will be retained as they are in the ZelvoFolder and will not be processed:\n\n";
    // Twelve folders give ten lines and then "...and 2 more."; exactly ten give no such ending.
    for (size_t i = 0; i < existing.size() && i < 10; ++i) {
        if (i) text += "\n";
        text += escape_controls(existing[i]);
    }
    if (existing.size() > 10) text += "\n...and " + std::to_string(existing.size() - 10) + " more.";
    return text;
}

}  // namespace zelvo::ui
