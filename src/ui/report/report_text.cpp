/*
 * Builds the texts of the end-of-run report from a run's counters and two counts of the output
 * folder, and judges how the run ended. One set of checks compares what the counters predict with
 * what was found; the status lines and the verdict both rest on it. The verdict is picked from the
 * gravest condition down and then mapped to a title and a message. Small helpers format numbers,
 * durations and lists, and make the run log's content and file name. Results are returned as
 * values, and no state is changed between calls.
 */
#include "ui/report/report_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "base/constants.h"
#include "base/helpers.h"

namespace zelvo::ui {

namespace {

using Int = std::int64_t;

// `n` must not be negative: the cast would turn it into a huge length and the string constructor
// would throw.
std::string rule(char c, int n) { return std::string(static_cast<size_t>(n), c); }

std::string num(Int n) { return std::to_string(n); }

const std::string NOT_STARTED = "Not checked: the run was not started.";

std::string two_decimals(double v) {
    // A very large double can need more than 64 characters; snprintf then cuts the text and still
    // terminates it.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string size(Int bytes) { return format_size(static_cast<double>(bytes)); }

// Floor division and a remainder with the divisor's sign, so that even a clock that went
// backwards splits into whole hours, minutes and seconds the same way every time.
double floor_mod(double a, double b) { return a - b * std::floor(a / b); }

// Hours do not wrap into days: 90000 gives "25h 0m 0s", and 3725.9 gives "1h 2m 5s". For a
// negative time only the hours carry the sign, so -1 gives "-1h 59m 59s", which is minus one hour
// plus 59 minutes and 59 seconds.
std::string hms(double t) {
    Int h = static_cast<Int>(std::floor(t / 3600));
    Int m = static_cast<Int>(std::floor(floor_mod(t, 3600) / 60));
    Int s = static_cast<Int>(std::floor(floor_mod(t, 60)));
    return num(h) + "h " + num(m) + "m " + num(s) + "s";
}

// One entry a line; an entry's own control characters are escaped, so it never makes two.
std::string lines_or_none(const std::vector<std::string>& entries) {
    if (entries.empty()) return "None";
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) out += '\n';
        out += escape_controls(entries[i]);
    }
    return out;
}

}  // namespace

// `S` is the output folder before the run and `E` the same folder after it. The counters are not
// corrected when they disagree with either; both sides of each comparison are printed, so that the
// reader can see the difference.
ReportTexts build_report_texts(const RunReportInput& in, const FolderComposition& E, double now,
                               const std::string& date_text) {
    const run::RunStats& s = in.s;
    const FolderComposition& S = in.zelvo_stats_start;

    // Both values are seconds since the epoch. Unlike the processing time below, this one is not
    // held at zero, so a clock set back during the run can make it negative.
    const double tot_elap = now - in.process_start_wall_clock;
    // The three waits must not overlap, or the same seconds come off twice. With 600 s in total,
    // 60 s of fixing, 120 s idle and 30 s of interaction, 390 s remain. The floor at zero catches
    // waits that add up to more than the total.
    const double proc_time =
        std::max(0.0, tot_elap - in.manual_fix_time - in.accumulated_idle_time - in.manual_interaction_time);
    const Int media_direct_sz = s.out_size_direct;
    const Int media_fallback_sz = s.out_size_fallback;
    const Int tot_media_orig = s.orig_size_resized + s.orig_size_direct + s.orig_size_fallback;
    const Int tot_media_new = s.out_size_resized + s.out_size_direct + s.out_size_fallback;
    // This is the share that remains, not the share saved: 1000 bytes turned into 250 give 25.00.
    // With no original bytes it is 0 instead of a division by zero.
    const double red_pct =
        tot_media_orig > 0 ? static_cast<double>(tot_media_new) / static_cast<double>(tot_media_orig) * 100 : 0;
    // Based on the original size, in units of 1048576 bytes: 209715200 bytes in 100 s give 2.00
    // MiB/s. A processing time of zero gives 0.
    const double thru = proc_time > 0 ? static_cast<double>(tot_media_orig) / 1048576 / proc_time : 0;
    const Int media_copied_total_cnt = s.direct_copy_cnt + s.fallback_copy_cnt;
    // Each input media file should be counted in just one of these counters, since a file counted
    // twice would spoil the sum. Failed and cancelled files are left out here and join only the
    // printed line.
    const Int media_files_processed_verified =
        s.resized_cnt + media_copied_total_cnt + s.exist_cnt + s.skip_cnt + s.meta_skip_cnt;
    // An output made again takes the place of one already counted in `S`, so it is taken off once.
    // With 100 before, 10 resized, 5 copied and 3 of those made again, 112 are expected.
    const Int zelvo_verify2_sum =
        S.media_cnt + s.resized_cnt + s.direct_copy_cnt + s.fallback_copy_cnt - s.remade_cnt;
    const Int zelvo_final_unsupported_calc = s.unsupported_copy_cnt + s.unsupported_exist_cnt;
    // The files that were already there come in through the total and go out again, which leaves
    // the earlier count plus the new copies. With 20 before, 5 copied and 2 already there this is
    // 20+7-2 = 25, the same terms the printed line shows.
    const Int zelvofolder_unsupported_verify_sum = S.other_cnt + zelvo_final_unsupported_calc - s.unsupported_exist_cnt;
    // Terms the verification sums take in only when a run has them, so that every sum adds up
    // whenever every file is accounted for: media files that failed (not read, changed, made from
    // another file, their output changed) or were cancelled; outputs still in the ZelvoFolder whose
    // files were failed at the end, less outputs gone from it during the run.
    const auto extra_terms = [](Int plus, Int minus, bool minus_term) {
        // The text and the value must describe the same terms, because the callers print one and
        // add the other. Two zeros add nothing; otherwise both numbers appear, even a zero: 3 and
        // 0 give "+3+0" and 3, while 2 and 1 with a minus term give "+2-1" and 1.
        if (plus == 0 && minus == 0) return std::pair<std::string, Int>{"", 0};
        return std::pair<std::string, Int>{"+" + num(plus) + (minus_term ? "-" : "+") + num(minus),
                                           minus_term ? plus - minus : plus + minus};
    };
    const auto media_unfinished = extra_terms(s.fail_cnt, s.cancelled_cnt, false);
    const auto media_outputs_off = extra_terms(s.left_output_cnt, s.gone_output_cnt, true);
    const auto other_outputs_off = extra_terms(s.unsupported_left_output_cnt, s.unsupported_gone_output_cnt, true);
    const Int tot_proc_datefix = s.resized_cnt + media_copied_total_cnt + s.redated_existing_cnt;
    const Int fail_inj = static_cast<Int>(in.failed_injection_files.size()) + s.unsupported_cnt;
    // This sum is only printed beside the total. Neither `report_checks` nor `run_verdict` reads
    // it, so a mismatch shows in the log and does not change the headline.
    const Int datefix_verify_sum = s.skipped_metadata_existed + s.injected_cnt + in.manual_fixed + fail_inj;
    const Int datefix_fixed = s.skipped_metadata_existed + s.injected_cnt + in.manual_fixed;
    // Media whose own output is in the output folder: converted, copied, or there already and made
    // from it (not as a fall-back copy). Files left out, cancelled or failed are not among them.
    const Int success_count = s.resized_cnt + s.direct_copy_cnt + s.exist_cnt - s.fallback_exist_cnt;
    const ReportChecks checks = report_checks(in, E);
    // A run refused its ZelvoFolder looked at no input.
    const bool refused = !in.zelvo_refusal.empty();
    // The refusal is tested first because `report_checks` also answers false for a refused run,
    // which would send the reader to details that were never counted.
    const std::string input_check_status = refused ? "Not Checked" : checks.inputs_ok ? "OK" : "Check Extended Log";
    const std::string zelvo_check_status = refused ? "Cannot Be Used" : checks.zelvo_ok ? "OK" : "Check Extended Log";

    // Holds the refusal's reason, or nothing for other runs. Each part below writes a newline
    // first only if some text is already there, so the list has no blank line at its start or end.
    std::string failed_proc_str = escape_controls(in.zelvo_refusal);
    if (s.fail_cnt > 0) {
        if (!failed_proc_str.empty()) failed_proc_str += '\n';
        failed_proc_str += "Check Runtime Log above for " + num(s.fail_cnt) + " failed files.";
    }
    if (s.unsupported_fail_cnt > 0) {
        if (!failed_proc_str.empty()) failed_proc_str += '\n';
        failed_proc_str +=
            "Check Runtime Log above for " + num(s.unsupported_fail_cnt) + " unsupported files that failed copying.";
    }
    for (const auto& entry : in.unread_list) {
        if (!failed_proc_str.empty()) failed_proc_str += '\n';
        failed_proc_str += "Could not be read: " + escape_controls(entry);
    }
    for (const auto& entry : in.appeared_list) {
        if (!failed_proc_str.empty()) failed_proc_str += '\n';
        failed_proc_str += "Appeared during the run, not processed: " + escape_controls(entry);
    }
    for (const auto& entry : in.vanished_outputs) {
        if (!failed_proc_str.empty()) failed_proc_str += '\n';
        failed_proc_str += "Vanished from the ZelvoFolder during the run: " + escape_controls(entry);
    }
    for (const auto& entry : in.changed_outputs) {
        if (!failed_proc_str.empty()) failed_proc_str += '\n';
        failed_proc_str += "Output changed in the ZelvoFolder during the run: " + escape_controls(entry);
    }
    if (failed_proc_str.empty()) failed_proc_str = "None";

    // The empty case is handled here because `lines_or_none` would return "None", and the
    // unsupported paths would then be added after that word.
    std::string failed_datefix_str = in.failed_injection_files.empty() ? "" : lines_or_none(in.failed_injection_files);
    for (const auto& p : in.unsupported_file_paths) {
        if (!failed_datefix_str.empty()) failed_datefix_str += '\n';
        failed_datefix_str += escape_controls(p) + " (unsupported file type)";
    }
    if (failed_datefix_str.empty()) failed_datefix_str = "None";

    const std::string unsupported_log_str = lines_or_none(in.unsupported_log_list);
    const std::string fallback_log_str = lines_or_none(in.fallback_files_list);

    // Stays empty when nothing was skipped, so the heading disappears too, unlike the lists that
    // print "None" under theirs.
    std::string skipped_unsupported_section;
    if (!in.unsupported_skipped_list.empty()) {
        skipped_unsupported_section = "\n\n" + rule('=', 61) + "\n" + num(static_cast<Int>(in.unsupported_skipped_list.size())) +
                                      " Unsupported Files Skipped (Non-Media)\n" + rule('=', 61) + "\n" +
                                      lines_or_none(in.unsupported_skipped_list) + "\n";
    }

    // The order matters because several conditions can hold at once: a run that was cancelled and
    // also hit an internal error is shown as stopped by the error, as in `run_verdict`. The last
    // form also serves a run with failures, where 8 successes among 10 media files read "8 out of
    // 10".
    const std::string header_message =
        refused               ? std::string("Process Stopped - The ZelvoFolder Cannot Be Used")
        : in.stopped_by_error ? std::string("Process Stopped - Internal Error")
        : in.cancel_requested ? std::string("Process Cancelled - Check Extended Log")
                              : "[\u2713] Successfully Processed:  " + num(success_count) + " out of " +
                                    num(in.input_media_cnt) + " files";

    const std::string r57 = rule('=', 57);
    std::string exec_summary = r57 + "\n" + header_message + "\n" + r57 + "\n" +
                               "Input Folders Check: \t-> " + input_check_status + "\n" +
                               "ZelvoFolder Check: \t-> " + zelvo_check_status + "\n" +
                               "Datefix stats: " + num(datefix_fixed) + " out of " + num(tot_proc_datefix) +
                               " files with valid 'create date' after processing\n" + r57 + "\n";

    std::string popup = rule('=', 58) + "\n" + "Zelvorant " + std::string(APP_VERSION) + " - Processing Log\n" +
                        "Date: " + date_text + "\n" + exec_summary;
    popup += "PROCESSING STATS\n---\n";
    popup += "Total time: " + hms(tot_elap) + " (including non-processing time for option selections)\n";
    popup += "Processing time: " + hms(proc_time) + "\n";
    popup += "Original size of media files processed (Resized + Copied): " + size(tot_media_orig) + "\n";
    popup += "Size of processed media files in ZelvoFolder (Resized + Copied): " + size(tot_media_new) + "\n";
    popup += "Processed files reduced to " + two_decimals(red_pct) + "% of original size\n";
    popup += "Conversion Speed (Throughput): " + two_decimals(thru) + " MiB/s\n";
    popup += r57 + "\n\nInput folders: \n";
    for (const auto& f : in.input_folders) popup += "    " + escape_controls(f) + "\n";
    popup += rule('-', 51) + "\nZelvoFolder: " + escape_controls(in.output_folder) + "\n" + rule('-', 51) + "\n";
    // The summary's caution sends the user here: each file their answer left out is named.
    if (!in.left_out_list.empty()) {
        popup += "\n";
        for (const auto& path : in.left_out_list) popup += "Skipped (User setting): " + escape_controls(path) + "\n";
    }

    const std::string r51 = rule('=', 51), r61 = rule('=', 61), d35 = rule('-', 35);
    std::string d;
    d += "\n" + r51 + "\nInput folders Verification Check\n" + r51 + "\n";
    // A run refused its ZelvoFolder counted neither its inputs nor the folder: it shows no count
    // and no check it did not take.
    if (refused) {
        d += NOT_STARTED + "\n";
    } else {
        // `total_in` must not include the skipped unsupported files, since their number is added
        // here.
        d += "Input Folders, total number of files found: " +
             num(in.total_in + static_cast<Int>(in.unsupported_skipped_list.size())) + " (" + size(s.input_files_size) + ")\n";
        d += "Input Folders, total number of media files found: " + num(in.input_media_cnt) + " (" +
             size(in.input_media_sz) + ")\n";
        d += "Input Folders, total number of unsupported files found: " + num(in.input_unsupp_cnt) + " (" +
             size(in.input_unsupp_sz) + ")\n";
        // Counters for unusual events get a line only when they are above zero; the regular ones
        // further down are printed even at zero.
        if (s.unread_cnt > 0)
            d += "Input Folders, entries that could not be read (check error log): " + num(s.unread_cnt) + "\n";
        if (s.skipped_entry_cnt > 0) d += "Input Folders, entries skipped (check log): " + num(s.skipped_entry_cnt) + "\n";
        if (s.appeared_cnt > 0)
            d += "Input Folders, entries that appeared during the run, not processed (check log): " + num(s.appeared_cnt) +
                 "\n";
        d += "---\n";
        d += "Media files resized/converted: " + num(s.resized_cnt) + "\n";
        d += "Media files directly copied to ZelvoFolder (no processing needed): " + num(s.direct_copy_cnt) + " (" +
             size(media_direct_sz) + ")\n";
        d += "Media files failed & copied as fallback to ZelvoFolder: " + num(s.fallback_copy_cnt) + " (" +
             size(media_fallback_sz) + ")\n";
        d += "Media files skipped (already existed in ZelvoFolder): " + num(s.exist_cnt) + "\n";
        d += "Media files skipped by user selection: " + num(s.skip_cnt) + "\n";
        d += "Media files skipped (Missing Date Data): " + num(s.meta_skip_cnt) + "\n";
        d += "Media files that failed processing and copying (check error log): " + num(s.fail_cnt) + "\n";
        if (s.unsupported_fail_cnt > 0)
            d += "Unsupported files that failed copying (check error log): " + num(s.unsupported_fail_cnt) + "\n";
        if (s.made_from_other_cnt > 0)
            d += "Files not processed, their output already exists and is not shown to be made from them (check error log): " +
                 num(s.made_from_other_cnt) + "\n";
        if (s.meta_failed_cnt > 0)
            d += "Media files whose dates and tags could not be carried over (check log): " + num(s.meta_failed_cnt) + "\n";
        if (s.cancelled_cnt > 0) d += "Media files cancelled: " + num(s.cancelled_cnt) + "\n";
        if (s.unsupported_cancelled_cnt > 0) d += "Unsupported files cancelled: " + num(s.unsupported_cancelled_cnt) + "\n";
        d += "---\n";
        // The terms follow the order of the sum computed above. With 10 inputs, 6 resized, 2
        // copied directly, 1 already there and 1 failed, the line reads "10 = 6+2+0+1+0+0+1+0=10".
        // It adds up, yet the input status is not OK, because `report_checks` leaves the failed
        // file out and compares 10 with 9.
        d += "Verification Check: It must be " + num(in.input_media_cnt) + " = " + num(s.resized_cnt) + "+" +
             num(s.direct_copy_cnt) + "+" + num(s.fallback_copy_cnt) + "+" + num(s.exist_cnt) + "+" + num(s.skip_cnt) +
             "+" + num(s.meta_skip_cnt) + media_unfinished.first + "=" +
             num(media_files_processed_verified + media_unfinished.second) + "\n";
    }
    d += rule('-', 51) + "\n\n";

    d += r51 + "\nZelvoFolder Verification Check\n" + r51 + "\n";
    if (refused) {
        d += NOT_STARTED + "\n\n";
    } else {
        // One formatter for both counts keeps the before and after blocks the same line by line.
        auto composition = [&](const FolderComposition& c) {
            return "ZelvoFolder, total number of files found: " + num(c.total_cnt) + " files (" + size(c.total_sz) +
                   ")\n" + "ZelvoFolder, total number of media files found: " + num(c.media_cnt) + " (" +
                   size(c.media_sz) + ") \n" + "ZelvoFolder, total number of unsupported files found: " +
                   num(c.other_cnt) + " (" + size(c.other_sz) + ")\n";
        };
        d += "File count before this run:\n" + composition(S) + "---\n";
        d += "File count after this run (ignoring current conversion log txt file):\n" + composition(E) + "---\n";
        d += "Media files resized/converted: " + num(s.resized_cnt) + " (" + size(s.out_size_resized) + ")\n";
        d += "Media files directly copied to ZelvoFolder (no processing needed): " + num(s.direct_copy_cnt) + " (" +
             size(media_direct_sz) + ")\n";
        d += "Media files failed & copied as fallback to ZelvoFolder: " + num(s.fallback_copy_cnt) + " (" +
             size(media_fallback_sz) + ")\n";
        if (s.remade_cnt > 0)
            d += "Media files made again in place of an earlier run's unfinished output or fallback copy: " + num(s.remade_cnt) + "\n";
        d += "---\n";
        // Every term of `zelvo_verify2_sum` is spelled out here, so a change to that sum needs the
        // same change in this line and in `report_checks`. With 100 before, 10 resized, 5 copied
        // and 3 made again it reads "112 = 100+10+5+0-3=112".
        d += "Verification Check: It must be " + num(E.media_cnt) + " = " + num(S.media_cnt) + "+" + num(s.resized_cnt) +
             "+" + num(s.direct_copy_cnt) + "+" + num(s.fallback_copy_cnt) +
             (s.remade_cnt > 0 ? "-" + num(s.remade_cnt) : std::string()) + media_outputs_off.first + "=" +
             num(zelvo_verify2_sum + media_outputs_off.second) + " \n\n";
    }

    d += r61 + "\nDateFix Repair Stats (Smart Date Metadata Injection Tool)\n" + r61 + "\n";
    d += "Total Media Files Processed: \t" + num(tot_proc_datefix) + "\n";
    d += "Skipped (Metadata Existed): \t" + num(s.skipped_metadata_existed) + "\n";
    d += "Successfully Fixed (Auto): \t\t" + num(s.injected_cnt) + "\n";
    d += "Successfully Fixed (Manual): \t" + num(in.manual_fixed) + "\n";
    d += "Failed Injection/ Skipped: \t\t" + num(fail_inj) + "\n";
    d += d35 + "\n";
    d += "Verification check: It must be " + num(tot_proc_datefix) + " = " + num(s.skipped_metadata_existed) + "+" +
         num(s.injected_cnt) + "+" + num(in.manual_fixed) + "+" + num(fail_inj) + "=" + num(datefix_verify_sum) +
         " \n";
    d += d35 + "\n\n";

    // The number is the length of the list rather than `fallback_copy_cnt`, so it matches the
    // entries printed below it.
    d += r61 + "\n" + num(static_cast<Int>(in.fallback_files_list.size())) + " Files Failed and Copied as Fallback\n" +
         r61 + "\n" + fallback_log_str;
    if (!in.fallback_files_list.empty())
        d += "\nThese files could not be read as pictures or videos and were copied as they are: check each one "
             "before you delete its original.";
    d += "\n\n\n" + r61 + "\nFiles Failed Processing and Copying to ZelvoFolder\n" + r61 + "\n" + failed_proc_str;
    d += "\n\n\n" + r61 + "\nFiles Failed DateFix Repair\n" + r61 + "\n" + failed_datefix_str;
    // The first figure includes the files that were already there, and the second says how many
    // those are.
    d += "\n\n\n" + r61 + "\n" + num(zelvo_final_unsupported_calc) + " Unsupported Files Copied (" +
         num(s.unsupported_exist_cnt) + " of which skipped)\n" + r61 + "\n" + unsupported_log_str;
    d += "\n---\n";
    if (refused)
        d += NOT_STARTED;
    else
        d += "Verification check: It must be " + num(E.other_cnt) + " = " + num(S.other_cnt) + "+" +
             num(zelvo_final_unsupported_calc) + "-" + num(s.unsupported_exist_cnt) + other_outputs_off.first + "=" +
             num(zelvofolder_unsupported_verify_sum + other_outputs_off.second);
    // Brings its own leading blank lines, so nothing needs to be added here when it is empty.
    d += skipped_unsupported_section;

    // The second text starts with the whole of the first, so the details never appear without the
    // summary they belong to.
    return {popup, popup + d};
}

// Stricter than the printed sums: the failed, cancelled, left and gone counts get no allowance
// here. A sum in the log can therefore add up while the status line still says to check it.
ReportChecks report_checks(const RunReportInput& in, const FolderComposition& E) {
    const run::RunStats& s = in.s;
    // Must keep the same terms as the sum of this name in `build_report_texts`, or the status and
    // the printed line would follow different rules.
    const Int media_files_processed_verified =
        s.resized_cnt + s.direct_copy_cnt + s.fallback_copy_cnt + s.exist_cnt + s.skip_cnt + s.meta_skip_cnt;
    const Int zelvo_verify2_sum =
        in.zelvo_stats_start.media_cnt + s.resized_cnt + s.direct_copy_cnt + s.fallback_copy_cnt - s.remade_cnt;
    ReportChecks c;
    // An entry that could not be read, or came after the scan, may have held media; a run that
    // stopped early checked nothing.
    c.inputs_ok = in.input_media_cnt == media_files_processed_verified && s.unread_cnt == 0 && s.appeared_cnt == 0 &&
                  !in.stopped_by_error && !in.cancel_requested && in.zelvo_refusal.empty();
    // Other files count too: one of the user's own removed during the run is a change nobody named.
    const Int zelvo_other_sum = in.zelvo_stats_start.other_cnt + s.unsupported_copy_cnt;
    // Files that were already there need no term, as the count before the run holds them. The two
    // lists are tested as well because counts alone can balance: one output gone and one unrelated
    // file added leave the total unchanged, and a changed output does not alter it at all.
    c.zelvo_ok = E.media_cnt == zelvo_verify2_sum && E.other_cnt == zelvo_other_sum && in.vanished_outputs.empty() &&
                 in.changed_outputs.empty() && in.zelvo_refusal.empty();
    return c;
}

// The first condition that holds decides, so the order is the ranking: a cancelled run with failed
// files is Cancelled, not Errors. The counters with a known meaning are tested before the general
// checks.
RunVerdict run_verdict(const RunReportInput& in, const FolderComposition& zelvo_stats_end) {
    const run::RunStats& s = in.s;
    if (in.stopped_by_error || !in.zelvo_refusal.empty()) return RunVerdict::StoppedByError;
    if (in.cancel_requested) return RunVerdict::Cancelled;
    if (s.fail_cnt > 0 || s.unsupported_fail_cnt > 0 || s.unread_cnt > 0 || s.made_from_other_cnt > 0 ||
        s.meta_failed_cnt > 0 || s.appeared_cnt > 0)
        return RunVerdict::Errors;
    // A file copied as it is because it could not be read may be as damaged as its original.
    if (s.fallback_copy_cnt > 0 || s.fallback_exist_cnt > 0) return RunVerdict::Errors;
    // The report's own checks disagree with its counts: something happened that they do not name.
    if (const ReportChecks checks = report_checks(in, zelvo_stats_end); !checks.inputs_ok || !checks.zelvo_ok)
        return RunVerdict::Errors;
    // Files skipped by choice or for missing dates are part of the input sum, so the checks above
    // pass with them and they have to be looked for by their own counters.
    if (s.skip_cnt > 0 || s.meta_skip_cnt > 0 || !in.unsupported_skipped_list.empty() || s.skipped_entry_cnt > 0)
        return RunVerdict::SkippedFiles;
    return RunVerdict::Complete;
}

SummaryHeadline summary_headline(RunVerdict verdict) {
    static const std::string CAUTION =
        "Some files were not processed. Check the log below before you replace any media on your phone.";
    // A verdict without a case here would reach the last return and read as complete, so a new one
    // needs its own line.
    switch (verdict) {
        case RunVerdict::StoppedByError: return {"Processing Stopped by an Error", CAUTION};
        case RunVerdict::Cancelled: return {"Processing Cancelled", CAUTION};
        case RunVerdict::Errors: return {"Processing Finished with Errors", CAUTION};
        case RunVerdict::SkippedFiles: return {"Processing Finished with Skipped Files", CAUTION};
        case RunVerdict::Complete: break;
    }
    return {"Processing Complete", "You can now replace the media files on your phone with those in the ZelvoFolder"};
}

// Cancellation outranks failures, the same ranking as in `run_verdict`. Two flags cannot express
// an error stop or skipped files.
SummaryHeadline summary_headline(bool cancelled, bool failures) {
    return summary_headline(cancelled ? RunVerdict::Cancelled
                            : failures ? RunVerdict::Errors
                                       : RunVerdict::Complete);
}

SummaryHeadline summary_headline(const RunReportInput& in, const FolderComposition& zelvo_stats_end) {
    // Nothing went wrong with the files: none was looked at.
    if (!in.zelvo_refusal.empty()) return {ZELVO_REFUSED_TITLE, summary_headline(RunVerdict::StoppedByError).message};
    return summary_headline(run_verdict(in, zelvo_stats_end));
}

// The captured messages go in as they are, without escaping, so their own line breaks are kept.
std::string run_log_content(const std::string& log_text, const std::string& runtime_log_capture) {
    const std::string r51 = rule('=', 51);
    return log_text + "\n\n" + r51 + "\nRUNTIME MESSAGES\n" + r51 + "\n" + runtime_log_capture;
}

// The name is exact to one second of local time, so two logs made within the same second get the
// same name. The fixed-width fields make names sort by date.
std::string run_log_file_name(std::time_t t) {
    return "Zelvorant_log_" + local_time_text(t, "%Y%m%d_%H%M%S") + ".txt";
}

std::string local_time_text(std::time_t t, const char* format) {
    std::tm local{};
#ifdef _WIN32
    // Takes its arguments in the opposite order to localtime_r. Both fill the local struct instead
    // of the shared one that plain localtime returns.
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char buf[128];
    // strftime returns 0 and leaves the buffer's content unspecified when the result does not fit.
    // Building the string from `n` gives an empty text in that case.
    size_t n = std::strftime(buf, sizeof buf, format, &local);
    return std::string(buf, n);
}

}  // namespace zelvo::ui
