/*
 * Carries a run from the configuration log to the finish post, all on the calling thread. The
 * scan's files are sized, grouped by input folder into jobs and worked through by the pool stage,
 * while one RunOutcome gathers the results along the way. The set of paths the scan met is used
 * again at the end, to tell which entries are new. An exception in any of these steps skips the
 * rest of them but still reaches the hand-over.
 */
#include "run/run_processing.h"

#include <memory>
#include <stdexcept>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/log.h"
#include "media/engine/left_out_files.h"
#include "media/engine/output_file.h"
#include "media/engine/source_records.h"
#include "run/end_check.h"
#include "run/pool_stage.h"
#include "run/zelvo_folder_hold.h"

namespace zelvo::run {

void run_processing(const RunInputs& in, RunState& state, RunHost& host) {
    RunOutcome out;
    const double started = wall_clock_now();
    // Tells the code after the catch blocks whether out.cancelled is settled. Once the pool has
    // ended, the flag's value from that moment is kept, even if a cancel comes during the last
    // look.
    bool pool_ended = false;
    try {
        auto& logger = log::logger();
        logger.info("--- Configuration & Tools Check ---");
        logger.info("App Version: " + std::string(APP_VERSION));
        logger.info((entry_exists(in.exiftool_path) ? "ExifTool: Found at " : "ExifTool: NOT FOUND at ") +
                    in.exiftool_path);
        const std::string active_ffmpeg = in.settings ? in.settings->ffmpeg_path : "unknown";
        logger.info("Active FFmpeg Path: " + active_ffmpeg);
        logger.info(entry_exists(active_ffmpeg) ? "FFmpeg Status: Ready"
                                                : "FFmpeg Status: Not Found (Will try system PATH)");
        logger.info("--- Scanning folders... ---");
        // The settings are dereferenced further down, so a run without them ends here, as an
        // internal error, before the scan.
        if (!in.settings) throw std::runtime_error("the run has no settings");

        // `held` lives until the try block ends, so it spans the scan, the pool and the last look.
        // If this call throws, none of them starts.
        const HeldZelvoFolder held = hold_zelvo_folder(in.output_folder, out.zelvo_refusal);

        ScanLists lists = scan_inputs(in, state, host, out);

        host.post_status("Analyzing ZelvoFolder content... (This may take a moment)");
        // Taken before the pool starts, so the figures leave out what this run's jobs will write.
        out.zelvo_stats_start = scan_folder_composition(in.output_folder);

        host.post_status("Calculating total input size...");
        std::int64_t media_size = 0, unsupported_size = 0;
        for (std::size_t i = 0; i < lists.valid_data.size(); ++i) {
            // Posts at 0, 100, 200 and so on, so 250 files make three posts and not 250.
            if (i % 100 == 0)
                host.post_status("Calculating size: " + std::to_string(i) + "/" +
                                 std::to_string(lists.valid_data.size()));
            // A file whose size cannot be had adds 0 bytes but keeps its place among the jobs.
            media_size += file_size_of(join_path(lists.valid_data[i].root, lists.valid_data[i].filename)).value_or(0);
        }
        for (const auto& f : lists.unsupported_data) unsupported_size += file_size_of(join_path(f.root, f.filename)).value_or(0);
        for (const auto& f : lists.skipped_unsupported_data) {
            out.unsupported_skipped_list.push_back(join_path(f.root, f.filename));
            unsupported_size += file_size_of(join_path(f.root, f.filename)).value_or(0);
        }
        out.s.input_files_size = media_size + unsupported_size;
        // Files left out are missing here but are part of the input counts and sizes: 10 media
        // files, 3 others to copy and 2 left out give a total_in of 13 and an input_unsupp_cnt of
        // 5.
        out.total_in = static_cast<std::int64_t>(lists.valid_data.size() + lists.unsupported_data.size());
        out.input_media_cnt = static_cast<std::int64_t>(lists.valid_data.size());
        out.input_media_sz = media_size;
        out.input_unsupp_cnt =
            static_cast<std::int64_t>(lists.unsupported_data.size() + lists.skipped_unsupported_data.size());
        out.input_unsupp_sz = unsupported_size;

        // Set before the timer post, because busy_seconds subtracts this value: while it is still
        // 0, the result would be the seconds since the epoch.
        state.process_start_wall_clock = wall_clock_now();
        state.processing_active = true;
        host.post_timer_start();

        FolderJobs fb_folder;
        // Gives each input folder an entry, even one without files. The map orders folders by
        // their path, not by the user's choice, and within a folder the media jobs come before the
        // others.
        for (const auto& f : in.input_folders) fb_folder[f];
        for (const auto& f : lists.valid_data) fb_folder[f.top_folder].push_back({true, f});
        for (const auto& f : lists.unsupported_data) fb_folder[f.top_folder].push_back({false, f});

        // The progress total is what the pool will work through: files left out never reach it,
        // so the bar can reach its end.
        std::int64_t progress_total = 0;
        for (const auto& f : lists.valid_data) {
            const std::string p = join_path(f.root, f.filename);
            if (!left_out_by_choice(*in.settings, p)) progress_total += file_size_of(p).value_or(0);
        }
        for (const auto& f : lists.unsupported_data) progress_total += file_size_of(join_path(f.root, f.filename)).value_or(0);

        PoolStage pool(in, state, host, out, held.records);
        pool.run(fb_folder, progress_total);
        out.cancelled = state.cancel_requested.load();
        pool_ended = true;

        // What the report will say holds only for inputs that still are as the run found them.
        host.post_status("Checking the input folders once more...");
        pool.look_again();
        // After a cancel the scan may not have met everything there was.
        if (!out.cancelled) {
            // `met` also holds folders, skipped entries and unreadable ones, so these are not
            // reported as newcomers.
            for (const auto& path : entries_appeared(in.input_folders, lists.met)) {
                logger.error("Not processed: " + path + " appeared during the run");
                ++out.s.appeared_cnt;
                out.appeared_list.push_back(path);
            }
        }
    } catch (const ZelvoFolderRefused&) {
        // Said in the log already; the report says it too.
    } catch (const std::exception& e) {
        // What `out` had gathered before the throw stays in it and is handed over too.
        log::logger().error(std::string("Thread Error: ") + e.what());
        out.stopped_by_error = true;
    } catch (...) {
        log::logger().error("Thread Error: unknown error");
        out.stopped_by_error = true;
    }
    // A run that stopped before its clock started still reports when it began.
    if (state.process_start_wall_clock.load() == 0) state.process_start_wall_clock = started;
    // A cancel that comes once every file has its outcome cancels nothing.
    if (!pool_ended) out.cancelled = out.cancelled || state.cancel_requested.load();
    // Stands after the try block, so a normal end and a caught exception both come through here.
    // `out` is moved from and must not be read afterwards.
    host.post_finish(std::move(out));
}

}  // namespace zelvo::run
