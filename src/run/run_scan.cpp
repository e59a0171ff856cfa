/*
 * Walks the input folders one after another and sorts their files into media, others to copy and
 * others left out, by extension and the unsupported_action choice. scan_inputs owns the lists and
 * lends them to one Walker, whose folder() takes the file names of a directory and whose met()
 * takes the entries the walk reports as issues. Both add to lists.met, which must hold skipped
 * entries too, since a path missing from it later counts as having appeared during the run.
 */
#include "run/run_scan.h"

#include "base/constants.h"
#include "base/helpers.h"
#include "base/input_links.h"
#include "base/log.h"
#include "media/engine/input_walk.h"
#include "media/engine/output_layout.h"

namespace zelvo::run {

namespace {

// Holds references only, so it must not outlive the call that made it. One walker serves all the
// input folders, so total_files_found runs on from one to the next.
struct Walker {
    const RunInputs& in;
    const RunState& state;
    RunHost& host;
    ScanLists& lists;
    RunOutcome& out;
    InputLinkRule links{in.input_folders};
    std::int64_t total_files_found = 0;

    void walk(const std::string& top) {
        walk_input_folder(
            top, [&](const std::string& dir, const std::vector<std::string>& files) { return folder(top, dir, files); },
            {}, [&](const WalkIssue& issue) { met(issue); });
    }

    bool folder(const std::string& top, const std::string& dir, const std::vector<std::string>& files) {
        lists.met.insert(dir);
        total_files_found += static_cast<std::int64_t>(files.size());
        if (total_files_found % 50 == 0)
            host.post_status("Scanning inputs... Found " + std::to_string(total_files_found) + " files");
        for (const auto& name : files) {
            // What was recorded before the cancel stays in the lists.
            if (state.cancel_requested.load()) return false;
            const std::string full = join_path(dir, name);
            // Comes before the checks below, so that a file they turn away is still known to the
            // last check for new entries.
            lists.met.insert(full);
            // Tested before the extension, so a link out of the inputs enters none of the three
            // lists, whatever its type.
            if (links.leads_outside(full)) {
                log::logger().warning(link_outside_line(full));
                ++out.s.skipped_entry_cnt;
                continue;
            }
            const std::string ext = file_extension(name);
            ScannedFile f{top, dir, name};
            // A name without an extension is never media. never_handled is asked only about names
            // that are not media, and a file it matches enters no list and no counter, though its
            // path stays in `met`.
            if (!ext.empty() && has_ext(current_exts()->VALID_EXTENSIONS, ext)) {
                lists.valid_data.push_back(std::move(f));
            } else if (never_handled(name)) {
            } else if (in.unsupported_action == "copy") {
                lists.unsupported_data.push_back(std::move(f));
            } else {
                lists.skipped_unsupported_data.push_back(std::move(f));
            }
        }
        return !state.cancel_requested.load();
    }

    // Whatever the walk could not hand on is named and counted: the phone's copies may be deleted
    // on the strength of the report.
    void met(const WalkIssue& issue) {
        lists.met.insert(issue.path);
        switch (issue.kind) {
            case WalkIssue::Kind::Unreadable:
                // Only this kind is also listed by path and reason in the outcome; the two below
                // are just logged and counted.
                log::logger().error("Error reading " + issue.path + ": " + issue.reason);
                ++out.s.unread_cnt;
                out.unread_list.push_back(issue.path + ": " + issue.reason);
                break;
            case WalkIssue::Kind::NotRegular:
                log::logger().info("Skipped (not a regular file): " + issue.path);
                ++out.s.skipped_entry_cnt;
                break;
            case WalkIssue::Kind::LinkToFolder:
                log::logger().info("Skipped (link to a folder): " + issue.path);
                ++out.s.skipped_entry_cnt;
                break;
        }
    }
};

}  // namespace

ScanLists scan_inputs(const RunInputs& in, const RunState& state, RunHost& host, RunOutcome& out) {
    ScanLists lists;
    Walker w{in, state, host, lists, out};
    for (const auto& top : in.input_folders) {
        host.post_status("Scanning input folder: " + last_component(top));
        w.walk(top);
        // Returning false from folder() concerns the walk of one input folder; without this check
        // the next one would still be started.
        if (state.cancel_requested.load()) break;
    }
    return lists;
}

}  // namespace zelvo::run
