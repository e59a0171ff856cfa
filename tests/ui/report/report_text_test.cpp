/*
 * Pins the wording of a run's report character for character, and the arithmetic behind its
 * counts, check lines and headline. Builder functions fill a RunReportInput for one kind of run, a
 * FolderComposition says what the output folder holds afterwards, and the end time and date text
 * are passed in as fixed values, so the expected text can be written out in full.
 * build_report_texts turns these into a short popup text and a full text, which are compared with
 * literals run through golden or searched for single lines. Later tests take a builder's result
 * and change a few fields, so a number altered in a builder can break tests far from its own
 * golden. The headline and the run log have tests of their own on small inputs.
 */
#include "ui/report/report_text.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>

using namespace zelvo;
using namespace zelvo::ui;

namespace {

// Goldens are written with "⇥" for a tab and "␣" for a blank at the end of a line, so neither
// can be lost or added unseen.
std::string golden(std::string text) {
    // Works on the by-value parameter of golden through the reference capture, so the literal
    // handed in is never altered. The markers are replaced wherever they stand, which means a
    // report that really contained one of these two characters could not be written as a golden.
    auto swap = [&](const std::string& from, const std::string& to) {
        // The search goes on after the text just put in, not at its start, so a replacement is
        // never scanned again. A marker takes several bytes and its replacement one, so stepping
        // on by from.size() instead could jump over a second marker right behind the first, as in
        // the double tabs of the date repair lines.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    swap("⇥", "\t");
    swap("␣", " ");
    // The raw literals start on the line after their opening.
    if (!text.empty() && text.front() == '\n') text.erase(0, 1);
    return text;
}

// Two input folders, conversions and copies, nothing failed, no lists, a pause of an hour.
RunReportInput clean_run() {
    // Fields that are not set here, such as the failure and cancel counts, are expected to show as
    // 0 in the golden. The tests on remade outputs, on the success count and on folder names start
    // from this run too, so its numbers have to go on balancing.
    RunReportInput in;
    // The media counts must add up to input_media_cnt: 6 converted, 3 copied and 1 already there
    // make 10. That sum gives both the "10 out of 10" line and the check of the input folders.
    in.s.resized_cnt = 6;
    // Exact powers of two keep the shown sizes round: 268435456 bytes are 256.00 MB and 1073741824
    // bytes are 1.00 GB, with 1024 as the step between units. The 1536 bytes copied below are too
    // few to move the 25.00% ratio at two decimals.
    in.s.out_size_resized = 268435456;
    in.s.orig_size_resized = 1073741824;
    in.s.direct_copy_cnt = 3;
    in.s.out_size_direct = 1536;
    in.s.orig_size_direct = 1536;
    in.s.exist_cnt = 1;
    in.s.input_files_size = 1080000000;
    // 2 dated in this run and 7 that had a date make 9, the 6 converted plus the 3 copied. The
    // file that already existed is not part of the date statistics, hence "9 out of 9" there
    // beside "10 out of 10" above.
    in.s.injected_cnt = 2;
    in.s.skipped_metadata_existed = 7;
    in.total_in = 10;
    // The values are pairs of count and bytes: the whole folder, then its media, then its
    // unsupported files. The first pair is the sum of the other two, here 5 = 4 + 1 and 2048 =
    // 1024 + 1024.
    in.zelvo_stats_start = {5, 2048, 4, 1024, 1, 1024};
    in.input_media_cnt = 10;
    in.input_media_sz = 1080000000;
    in.process_start_wall_clock = 1000;
    // Taken off the total time to get the processing time. With the end time of the clean test,
    // 3725.5 seconds in total become 125.5 seconds of processing.
    in.accumulated_idle_time = 3600;
    in.output_folder = "/home/u/Zelvo";
    in.input_folders = {"/home/u/Phone/DCIM", "/home/u/Phone/Pictures/WhatsApp 图片"};
    return in;
}
// Follows from the start of the folder and the counts of clean_run: 4 media before, 6 converted
// and 3 copied give 13, and the one unsupported file makes 14. The media bytes are 1024 +
// 268435456 + 1536 = 268438016. When the builder changes, these values must be worked out again.
const FolderComposition CLEAN_END{14, 268439040, 13, 268438016, 1, 1024};

// Times drop their fraction: 3725.5 seconds show as 1h 2m 5s and 125.5 as 0h 2m 5s. The throughput
// divides the original size by the processing time, not the output size or the total time:
// 1073743360 bytes are about 1024 MiB, and over 125.5 seconds that is 8.16 MiB/s.
const std::string CLEAN_SUMMARY = golden(R"(
==========================================================
Zelvorant v1.0.0 - Processing Log
Date: 2026-12-17 05:06:07
=========================================================
[✓] Successfully Processed:  10 out of 10 files
=========================================================
Input Folders Check: ⇥-> OK
ZelvoFolder Check: ⇥-> OK
Datefix stats: 9 out of 9 files with valid 'create date' after processing
=========================================================
PROCESSING STATS
---
Total time: 1h 2m 5s (including non-processing time for option selections)
Processing time: 0h 2m 5s
Original size of media files processed (Resized + Copied): 1.00 GB
Size of processed media files in ZelvoFolder (Resized + Copied): 256.00 MB
Processed files reduced to 25.00% of original size
Conversion Speed (Throughput): 8.16 MiB/s
=========================================================

Input folders:␣
    /home/u/Phone/DCIM
    /home/u/Phone/Pictures/WhatsApp 图片
---------------------------------------------------
ZelvoFolder: /home/u/Zelvo
---------------------------------------------------
)");

// Opens with two line breaks because golden takes off the first; the one that stays is the empty
// line between the popup text and the details. The last line has no line break after it, which is
// part of what is compared. Rows for cancelled files or failed unsupported copies are absent here,
// while the runs that have such files show them.
const std::string CLEAN_DETAILS = golden(R"(

===================================================
Input folders Verification Check
===================================================
Input Folders, total number of files found: 10 (1.01 GB)
Input Folders, total number of media files found: 10 (1.01 GB)
Input Folders, total number of unsupported files found: 0 (0.00 B)
---
Media files resized/converted: 6
Media files directly copied to ZelvoFolder (no processing needed): 3 (1.50 KB)
Media files failed & copied as fallback to ZelvoFolder: 0 (0.00 B)
Media files skipped (already existed in ZelvoFolder): 1
Media files skipped by user selection: 0
Media files skipped (Missing Date Data): 0
Media files that failed processing and copying (check error log): 0
---
Verification Check: It must be 10 = 6+3+0+1+0+0=10
---------------------------------------------------

===================================================
ZelvoFolder Verification Check
===================================================
File count before this run:
ZelvoFolder, total number of files found: 5 files (2.00 KB)
ZelvoFolder, total number of media files found: 4 (1.00 KB)␣
ZelvoFolder, total number of unsupported files found: 1 (1.00 KB)
---
File count after this run (ignoring current conversion log txt file):
ZelvoFolder, total number of files found: 14 files (256.00 MB)
ZelvoFolder, total number of media files found: 13 (256.00 MB)␣
ZelvoFolder, total number of unsupported files found: 1 (1.00 KB)
---
Media files resized/converted: 6 (256.00 MB)
Media files directly copied to ZelvoFolder (no processing needed): 3 (1.50 KB)
Media files failed & copied as fallback to ZelvoFolder: 0 (0.00 B)
---
Verification Check: It must be 13 = 4+6+3+0=13␣

=============================================================
DateFix Repair Stats (Smart Date Metadata Injection Tool)
=============================================================
Total Media Files Processed: ⇥9
Skipped (Metadata Existed): ⇥7
Successfully Fixed (Auto): ⇥⇥2
Successfully Fixed (Manual): ⇥0
Failed Injection/ Skipped: ⇥⇥0
-----------------------------------
Verification check: It must be 9 = 7+2+0+0=9␣
-----------------------------------

=============================================================
0 Files Failed and Copied as Fallback
=============================================================
None


=============================================================
Files Failed Processing and Copying to ZelvoFolder
=============================================================
None


=============================================================
Files Failed DateFix Repair
=============================================================
None


=============================================================
0 Unsupported Files Copied (0 of which skipped)
=============================================================
None
---
Verification check: It must be 1 = 1+0-0=1)");

// Media and non-media failures, fall-back copies, every list filled, other files left out, a
// folder name with an emoji, manual dates and the time spent on them.
RunReportInput run_with_failures() {
    RunReportInput in;
    // Must be a reference: with a plain copy the counts set through it would be lost when the
    // function returns the input.
    auto& s = in.s;
    s.resized_cnt = 2;
    s.out_size_resized = 1000;
    s.orig_size_resized = 4000;
    s.direct_copy_cnt = 1;
    s.out_size_direct = 500;
    s.orig_size_direct = 500;
    // Fall-back copies count in the sizes and in the files the output folder gains, but not as
    // successes: the headline line says 3 out of 8, from 2 converted and 1 copied, while the
    // folder ends with 5 media files.
    s.fallback_copy_cnt = 2;
    s.out_size_fallback = 3000;
    s.orig_size_fallback = 3000;
    s.skip_cnt = 1;
    s.fail_cnt = 1;
    s.meta_skip_cnt = 1;
    // On purpose not the sum of the two size fields below, 9000 + 6000 = 15000. The golden shows
    // 19.53 KB, which is 20000 / 1024, so the total size is seen to come from this field.
    s.input_files_size = 20000;
    s.injected_cnt = 1;
    s.skipped_metadata_existed = 1;
    // Adds to the date repair failures: this 1 and the one path in failed_injection_files give
    // "Failed Injection/ Skipped: 2".
    s.unsupported_cnt = 1;
    // The heading counts copies and existing files together, 2 + 1 = 3 with 1 skipped, and the
    // check takes the skipped ones off again: 0 + 3 - 1 = 2, the unsupported files in the folder
    // at the end.
    s.unsupported_copy_cnt = 2;
    s.unsupported_exist_cnt = 1;
    s.unsupported_fail_cnt = 1;
    // Differs from the number shown as found: the golden says 14, the 8 media plus 6 unsupported
    // files, so a report that printed this field in that place would fail the test.
    in.total_in = 12;
    in.input_media_cnt = 8;
    in.input_media_sz = 9000;
    // The 6 are accounted for by the other fields: 2 copied, 1 already there, 1 failed and 2 left
    // out in unsupported_skipped_list.
    in.input_unsupp_cnt = 6;
    in.input_unsupp_sz = 6000;
    in.manual_fixed = 1;
    // Three spans are taken off the total time: 100 seconds less 2 of manual fixing, 30 of manual
    // interaction and 10 idle leave the 58 seconds of processing in the golden. The three values
    // differ, so a span left out or taken off twice changes the result.
    in.manual_fix_time = 2.0;
    in.manual_interaction_time = 30.0;
    // As large as a real clock value in seconds, where precision matters. Floats of this size lie
    // 128 apart, so narrowing the start and the end to float would turn the 100 seconds of this
    // run into 128.
    in.process_start_wall_clock = 1'700'000'000.0;
    in.accumulated_idle_time = 10.0;
    // Shown as the bare path, while the paths in unsupported_file_paths below get " (unsupported
    // file type)" after them in the same section.
    in.failed_injection_files = {"/out/DCIM 📷/IMG_0001.png"};
    in.unsupported_file_paths = {"/out/DCIM 📷/clip.avi"};
    // A filled list replaces "None" and also brings the sentence that asks the user to check each
    // copy before deleting its original. The emoji in the folder name must come through unchanged.
    in.fallback_files_list = {"/out/DCIM 📷/a.heic", "/out/DCIM 📷/b.jpg"};
    in.unsupported_log_list = {"Copied (Unsupported type): notes.txt", "Skipped (Unsupported file - Already Exists): x.pdf"};
    // Brings a section of its own at the end of the report, which the goldens of runs without such
    // files do not have.
    in.unsupported_skipped_list = {"/in/DCIM 📷/.thumbnails/t1.db", "/in/DCIM 📷/Thumbs.db"};
    in.output_folder = "/out";
    in.input_folders = {"/in/DCIM 📷"};
    return in;
}
// The folder starts empty, as the builder sets no start values. The 5 media files are 2 + 1 + 2
// and their 4500 bytes are 1000 + 500 + 3000; the 2 unsupported files are the two copies.
const FolderComposition FAILURES_END{7, 6500, 5, 4500, 2, 2000};

// The input check points to the extended log although its sum balances, 8 = 2+1+2+0+1+1+1+0: a
// balanced sum alone does not earn an "OK" when files failed. The last two terms, failed and
// cancelled files, are not in the shorter sum of the clean run. This text ends with a line break
// after the list of skipped files.
const std::string FAILURES_FULL = golden(R"(
==========================================================
Zelvorant v1.0.0 - Processing Log
Date: 2026-01-02 03:04:05
=========================================================
[✓] Successfully Processed:  3 out of 8 files
=========================================================
Input Folders Check: ⇥-> Check Extended Log
ZelvoFolder Check: ⇥-> OK
Datefix stats: 3 out of 5 files with valid 'create date' after processing
=========================================================
PROCESSING STATS
---
Total time: 0h 1m 40s (including non-processing time for option selections)
Processing time: 0h 0m 58s
Original size of media files processed (Resized + Copied): 7.32 KB
Size of processed media files in ZelvoFolder (Resized + Copied): 4.39 KB
Processed files reduced to 60.00% of original size
Conversion Speed (Throughput): 0.00 MiB/s
=========================================================

Input folders:␣
    /in/DCIM 📷
---------------------------------------------------
ZelvoFolder: /out
---------------------------------------------------

===================================================
Input folders Verification Check
===================================================
Input Folders, total number of files found: 14 (19.53 KB)
Input Folders, total number of media files found: 8 (8.79 KB)
Input Folders, total number of unsupported files found: 6 (5.86 KB)
---
Media files resized/converted: 2
Media files directly copied to ZelvoFolder (no processing needed): 1 (500.00 B)
Media files failed & copied as fallback to ZelvoFolder: 2 (2.93 KB)
Media files skipped (already existed in ZelvoFolder): 0
Media files skipped by user selection: 1
Media files skipped (Missing Date Data): 1
Media files that failed processing and copying (check error log): 1
Unsupported files that failed copying (check error log): 1
---
Verification Check: It must be 8 = 2+1+2+0+1+1+1+0=8
---------------------------------------------------

===================================================
ZelvoFolder Verification Check
===================================================
File count before this run:
ZelvoFolder, total number of files found: 0 files (0.00 B)
ZelvoFolder, total number of media files found: 0 (0.00 B)␣
ZelvoFolder, total number of unsupported files found: 0 (0.00 B)
---
File count after this run (ignoring current conversion log txt file):
ZelvoFolder, total number of files found: 7 files (6.35 KB)
ZelvoFolder, total number of media files found: 5 (4.39 KB)␣
ZelvoFolder, total number of unsupported files found: 2 (1.95 KB)
---
Media files resized/converted: 2 (1000.00 B)
Media files directly copied to ZelvoFolder (no processing needed): 1 (500.00 B)
Media files failed & copied as fallback to ZelvoFolder: 2 (2.93 KB)
---
Verification Check: It must be 5 = 0+2+1+2=5␣

=============================================================
DateFix Repair Stats (Smart Date Metadata Injection Tool)
=============================================================
Total Media Files Processed: ⇥5
Skipped (Metadata Existed): ⇥1
Successfully Fixed (Auto): ⇥⇥1
Successfully Fixed (Manual): ⇥1
Failed Injection/ Skipped: ⇥⇥2
-----------------------------------
Verification check: It must be 5 = 1+1+1+2=5␣
-----------------------------------

=============================================================
2 Files Failed and Copied as Fallback
=============================================================
/out/DCIM 📷/a.heic
/out/DCIM 📷/b.jpg
These files could not be read as pictures or videos and were copied as they are: check each one before you delete its original.


=============================================================
Files Failed Processing and Copying to ZelvoFolder
=============================================================
Check Runtime Log above for 1 failed files.
Check Runtime Log above for 1 unsupported files that failed copying.


=============================================================
Files Failed DateFix Repair
=============================================================
/out/DCIM 📷/IMG_0001.png
/out/DCIM 📷/clip.avi (unsupported file type)


=============================================================
3 Unsupported Files Copied (1 of which skipped)
=============================================================
Copied (Unsupported type): notes.txt
Skipped (Unsupported file - Already Exists): x.pdf
---
Verification check: It must be 2 = 0+3-1=2

=============================================================
2 Unsupported Files Skipped (Non-Media)
=============================================================
/in/DCIM 📷/.thumbnails/t1.db
/in/DCIM 📷/Thumbs.db
)");

// Cancelled after three files that already existed: nothing converted or copied, two files
// cancelled, the clock mostly spent paused; the date list holds only copies of types without a
// date test.
RunReportInput cancelled_run() {
    RunReportInput in;
    in.s.exist_cnt = 3;
    // Cancelled files are a term of the input sum, 3 + 2 = 5, and get a row of their own. Without
    // them the check would come up two files short.
    in.s.cancelled_cnt = 2;
    in.s.unsupported_cnt = 2;
    in.s.input_files_size = 5000;
    in.total_in = 5;
    in.input_media_cnt = 5;
    in.input_media_sz = 5000;
    in.zelvo_stats_start = {3, 3000, 3, 3000, 0, 0};
    in.process_start_wall_clock = 500;
    // Longer than the run itself: from 500 to 559.9 is 59.9 seconds, and less 100 that would be
    // negative. The golden expects the processing time to stop at 0h 0m 0s and the throughput to
    // be 0.00.
    in.accumulated_idle_time = 100;
    in.unsupported_file_paths = {"/z/DCIM/v.avi", "/z/DCIM/w.avi"};
    // Puts the "Process Cancelled" line where other reports have the number of files processed.
    in.cancel_requested = true;
    in.output_folder = "/z";
    in.input_folders = {"/p/DCIM"};
    return in;
}
// Equal to the start values in the builder, since nothing was converted or copied: 3 = 3+0+0+0.
const FolderComposition CANCELLED_END{3, 3000, 3, 3000, 0, 0};

// With no bytes processed the original size is zero, and the golden expects 0.00% rather than the
// result of a division by zero. The total of 59.9 seconds is shown as 59, cut and not rounded.
const std::string CANCELLED_FULL = golden(R"(
==========================================================
Zelvorant v1.0.0 - Processing Log
Date: 2026-12-17 23:59:59
=========================================================
Process Cancelled - Check Extended Log
=========================================================
Input Folders Check: ⇥-> Check Extended Log
ZelvoFolder Check: ⇥-> OK
Datefix stats: 0 out of 0 files with valid 'create date' after processing
=========================================================
PROCESSING STATS
---
Total time: 0h 0m 59s (including non-processing time for option selections)
Processing time: 0h 0m 0s
Original size of media files processed (Resized + Copied): 0.00 B
Size of processed media files in ZelvoFolder (Resized + Copied): 0.00 B
Processed files reduced to 0.00% of original size
Conversion Speed (Throughput): 0.00 MiB/s
=========================================================

Input folders:␣
    /p/DCIM
---------------------------------------------------
ZelvoFolder: /z
---------------------------------------------------

===================================================
Input folders Verification Check
===================================================
Input Folders, total number of files found: 5 (4.88 KB)
Input Folders, total number of media files found: 5 (4.88 KB)
Input Folders, total number of unsupported files found: 0 (0.00 B)
---
Media files resized/converted: 0
Media files directly copied to ZelvoFolder (no processing needed): 0 (0.00 B)
Media files failed & copied as fallback to ZelvoFolder: 0 (0.00 B)
Media files skipped (already existed in ZelvoFolder): 3
Media files skipped by user selection: 0
Media files skipped (Missing Date Data): 0
Media files that failed processing and copying (check error log): 0
Media files cancelled: 2
---
Verification Check: It must be 5 = 0+0+0+3+0+0+0+2=5
---------------------------------------------------

===================================================
ZelvoFolder Verification Check
===================================================
File count before this run:
ZelvoFolder, total number of files found: 3 files (2.93 KB)
ZelvoFolder, total number of media files found: 3 (2.93 KB)␣
ZelvoFolder, total number of unsupported files found: 0 (0.00 B)
---
File count after this run (ignoring current conversion log txt file):
ZelvoFolder, total number of files found: 3 files (2.93 KB)
ZelvoFolder, total number of media files found: 3 (2.93 KB)␣
ZelvoFolder, total number of unsupported files found: 0 (0.00 B)
---
Media files resized/converted: 0 (0.00 B)
Media files directly copied to ZelvoFolder (no processing needed): 0 (0.00 B)
Media files failed & copied as fallback to ZelvoFolder: 0 (0.00 B)
---
Verification Check: It must be 3 = 3+0+0+0=3␣

=============================================================
DateFix Repair Stats (Smart Date Metadata Injection Tool)
=============================================================
Total Media Files Processed: ⇥0
Skipped (Metadata Existed): ⇥0
Successfully Fixed (Auto): ⇥⇥0
Successfully Fixed (Manual): ⇥0
Failed Injection/ Skipped: ⇥⇥2
-----------------------------------
Verification check: It must be 0 = 0+0+0+2=2␣
-----------------------------------

=============================================================
0 Files Failed and Copied as Fallback
=============================================================
None


=============================================================
Files Failed Processing and Copying to ZelvoFolder
=============================================================
None


=============================================================
Files Failed DateFix Repair
=============================================================
/z/DCIM/v.avi (unsupported file type)
/z/DCIM/w.avi (unsupported file type)


=============================================================
0 Unsupported Files Copied (0 of which skipped)
=============================================================
None
---
Verification check: It must be 0 = 0+0-0=0)");

// Every reason not to delete but a cancel: entries not read and one passed over, an output made
// from another file, a video copy that lost its tags, "Skip File", and a copy left by a killed run
// that was dated again.
RunReportInput run_with_every_reason() {
    RunReportInput in;
    // A reference again, so the counts set through it between the lists further down still reach
    // the input that is returned.
    auto& s = in.s;
    s.resized_cnt = 1;
    s.out_size_resized = 100;
    s.orig_size_resized = 400;
    s.direct_copy_cnt = 1;
    s.out_size_direct = 300;
    s.orig_size_direct = 300;
    s.exist_cnt = 1;
    s.fail_cnt = 1;
    // This file is among those in fail_cnt already. It gets a row of its own but no term of its
    // own in the sum, 1+1+0+1+0+1+1+0 = 5; adding it would count the file twice.
    s.made_from_other_cnt = 1;
    s.meta_failed_cnt = 1;
    s.meta_skip_cnt = 1;
    s.unread_cnt = 2;
    s.skipped_entry_cnt = 1;
    // Dated in this run without being converted or copied, so it joins the date statistics: 1
    // converted, 1 copied and this one make 3, matched by 2 that had a date and 1 dated now.
    s.redated_existing_cnt = 1;
    s.injected_cnt = 1;
    s.skipped_metadata_existed = 2;
    s.unsupported_copy_cnt = 1;
    s.input_files_size = 2000;
    in.total_in = 6;
    in.input_media_cnt = 5;
    in.input_media_sz = 1900;
    in.input_unsupp_cnt = 1;
    in.input_unsupp_sz = 100;
    in.zelvo_stats_start = {1, 200, 1, 200, 0, 0};
    in.process_start_wall_clock = 2000;
    in.unread_list = {"/in/DCIM/Locked: Permission denied", "/in/DCIM/Listed/a.jpg: Permission denied"};
    s.appeared_cnt = 2;
    // The second name ends in a real line feed. The golden is a raw literal, so its \n is a
    // backslash and a letter: the report has to show the line feed escaped, or the name would
    // break the list into a false line.
    in.appeared_list = {"/in/DCIM/late.jpg", "/in/DCIM/Trip\n"};
    in.vanished_outputs = {"/out/DCIM/b.jpg"};
    // The counts of gone and of left outputs are both 1, and they enter the sum of the output
    // folder with opposite signs: 1+1+1+0+1-1 = 3.
    s.gone_output_cnt = 1;
    in.changed_outputs = {"/out/DCIM/c.jpg"};
    s.left_output_cnt = 1;
    in.unsupported_log_list = {"/out/DCIM/notes.txt"};
    in.output_folder = "/out";
    in.input_folders = {"/in/DCIM"};
    return in;
}
// 3 media files are what the sum gives once its +1 and -1 cancel out, and the unsupported file is
// the one copied in this run.
const FolderComposition EVERY_REASON_END{4, 800, 3, 600, 1, 200};

// The output folder check points to the extended log although its sum holds, because an output
// vanished and another was changed: equal counts cannot show that one file was lost while another
// came in. The rows for unread, skipped and late entries are not in the goldens of runs that have
// none.
const std::string EVERY_REASON_FULL = golden(R"(
==========================================================
Zelvorant v1.0.0 - Processing Log
Date: 2026-12-17 10:00:00
=========================================================
[✓] Successfully Processed:  3 out of 5 files
=========================================================
Input Folders Check: ⇥-> Check Extended Log
ZelvoFolder Check: ⇥-> Check Extended Log
Datefix stats: 3 out of 3 files with valid 'create date' after processing
=========================================================
PROCESSING STATS
---
Total time: 0h 1m 5s (including non-processing time for option selections)
Processing time: 0h 1m 5s
Original size of media files processed (Resized + Copied): 700.00 B
Size of processed media files in ZelvoFolder (Resized + Copied): 400.00 B
Processed files reduced to 57.14% of original size
Conversion Speed (Throughput): 0.00 MiB/s
=========================================================

Input folders:␣
    /in/DCIM
---------------------------------------------------
ZelvoFolder: /out
---------------------------------------------------

===================================================
Input folders Verification Check
===================================================
Input Folders, total number of files found: 6 (1.95 KB)
Input Folders, total number of media files found: 5 (1.86 KB)
Input Folders, total number of unsupported files found: 1 (100.00 B)
Input Folders, entries that could not be read (check error log): 2
Input Folders, entries skipped (check log): 1
Input Folders, entries that appeared during the run, not processed (check log): 2
---
Media files resized/converted: 1
Media files directly copied to ZelvoFolder (no processing needed): 1 (300.00 B)
Media files failed & copied as fallback to ZelvoFolder: 0 (0.00 B)
Media files skipped (already existed in ZelvoFolder): 1
Media files skipped by user selection: 0
Media files skipped (Missing Date Data): 1
Media files that failed processing and copying (check error log): 1
Files not processed, their output already exists and is not shown to be made from them (check error log): 1
Media files whose dates and tags could not be carried over (check log): 1
---
Verification Check: It must be 5 = 1+1+0+1+0+1+1+0=5
---------------------------------------------------

===================================================
ZelvoFolder Verification Check
===================================================
File count before this run:
ZelvoFolder, total number of files found: 1 files (200.00 B)
ZelvoFolder, total number of media files found: 1 (200.00 B)␣
ZelvoFolder, total number of unsupported files found: 0 (0.00 B)
---
File count after this run (ignoring current conversion log txt file):
ZelvoFolder, total number of files found: 4 files (800.00 B)
ZelvoFolder, total number of media files found: 3 (600.00 B)␣
ZelvoFolder, total number of unsupported files found: 1 (200.00 B)
---
Media files resized/converted: 1 (100.00 B)
Media files directly copied to ZelvoFolder (no processing needed): 1 (300.00 B)
Media files failed & copied as fallback to ZelvoFolder: 0 (0.00 B)
---
Verification Check: It must be 3 = 1+1+1+0+1-1=3␣

=============================================================
DateFix Repair Stats (Smart Date Metadata Injection Tool)
=============================================================
Total Media Files Processed: ⇥3
Skipped (Metadata Existed): ⇥2
Successfully Fixed (Auto): ⇥⇥1
Successfully Fixed (Manual): ⇥0
Failed Injection/ Skipped: ⇥⇥0
-----------------------------------
Verification check: It must be 3 = 2+1+0+0=3␣
-----------------------------------

=============================================================
0 Files Failed and Copied as Fallback
=============================================================
None


=============================================================
Files Failed Processing and Copying to ZelvoFolder
=============================================================
Check Runtime Log above for 1 failed files.
Could not be read: /in/DCIM/Locked: Permission denied
Could not be read: /in/DCIM/Listed/a.jpg: Permission denied
Appeared during the run, not processed: /in/DCIM/late.jpg
Appeared during the run, not processed: /in/DCIM/Trip\n
Vanished from the ZelvoFolder during the run: /out/DCIM/b.jpg
Output changed in the ZelvoFolder during the run: /out/DCIM/c.jpg


=============================================================
Files Failed DateFix Repair
=============================================================
None


=============================================================
1 Unsupported Files Copied (0 of which skipped)
=============================================================
/out/DCIM/notes.txt
---
Verification check: It must be 1 = 0+1-0=1)");

// The run body stopped by an internal error before its scan: its real start, nothing counted.
RunReportInput stopped_run() {
    RunReportInput in;
    // With the counts left at zero the input sum would balance as 0 = 0. The flag keeps the input
    // check from saying "OK" and replaces the "Successfully Processed" line.
    in.stopped_by_error = true;
    in.process_start_wall_clock = 3000;
    in.output_folder = "/out";
    in.input_folders = {"/in/DCIM"};
    return in;
}

// Covers the popup part of the report; the details of a stopped run are not compared. From 3000 to
// 3001.5 is 1.5 seconds, shown as 1s.
const std::string STOPPED_SUMMARY = golden(R"(
==========================================================
Zelvorant v1.0.0 - Processing Log
Date: 2026-12-17 11:00:00
=========================================================
Process Stopped - Internal Error
=========================================================
Input Folders Check: ⇥-> Check Extended Log
ZelvoFolder Check: ⇥-> OK
Datefix stats: 0 out of 0 files with valid 'create date' after processing
=========================================================
PROCESSING STATS
---
Total time: 0h 0m 1s (including non-processing time for option selections)
Processing time: 0h 0m 1s
Original size of media files processed (Resized + Copied): 0.00 B
Size of processed media files in ZelvoFolder (Resized + Copied): 0.00 B
Processed files reduced to 0.00% of original size
Conversion Speed (Throughput): 0.00 MiB/s
=========================================================

Input folders:␣
    /in/DCIM
---------------------------------------------------
ZelvoFolder: /out
---------------------------------------------------
)");

}  // namespace

TEST(ReportText, CleanRun) {
    // The end time is the start in clean_run plus 3725.5 seconds, so the hour, minute and second
    // fields are all non-zero and a mixed-up field would show.
    ReportTexts t = build_report_texts(clean_run(), CLEAN_END, 1000 + 3725.5, "2026-12-17 05:06:07");
    EXPECT_EQ(t.popup_summary, CLEAN_SUMMARY);
    // Comparing with the two goldens joined also proves that the full text starts with the popup
    // text unchanged and that nothing comes between them but the empty line at the head of the
    // details.
    EXPECT_EQ(t.full_summary, CLEAN_SUMMARY + CLEAN_DETAILS);
}

TEST(ReportText, RunWithFailuresAndEveryListFilled) {
    ReportTexts t =
        build_report_texts(run_with_failures(), FAILURES_END, 1'700'000'000.0 + 100.0, "2026-01-02 03:04:05");
    EXPECT_EQ(t.full_summary, FAILURES_FULL);
    // FAILURES_FULL is one literal, so the popup text is checked as a prefix of the full one. An
    // empty popup would pass this line; the next one rules that out by asking for the rule of 51
    // dashes and its line break at the end.
    EXPECT_EQ(t.full_summary.substr(0, t.popup_summary.size()), t.popup_summary);
    EXPECT_TRUE(t.popup_summary.ends_with("ZelvoFolder: /out\n" + std::string(51, '-') + "\n"));
}

TEST(ReportText, CancelledRunWithNothingConverted) {
    ReportTexts t = build_report_texts(cancelled_run(), CANCELLED_END, 559.9, "2026-12-17 23:59:59");
    EXPECT_EQ(t.full_summary, CANCELLED_FULL);
}

TEST(ReportText, RunWithEveryReasonNotToDelete) {
    ReportTexts t = build_report_texts(run_with_every_reason(), EVERY_REASON_END, 2065, "2026-12-17 10:00:00");
    EXPECT_EQ(t.full_summary, EVERY_REASON_FULL);
}

TEST(ReportText, RunStoppedByAnError) {
    // The braces give an empty output folder, which matches a run that stopped before it counted
    // or wrote a file.
    ReportTexts t = build_report_texts(stopped_run(), {}, 3001.5, "2026-12-17 11:00:00");
    EXPECT_EQ(t.popup_summary, STOPPED_SUMMARY);
}

// An output made again in place of an earlier run's unfinished one adds no file to the
// ZelvoFolder: the sum takes it off again, and the check holds.
TEST(ReportText, OutputsMadeAgainAreTakenOffTheZelvoFolderSum) {
    RunReportInput in = clean_run();
    // Still among the 6 converted and 3 copied files. Their unfinished files were in the start
    // count as well, so without the subtraction each would be counted twice.
    in.s.remade_cnt = 2;
    // The clean end with two files less: 13 - 2 = 11 media and 14 - 2 = 12 in total. The sizes
    // stay as they were, and the check looked for below is about counts.
    const FolderComposition end{12, 268439040, 11, 268438016, 1, 1024};
    const ReportTexts t = build_report_texts(in, end, 5000, "d");
    // The row and the sum are searched for as one piece, so their order and the "---" between them
    // are fixed too. The blank before the last line break is part of the report, which the goldens
    // write with a marker.
    EXPECT_NE(t.full_summary.find("\nMedia files made again in place of an earlier run's unfinished output or fallback copy: 2\n---\n"
                                  "Verification Check: It must be 11 = 4+6+3+0-2=11 \n"),
              std::string::npos)
        << t.full_summary;
    // The sum in the details and the verdict in the popup have to agree. A sum without the -2
    // would give 13 against 11 files and no "OK".
    EXPECT_NE(t.popup_summary.find("\nZelvoFolder Check: \t-> OK\n"), std::string::npos) << t.popup_summary;
}

// A run refused its ZelvoFolder took no count of its inputs nor of the folder: the report shows
// none of them, and no sum built on them.
TEST(ReportText, ARunNotStartedShowsNoCountItDidNotTake) {
    RunReportInput in = stopped_run();
    // Cleared so that the refusal text alone marks the run as not started, and the wording for an
    // internal error has no part in the result.
    in.stopped_by_error = false;
    in.zelvo_refusal = "Another Zelvorant run is using this ZelvoFolder: /out";
    // The folder is not empty on purpose: if its counts reached the details, they would show as 3,
    // 2 or 1 instead of passing unseen as zeros.
    const FolderComposition end{3, 300, 2, 200, 1, 100};
    const ReportTexts t = build_report_texts(in, end, 3001.5, "2026-12-17 11:00:00");
    // Cutting at the length of the popup text relies on the full text starting with it, which the
    // tests of the clean run and of the run with failures check.
    const std::string details = t.full_summary.substr(t.popup_summary.size());
    // golden removes the line break that opens the literal, so the empty line before the details
    // is put back by hand. The date repair section still prints its zeros, while the checks of the
    // folders and of the unsupported files say that nothing was checked. The refusal takes the
    // place of "None" in the section on failed files.
    EXPECT_EQ(details, "\n" + golden(R"(
===================================================
Input folders Verification Check
===================================================
Not checked: the run was not started.
---------------------------------------------------

===================================================
ZelvoFolder Verification Check
===================================================
Not checked: the run was not started.

=============================================================
DateFix Repair Stats (Smart Date Metadata Injection Tool)
=============================================================
Total Media Files Processed: ⇥0
Skipped (Metadata Existed): ⇥0
Successfully Fixed (Auto): ⇥⇥0
Successfully Fixed (Manual): ⇥0
Failed Injection/ Skipped: ⇥⇥0
-----------------------------------
Verification check: It must be 0 = 0+0+0+0=0␣
-----------------------------------

=============================================================
0 Files Failed and Copied as Fallback
=============================================================
None


=============================================================
Files Failed Processing and Copying to ZelvoFolder
=============================================================
Another Zelvorant run is using this ZelvoFolder: /out


=============================================================
Files Failed DateFix Repair
=============================================================
None


=============================================================
0 Unsupported Files Copied (0 of which skipped)
=============================================================
None
---
Not checked: the run was not started.)"));
}

// "Successfully Processed" counts the media whose own output is in the output folder: failures,
// fall-back copies, files left out and cancelled files are not among them, and non-media
// failures take nothing off it.
TEST(ReportText, SuccessCountCountsMediaWithTheirOutput) {
    // Returns the line from its label up to the line break. If the label is missing it returns an
    // empty string, so the comparison fails with a clear difference instead of substr throwing on
    // npos.
    const auto header = [](const RunReportInput& in) {
        const std::string t = build_report_texts(in, CLEAN_END, 5000, "d").popup_summary;
        const auto at = t.find("Successfully Processed:  ");
        return at == std::string::npos ? std::string() : t.substr(at, t.find('\n', at) - at);
    };
    RunReportInput in = clean_run();
    // Four failures that are not media leave the line at 10 out of 10, since both of its numbers
    // count media.
    in.s.unsupported_fail_cnt = 4;
    EXPECT_EQ(header(in), "Successfully Processed:  10 out of 10 files");
    in = clean_run();
    // 10 successes as before plus one file for each of the six reasons set below: 10 + 6 = 16. The
    // input count has to grow with them, or the run would have more outcomes than inputs.
    in.input_media_cnt = 16;
    in.s.fail_cnt = 1;
    in.s.fallback_copy_cnt = 1;
    in.s.skip_cnt = 1;
    in.s.meta_skip_cnt = 1;
    // The count of cancelled files alone does not turn the line into "Process Cancelled"; in the
    // cancelled run cancel_requested is set as well. It stays unset here so that the success line
    // is there to read.
    in.s.cancelled_cnt = 1;
    in.s.made_from_other_cnt = 1;
    // A file whose output was made from another one is also a failed file, so fail_cnt becomes 2
    // while made_from_other_cnt stays 1. This keeps the 16 inputs equal to the sum of the
    // outcomes.
    in.s.fail_cnt += in.s.made_from_other_cnt;
    EXPECT_EQ(header(in), "Successfully Processed:  10 out of 16 files");
}

// Folder names are shown with their control characters escaped: a line feed in one never starts
// a line of its own that could pass for one of the report's.
TEST(ReportText, FolderNamesStayOnTheirOwnLine) {
    using Set = std::function<void(RunReportInput&)>;
    // line holds the text expected in the report, where a doubled backslash in the source stands
    // for one printed backslash: a line feed in a name is shown as a backslash and an n.
    struct Case {
        const char* what;
        Set set;
        std::string line;
    } cases[] = {
        {"an input folder",
         [](RunReportInput& in) { in.input_folders = {"/home/u/Phone/DCIM", "/home/u/Received\nZelvoFolder Check"}; },
         "    /home/u/Received\\nZelvoFolder Check"},
        {"the output folder", [](RunReportInput& in) { in.output_folder = "/home/u/Zel\r\nvo"; },
         "ZelvoFolder: /home/u/Zel\\r\\nvo"},
    };
    for (const auto& c : cases) {
        // Built afresh for each case, so a folder name set by one case does not reach the next.
        RunReportInput in = clean_run();
        c.set(in);
        const ReportTexts t = build_report_texts(in, CLEAN_END, 5000, "d");
        // The line break on either side shows that the escaped name fills one whole line, and is
        // not merely found inside a longer one.
        EXPECT_NE(t.popup_summary.find("\n" + c.line + "\n"), std::string::npos) << c.what << "\n" << t.popup_summary;
        // Unescaped, the second input folder would leave a line reading just "ZelvoFolder Check",
        // and the output folder one reading "vo". Both searches go through the full text, so the
        // details are covered as well as the popup.
        EXPECT_EQ(t.full_summary.find("\nZelvoFolder Check\n"), std::string::npos) << c.what;
        EXPECT_EQ(t.full_summary.find("\nvo\n"), std::string::npos) << c.what;
    }
}

// Fixes which title wins when several apply: an internal error comes before a cancel, a cancel
// before errors, errors before skipped files, and "Processing Complete" is left for runs with none
// of these. The same caution goes with each title but the last.
TEST(ReportText, SummaryHeadline) {
    const std::string caution =
        "Some files were not processed. Check the log below before you replace any media on your phone.";
    using Set = std::function<void(RunReportInput&)>;
    struct Case {
        const char* what;
        Set set;
        std::string title;
        // Stands last and has a default, so a case that leaves it out gets an output folder that
        // matches its counts. A value of 1 makes the folder one file short while the counts still
        // claim it.
        int outputs_missing = 0;  // media outputs the output folder lacks at the end
    } cases[] = {
        {"clean", [](RunReportInput&) {}, "Processing Complete"},
        {"cancelled", [](RunReportInput& in) { in.cancel_requested = true; }, "Processing Cancelled"},
        {"cancelled with failures",
         [](RunReportInput& in) {
             // Set together with failures of both kinds to show that the cancel decides the title
             // and the errors do not.
             in.cancel_requested = true;
             in.s.fail_cnt = 2;
             in.s.unsupported_fail_cnt = 1;
         },
         "Processing Cancelled"},
        {"stopped, also cancelled",
         [](RunReportInput& in) {
             // Both flags are set, and the internal error is expected to win over the cancel.
             in.stopped_by_error = true;
             in.cancel_requested = true;
         },
         "Processing Stopped by an Error"},
        {"a media failure", [](RunReportInput& in) { in.s.fail_cnt = 1; }, "Processing Finished with Errors"},
        {"a non-media failure", [](RunReportInput& in) { in.s.unsupported_fail_cnt = 1; },
         "Processing Finished with Errors"},
        {"an entry not read", [](RunReportInput& in) { in.s.unread_cnt = 1; }, "Processing Finished with Errors"},
        {"an output made from another file", [](RunReportInput& in) { in.s.made_from_other_cnt = 1; },
         "Processing Finished with Errors"},
        {"dates and tags lost", [](RunReportInput& in) { in.s.meta_failed_cnt = 1; },
         "Processing Finished with Errors"},
        {"errors and skipped files",
         [](RunReportInput& in) {
             // One failed and one skipped file together: the error title is expected, as the
             // milder one would hide the failure.
             in.s.fail_cnt = 1;
             in.s.meta_skip_cnt = 1;
         },
         "Processing Finished with Errors"},
        // A file copied as it is because it could not be read may be as damaged as its original;
        // a picture of several frames copied as it is counts as a plain copy.
        {"a fall-back copy", [](RunReportInput& in) { in.s.fallback_copy_cnt = 1; }, "Processing Finished with Errors"},
        {"pictures of several frames copied unchanged", [](RunReportInput& in) { in.s.direct_copy_cnt = 3; },
         "Processing Complete"},
        {"inputs counted twice, nothing else wrong",
         [](RunReportInput& in) {
             // 44 outcomes for 22 inputs break the input check. The folder at the end is given 44
             // files as well, so its own check holds and the title can come from the input side
             // alone.
             in.s.direct_copy_cnt = 44;
             in.input_media_cnt = 22;
         },
         "Processing Finished with Errors"},
        {"an output gone from the output folder, counts as they were", [](RunReportInput& in) { in.s.resized_cnt = 2; },
         "Processing Finished with Errors", 1},
        {"an output named gone", [](RunReportInput& in) { in.vanished_outputs = {"/out/notes.txt"}; },
         "Processing Finished with Errors"},
        {"an output another program changed", [](RunReportInput& in) { in.changed_outputs = {"/out/a.jpg"}; },
         "Processing Finished with Errors"},
        {"an entry that appeared during the run", [](RunReportInput& in) { in.s.appeared_cnt = 1; },
         "Processing Finished with Errors"},
        {"\"Skip File\"", [](RunReportInput& in) { in.s.meta_skip_cnt = 1; }, "Processing Finished with Skipped Files"},
        {"duplicate names left out", [](RunReportInput& in) { in.s.skip_cnt = 1; },
         "Processing Finished with Skipped Files"},
        {"unsupported files not copied", [](RunReportInput& in) { in.unsupported_skipped_list = {"/in/a.txt"}; },
         "Processing Finished with Skipped Files"},
        {"a pipe passed over", [](RunReportInput& in) { in.s.skipped_entry_cnt = 1; },
         "Processing Finished with Skipped Files"},
        // Copies without a date the user chose to leave so are in the output all the same.
        {"dates left missing", [](RunReportInput& in) { in.failed_injection_files = {"/out/a.jpg"}; },
         "Processing Complete"},
    };
    for (const auto& c : cases) {
        // Starts from an empty input and not from clean_run, so what a case sets is the one thing
        // that can move the title away from "Processing Complete".
        RunReportInput in;
        c.set(in);
        // The checks hold unless the case says otherwise: every file found is counted, and the
        // output folder holds what the counts say it gained.
        const run::RunStats& s = in.s;
        // Fills in the sum of the outcomes unless the case gave a number itself, as the one
        // counted twice does. Otherwise a case with 3 direct copies would have 0 inputs and fail
        // the input check for a reason it does not test. made_from_other_cnt is left out because
        // such files belong to fail_cnt.
        if (in.input_media_cnt == 0)
            in.input_media_cnt = s.resized_cnt + s.direct_copy_cnt + s.fallback_copy_cnt + s.exist_cnt + s.skip_cnt +
                                 s.meta_skip_cnt + s.fail_cnt + s.cancelled_cnt;
        FolderComposition end;
        // The start values are zero here, so the folder should hold just what this run wrote. For
        // the case of the missing output that is 2 - 1 = 1 file against the 2 the counts promise,
        // which has to give the error title.
        end.media_cnt = s.resized_cnt + s.direct_copy_cnt + s.fallback_copy_cnt - c.outputs_missing;
        SummaryHeadline h = summary_headline(in, end);
        EXPECT_EQ(h.title, c.title) << c.what;
        // The message depends on the title: the advice to replace the files on the phone may
        // appear with "Processing Complete" and with no other title, since following it after an
        // unfinished run could lose pictures.
        EXPECT_EQ(h.message, c.title == "Processing Complete"
                                 ? "You can now replace the media files on your phone with those in the ZelvoFolder"
                                 : caution)
            << c.what;
    }
}

// Both endings occur in real reports: the clean run's text stops without a line break, the one
// with skipped unsupported files ends with one.
TEST(ReportText, RunLogContent) {
    // Two line breaks are put after the report whatever it ends with, so "REPORT" is followed by
    // one empty line before the rule. The captured messages come after the heading unchanged, with
    // no line break added.
    EXPECT_EQ(run_log_content("REPORT", "one\ntwo\n"),
              "REPORT\n\n===================================================\nRUNTIME MESSAGES\n===================================================\none\ntwo\n");
    // A report that ends with a line break gets two empty lines; an empty capture ends at the rule.
    EXPECT_EQ(run_log_content("REPORT\n", ""), "REPORT\n\n\n===================================================\nRUNTIME MESSAGES\n===================================================\n");
}
