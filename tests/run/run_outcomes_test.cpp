// Whole runs over real trees, each with one reason not to delete the phone's originals: the
// summary's first lines must name it, "Successfully Processed" and the checks must tell the truth,
// every file found must end in exactly one outcome line, the counters must match the output
// folder on disk, and the inputs must stay as they were.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/helpers.h"
#include "media/engine/folder_composition.h"
#include "media/engine/media_task.h"
#include "media/engine/source_records.h"
#include "media/engine/zelvo_folder.h"
#include "media/metadata/heif_metadata.h"
#include "media/metadata/source_mark.h"
#include "platform/file_times.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "run/run_host_fixture.h"
#include "run/run_scene.h"
#include "support/disk_event_log.h"
#include "support/engine_fixtures.h"
#include "support/heif_layouts.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/tagged_pictures.h"
#include "support/temp_dir.h"
#include "ui/report/final_report.h"
#include "ui/report/report_text.h"
#include "ui/selection/input_scan.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {

// The capture date that photos get unless a case says otherwise, in Exif's form with colons in the
// date part. A photo carrying it raises no missing-date question, so its log line ends at the
// file's name and can be compared whole.
const std::string DATE = "2021:03:15 10:00:00";
// The loop at the end expects one of these two messages in every headline: ALL_WELL when the
// case's title is exactly "Processing Complete", CAUTION for any other title. A case therefore
// states its title and gets the matching advice checked without naming it.
const std::string CAUTION =
    "Some files were not processed. Check the log below before you replace any media on your phone.";
const std::string ALL_WELL = "You can now replace the media files on your phone with those in the ZelvoFolder";

// The folders on the way are made first, so a case can name a path several levels deep in one
// call. An empty `date` leaves the photo undated, which makes the run ask its missing-date
// question; the cases with beach.jpg and IMG_20190714_101500.jpg rest on that.
void photo(const fs::path& path, const std::string& date = DATE) {
    fs::create_directories(path.parent_path());
    make_jpeg(path, date);
}

// Both times passed on are the same whole second, with no fraction, so a test gets a time it knows
// exactly. A failed ASSERT leaves just this function; the caller goes on, and the loop notices it
// through HasFatalFailure once the case is set up.
void set_mtime(const fs::path& path, std::chrono::seconds since_epoch) {
    const auto t = platform::FileTime::from_parts(since_epoch.count(), 0);
    ASSERT_TRUE(platform::set_file_times(path.string(), t, t));
}

// Builds the report's status line for media files: successfully(1, 2) gives a check mark in UTF-8,
// then "Successfully Processed:", two spaces and "1 out of 2 files". The loop compares it as a
// whole line, so the spacing counts too. Unsupported files are in neither number.
std::string successfully(int done, int of) {
    return "[\xE2\x9C\x93] Successfully Processed:  " + std::to_string(done) + " out of " + std::to_string(of) +
           " files";
}

// Where a case's run stands: its folders, its run and what it logged.
struct Scene {
    // Declared first because `in` and `out` are built from it, and members are initialised in the
    // order of their declaration. They are destroyed in reverse, so the run, the log and the small
    // file system mounted below it are gone before the folder itself.
    TempDir dir;
    // The last part of the input folder's name becomes a folder in the output, which is why the
    // expectations speak of "Camera/a.jpg". A case that changes `in` must set `folders` as well:
    // that list took its value when the scene was built and does not follow.
    fs::path in = dir / "Camera";
    fs::path out = dir / "Zelvo";
    WindowlessRun r;
    // Empty until the loop fills it after the case's set-up. What earlier runs log during the
    // set-up therefore cannot satisfy, or break, the lines that the case expects of its own run.
    std::optional<LogCapture> log;  // from the case's own run on
    std::vector<std::string> folders{in.string()};
    std::string action = "copy";
    bool no_settings = false;
    int workers = 2;
    // Taken right before the run starts. The case whose run body fails uses it as the lower bound
    // for the start time the run recorded.
    double started = 0;
    std::string ffmpeg_path;  // the FFmpeg setting; empty for the one on the search path
    std::function<void(RunSettings&)> tune;  // settings other than the fixture's
    std::shared_ptr<SmallFileSystem> small;  // where the output folder fills up
    // A text here makes the loop print the reason and pass on to the next case, instead of failing
    // on a machine that cannot offer what the case needs. Empty means that the case can run.
    std::string cannot;                      // why the case cannot be set up on this machine
    std::vector<std::string> earlier_log;    // what the runs before the case's own logged
    // A pointer to void still destroys the object as the type it was made with, so any kind of
    // watcher can be kept here without the scene knowing it. It is released with the scene, after
    // the case's checks.
    std::shared_ptr<void> keep;              // what the case keeps alive through its run

    // The steps are in order of precedence: the fixture's settings, then the workers, the FFmpeg
    // path, the case's `tune`, and last `no_settings`, which throws all settings away. Each change
    // is made to a fresh copy that then replaces the shared settings. Since `tune` comes after the
    // path, it may set that too, as the case with the sleeping encoder does.
    run::RunInputs inputs() const {
        auto i = WindowlessRun::inputs(folders, out.string(), action);
        i.workers = workers;
        if (!ffmpeg_path.empty()) {
            auto settings = std::make_shared<RunSettings>(*i.settings);
            settings->ffmpeg_path = ffmpeg_path;
            i.settings = std::move(settings);
        }
        if (tune) {
            auto s = std::make_shared<RunSettings>(*i.settings);
            tune(*s);
            i.settings = std::move(s);
        }
        if (no_settings) i.settings = nullptr;
        return i;
    }
    // Needs a finished run: the outcome is an optional that post_finish fills, and reading it
    // earlier would be undefined. The loop asserts one finish before it calls this. The output and
    // input folders come from the scene, not from the outcome.
    ui::RunReportInput report_input() const {
        ui::RunReportInput ri = ui::report_input_from(*r.host.outcome);
        ri.process_start_wall_clock = r.state.process_start_wall_clock.load();
        ri.output_folder = out.string();
        ri.input_folders = folders;
        ri.failed_injection_files = r.failed.snapshot();
        return ri;
    }
    // The output folder is scanned at each call, so the text compares the run's counts with what
    // the disk holds now, not at the run's end. The end time is fixed at one second after the
    // start, which makes the total time begin "0h 0m" however long the run took.
    std::string report() const {
        return ui::build_report_texts(report_input(), scan_folder_composition(out.string()),
                                      r.state.process_start_wall_clock.load() + 1, "2026-01-01 00:00:00")
            .full_summary;
    }
};

// A file still being copied in: `path` holds the first part of `whole` when the run starts, and
// the rest arrives while its job runs, at the first call of the tool `tool` ("ffmpeg" or
// "ffprobe"; the other is the real one). The tools stand beside each other as the run's FFmpeg.
void arrives_during_job(Scene& sc, const fs::path& path, const std::string& whole, std::size_t first_part,
                        const std::string& tool) {
    // The split is by byte: with half of a clip as `first_part`, the input starts with the first
    // half and the second waits in "rest". Joined again by the wrapper's `cat`, they are `whole`
    // byte for byte.
    write_file(path, whole.substr(0, first_part));
    write_file(sc.dir / "rest", whole.substr(first_part));
    const fs::path tools = sc.dir / "tools";
    for (const std::string name : {"ffmpeg", "ffprobe"}) {
        const std::string real = platform::find_executable(name).value_or(name);
        // "$@" hands the arguments on unchanged, and the exit code is stored at once because the
        // commands added below would overwrite `$?`. The rest is appended after the real tool has
        // ended, so that the tool has read the first part and the file changes while its job is
        // still under way.
        std::string body = "'" + real + "' \"$@\"\nrc=$?\n";
        if (name == tool)
            body += "if [ ! -e '" + (sc.dir / "arrived").string() + "' ]; then cat '" + (sc.dir / "rest").string() +
                    "' >> '" + path.string() + "'; touch '" + (sc.dir / "arrived").string() + "'; fi\n";
        // Ending with the stored code makes the wrapper look like the tool it stands in for: the
        // run sees the real success or failure, whatever the `cat` and `touch` returned. The
        // "arrived" marker keeps later calls from appending the rest again.
        write_script(tools / name, body + "exit $rc");
    }
    sc.ffmpeg_path = (tools / "ffmpeg").string();
}

// The first `percent` of `whole`'s bytes at `path`, as an interrupted copy from the phone leaves it.
void cut(const fs::path& whole, const fs::path& path, int percent) {
    // All bytes are in memory before anything is written, so `whole` and `path` may be the same
    // file and a file can be cut in place. The division rounds down: 3000 bytes at 60 percent
    // leave 1800, and 1001 bytes leave 600.
    const std::string bytes = read_file(whole);
    write_file(path, bytes.substr(0, bytes.size() * static_cast<std::size_t>(percent) / 100));
}

// Runs `then` once, on the run's thread, after the scan and before any job starts.
void after_the_scan(Scene& sc, std::function<void()> then) {
    // This takes the host's on_status slot, so a case cannot use that slot for something else as
    // well. The host calls it on the run's own thread, which waits until `then` returns; the
    // change to the inputs is complete before the run goes on. `done` lives in the closure and
    // limits it to the first matching status.
    sc.r.host.on_status = [then = std::move(then), done = false](const std::string& text) mutable {
        if (!done && text.rfind("Analyzing ZelvoFolder content", 0) == 0) {
            done = true;
            then();
        }
    };
}

// A run into the same output folder before the case's own, as an earlier day's run would be.
void earlier_run(const std::vector<std::string>& folders, const fs::path& out) {
    // Uses the fixture's plain settings and its "ignore" answer, not the case's `tune`. Where the
    // earlier run has to share the case's settings, or its log is wanted, earlier_runs is the one
    // to call.
    WindowlessRun first;
    first.run(WindowlessRun::inputs(folders, out.string()));
    ASSERT_EQ(first.host.finishes, 1);
}

// A run refused its ZelvoFolder took no count: its report shows none, and no check on them.
void expect_not_started(Scene& sc) {
    // Checked by its beginning because the reason that follows differs: one case makes the record
    // file read-only, the other has the folder held by another claim.
    EXPECT_TRUE(any_starts(sc.log->messages(), "The run was not started: ")) << ::testing::PrintToString(sc.log->messages());
    const std::string report = sc.report();
    for (const char* untaken : {"File count before this run", "File count after this run", "Input Folders, total number",
                                "Verification Check: It must be", "ZelvoFolder, total number"})
        EXPECT_EQ(report.find(untaken), std::string::npos) << untaken << "\n" << report;
    // Each check it did not take says so: the inputs, the ZelvoFolder, its other files.
    std::size_t said = 0;
    // The text looked for starts with a line break but does not end with one, so lines that follow
    // each other directly are all counted. Searching on from one place further cannot find the
    // same line twice.
    for (auto at = report.find("\nNot checked: the run was not started."); at != std::string::npos;
         at = report.find("\nNot checked: the run was not started.", at + 1))
        ++said;
    EXPECT_EQ(said, 3u) << report;
    // What it says of the work it did is true: none.
    EXPECT_NE(report.find("\nVerification check: It must be 0 = 0+0+0+0=0 \n"), std::string::npos) << report;
}

// Runs into the same output folder before the case's own, as on earlier days, with the case's
// settings, each date question answered `answer`; what they log goes to sc.earlier_log.
void earlier_runs(Scene& sc, int runs, const std::string& answer = "ignore") {
    // Each pass has a fresh WindowlessRun, so no remembered answer, failed path or cancel flag
    // carries over from one day to the next; what connects the runs is the output folder. The
    // inputs are built anew as well, so `tune` must be set before this is called.
    for (int i = 0; i < runs; ++i) {
        LogCapture log;
        WindowlessRun earlier;
        earlier.host.on_question = [answer](const std::string&, std::shared_ptr<run::AnswerHolder> h) { h->set(answer); };
        earlier.run(sc.inputs());
        ASSERT_EQ(earlier.host.finishes, 1);
        // Collected before the pass ends and its capture goes. The loop starts the case's own
        // capture later, which keeps the two logs apart: `earlier_log` for the days before, `log`
        // for the run under test.
        for (auto& m : log.messages()) sc.earlier_log.push_back(std::move(m));
    }
}

// The cases fill this by position, so the order of the fields matters and a new field belongs at
// the end with a default. To reach a late field, the ones before it are written out: `{}, false,
// true` after `extra` means nothing changed, the output check off, the run refused.
struct Case {
    const char* what;
    // Permission bits do not stop root, so such a case runs through without_file_rights, and is
    // passed over with a printed note when the rights cannot be made to count.
    bool without_rights;  // run as a user to whom permission bits apply
    std::function<void(Scene&)> make;
    std::string title;
    std::string header;  // the report's status line
    bool input_check_ok;
    // Each is compared with complete log lines after expand has put the paths in. A suffix such as
    // " + Date Missing (Ignored)" therefore has to be written out when the run adds one.
    std::vector<std::string> lines;   // log lines that must be there; "{in}", "{out}", "{dir}" stand for the folders
    // Matched as they stand, without expand, so the placeholders of `lines` have no meaning here.
    // One line that begins like this anywhere in the run's log fails the case.
    std::vector<std::string> absent;  // beginnings of lines that must not be there
    std::function<void(Scene&)> extra = {};
    // Paths relative to `in`, removed from both snapshots before they are compared. A file that
    // appears, changes or goes during the run has to be listed here, or the check that inputs stay
    // as they were fails. A non-empty list also turns off the comparison with the input page's
    // scan.
    std::vector<std::string> changed = {};  // input files the case itself changes while the run runs
    bool zelvo_check_ok = true;             // the output folder holds what the counts say
    // Overrides both check flags: the report must then say "Not Checked" for the inputs and
    // "Cannot Be Used" for the output folder. The search for one outcome line per file is left
    // out, since no file gets one.
    bool refused = false;                   // the run is refused its ZelvoFolder and not started
    // Each line listed is excused from adding up, but it must also be present in the report. An
    // entry that no longer applies thus fails the case instead of lingering.
    std::vector<std::string> sums_off = {};  // "It must be" lines that rightly do not add up
};

// "{in}/Locked" becomes the path of the Camera folder followed by "/Locked". The search goes on
// behind the inserted path, so a path that happened to contain its own key could not keep the loop
// going for ever.
std::string expand(std::string text, const Scene& sc) {
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"{in}", sc.in.string()}, {"{out}", sc.out.string()}, {"{dir}", sc.dir.path().string()}}) {
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

// The outcome lines of a run's log: one per file, or one per entry that could not be read.
bool is_outcome_line(const std::string& line) {
    // "Copied " covers images, videos, fallbacks and unsupported files alike. "Error processing ",
    // "Making again: " and "Output changed" are absent on purpose: a file with one of those has an
    // outcome line besides, as a cut JPEG logs "Error processing" and then "Copied as Fallback",
    // and it would be counted twice.
    for (const char* p : {"Copied ", "Resized/converted ", "Failed processing ", "Skipped (", "Cancelled: ",
                          "Not processed: ", "Error reading "})
        if (line.rfind(p, 0) == 0) return true;
    return false;
}

// A second phone's files under the first phone's names: each input of `first` rewritten with other
// content (a photo of another size, a longer clip, other text) and given back its time.
void other_content_same_times(const fs::path& first) {
    // The time is read before the file is removed and put back after the new one is written, since
    // writing sets a new time. Name and time then agree with the first phone's file, and the
    // content alone can tell the two apart.
    const auto keep = [](const fs::path& p, const std::function<void()>& remake) {
        const auto t = fs::last_write_time(p);
        fs::remove(p);
        remake();
        fs::last_write_time(p, t);
    };
    keep(first / "IMG_20210315_093001.jpg", [&] { make_jpeg(first / "IMG_20210315_093001.jpg", DATE, 80, 60); });
    keep(first / "IMG_20210315_093002.png", [&] { make_image(first / "IMG_20210315_093002.png", {}, 80, 60); });
    keep(first / "VID_20210315_093003.mp4",
         [&] { make_video(first / "VID_20210315_093003.mp4", {.seconds = 1, .creation_time = "2021-03-15T09:30:03Z"}); });
    keep(first / "notes.txt", [&] { write_file(first / "notes.txt", "the second phone's notes"); });
}

// One file for each way through the run: a dated JPEG that is copied, a PNG that becomes a .jpg, a
// clip, and a text that is not media. The names must match those in other_content_same_times,
// which rewrites these four.
void first_phone(const fs::path& in) {
    photo(in / "IMG_20210315_093001.jpg");
    make_image(in / "IMG_20210315_093002.png");
    make_video(in / "VID_20210315_093003.mp4", {.creation_time = "2021-03-15T09:30:03Z"});
    write_file(in / "notes.txt", "notes");
}

// Starts a thread that waits (a minute at most) for `path` to appear, then does `then`.
void when_there(const fs::path& path, std::function<void()> then) {
    // The caller gets control back at once, which it needs: on_highlight runs on the run's thread
    // before the jobs reach the pool, and waiting there would keep the awaited job from starting.
    // 600 waits of 100 ms make the minute, after which `then` runs even if nothing appeared. What
    // `then` refers to must outlive the thread.
    std::thread([path, then = std::move(then)] {
        for (int i = 0; i < 600 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        then();
    }).detach();
}

// An output folder on a small file system that has room for `name`'s output once but not for the
// copy ExifTool writes when it carries the tags over; the space comes back when the question
// about the copy's date is asked, which is answered "inject".
void full_at_the_tag_step(Scene& sc, const std::string& name) {
    // The job is done once by itself into a scratch folder, outside the small file system, to
    // learn how large its output gets. The room to leave is computed from that size, so it stays
    // right when the encoder or the picture changes.
    TempDir scratch;
    FileJob job{sc.in.string(), sc.in.string(), name, *sc.inputs().settings, scratch.path().string(), {}};
    const MediaResult measured = process_file_task(job);
    ASSERT_GT(measured.nsz, 0);
    sc.small = std::make_shared<SmallFileSystem>(sc.dir / "small", 8 << 20);
    if (!sc.small->mounted()) {
        // A machine that does not allow the mount is no failure of the run. The text goes to the
        // loop, and the early return leaves `out` where it was.
        sc.cannot = "a small file system cannot be mounted here: " + sc.small->error();
        return;
    }
    sc.out = sc.dir / "small" / "Zelvo";
    fs::create_directories(sc.out);
    // Half as much again as one output: an output of 200,000 bytes finds 300,000 free, fits once,
    // and leaves 100,000, too little for a second copy of the same size. The folder for the output
    // is made before the disk is filled.
    sc.small->fill_leaving(measured.nsz * 3 / 2);
    // The space is given back on the run's thread, before the answer is set, so the date write
    // that "inject" asks for has room. A file that keeps its own date raises no question, and for
    // it the disk stays full to the end of the run.
    sc.r.host.on_question = [&sc](const std::string&, std::shared_ptr<run::AnswerHolder> h) {
        for (auto& e : fs::directory_iterator(sc.dir / "small"))
            if (e.path().filename().string().rfind("filler", 0) == 0) fs::remove(e.path());
        h->set("inject");
    };
}


// A run before the case's own whose tag copy of `name` fails for want of space (see
// full_at_the_tag_step); the space comes back for the case's run.
void tags_lost_in_an_earlier_run(Scene& sc, const std::string& name) {
    full_at_the_tag_step(sc, name);
    // An ASSERT that fails in the helper returns from the helper alone, so both ways of giving up
    // are looked at here. Without this the first run would start with no full disk and prove
    // nothing.
    if (!sc.cannot.empty() || ::testing::Test::HasFatalFailure()) return;
    WindowlessRun first;
    first.host.on_question = sc.r.host.on_question;
    first.run(sc.inputs());
    ASSERT_EQ(first.host.finishes, 1);
    // Makes sure that the earlier run really lost the tags. Otherwise the case's own run would
    // have nothing to make again, and its failure would point at the wrong place.
    ASSERT_EQ(first.host.outcome->s.meta_failed_cnt, 1);
    // The question handler may not have run: a clip that carries its own date is not asked about.
    // Removing the filler here gives the case's run its room either way.
    for (auto& e : fs::directory_iterator(sc.dir / "small"))
        if (e.path().filename().string().rfind("filler", 0) == 0) fs::remove(e.path());
}

// The tags a phone gives its photos and clips, and that their outputs must carry: the maker, the
// model, the place and the time of the recording (which the file's name contradicts).
const std::vector<std::string> PHONE_TAGS = {"Make", "Model", "GPSPosition", "CreateDate"};

void expect_phone_tags(const fs::path& input, const fs::path& output) {
    for (const auto& tag : PHONE_TAGS) {
        const std::string want = exiftool_read(input, tag);
        // Without this, a tag missing from both files would compare equal as two empty texts, and
        // a fixture that failed to write its tags would pass.
        EXPECT_FALSE(want.empty()) << tag;
        if (tag != "GPSPosition") {
            EXPECT_EQ(exiftool_read(output, tag), want) << tag;
            continue;
        }
        // The place as numbers: a clip's copy of it may round the last digit of the seconds.
        std::istringstream in(exiftool_read(input, tag + "#")), out(exiftool_read(output, tag + "#"));
        // The output's numbers start at a value no place on earth has. If its tag cannot be read,
        // the empty text leaves them so and the comparison fails, instead of meeting zeros on both
        // sides.
        double in_lat = 0, in_lon = 0, out_lat = 1e9, out_lon = 1e9;
        in >> in_lat >> in_lon;
        out >> out_lat >> out_lon;
        // A ten-thousandth of a degree of latitude is about 11 metres: wide enough for a rounded
        // last digit of the seconds, narrow enough to catch a wrong place.
        EXPECT_NEAR(out_lat, in_lat, 1e-4) << tag;
        EXPECT_NEAR(out_lon, in_lon, 1e-4) << tag;
    }
}

// A page of an uncompressed scan and another page of the same size that differs from it only
// between the three 64 KiB windows its identity samples (its start, middle and end).
void two_pages(const fs::path& first, const fs::path& second) {
    fs::create_directories(first.parent_path());
    const std::string magick = platform::find_executable("magick").value_or("convert");
    // Uncompressed, so that a byte of the file is a part of a pixel and can be changed without
    // touching any length. At three bytes a pixel, 400 by 300 make 360,000 bytes, more than the
    // 196,608 of three windows. The rectangle ends at row 30, about 37,200 bytes in, and so lies
    // within the first window.
    const auto r = platform::run_process(magick, {"-size", "400x300", "xc:white", "-fill", "black", "-draw",
                                                 "rectangle 40,10 360,30", "-type", "TrueColor", "-compress", "none", "-strip",
                                                 "TIFF:" + first.string()});
    ASSERT_TRUE(r.ok()) << r.error << r.err;
    std::string bytes = read_file(first);
    ASSERT_GT(bytes.size(), 3u * 64 * 1024);
    // A line of text in the rows between the first and the middle window.
    const size_t from = 64 * 1024 + 4096, to = bytes.size() / 2 - 32 * 1024 - 4096;
    // For a file of 360,000 bytes the changes run from 69,632 to below 143,136. The first window
    // ends at 65,536 and the middle one begins at 147,232, so 4096 bytes stay untouched on each
    // side. A step of seven spreads the zeros over all three colour channels.
    for (size_t at = from; at < to; at += 7) bytes[at] = '\0';
    write_file(second, bytes);
    // The two checks belong together: equal identities show that the samples miss the change,
    // different bytes show that there is one. If either failed, the case built on these pages
    // would test an easier thing than it says.
    ASSERT_EQ(source_identity(first.string()), source_identity(second.string()));
    ASSERT_NE(read_file(first), read_file(second));
}


// ---- Outputs of every form, told apart by what they hold; copies that keep every byte.

// The last top-level box of an ISO media file made to run to the end of the file (size 0), as a
// recorder that never learnt the box's size leaves it: nothing can be added after such a box.
void last_box_to_end(const fs::path& path) {
    std::string bytes = read_file(path);
    // Box sizes are four bytes, highest first. The cast to unsigned char matters where char is
    // signed: a byte from 0x80 up would turn negative and set all the higher bits of the sum.
    const auto size_at = [&](size_t at) {
        size_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
        return v;
    };
    size_t last = 0;
    // Steps from box to box and remembers where the latest began. With boxes of 32 and 100 bytes,
    // `last` is 0, then 32, and the walk ends at 132. The bounds are tested before the size is
    // read, and a size below 8, which cannot be a plain box, stops the walk rather than letting it
    // stand still.
    for (size_t at = 0; at + 8 <= bytes.size() && size_at(at) >= 8; at += size_at(at)) last = at;
    bytes.replace(last, 4, std::string(4, '\0'));
    write_file(path, bytes);
}

// An undated photo and its copy in the ZelvoFolder, as a run killed before the photo's missing
// date was settled leaves them; the copy's path.
fs::path left_undated_copy(Scene& sc) {
    photo(sc.in / "IMG_20190714_101500.jpg", "");
    const fs::path left = sc.out / "Camera" / "IMG_20190714_101500.jpg";
    fs::create_directories(left.parent_path());
    fs::copy_file(sc.in / "IMG_20190714_101500.jpg", left);
    // A copy made by the run has its input's modification time, while copy_file leaves the time of
    // copying. Setting it makes this copy look like the run's own. The name holds 14 July 2019,
    // the date that the answer "inject" is expected to write.
    fs::last_write_time(left, fs::last_write_time(sc.in / "IMG_20190714_101500.jpg"));
    return left;
}

// One file of each form an output takes, each dated in its name. The second phone's files
// (`phone` 1) are other pictures, clips and text under the same names.
void every_output_form(const fs::path& in, int phone) {
    // Phone 0 gives 64 by 48 and phone 1 gives 80 by 60; the frame counts below grow by one for
    // the second phone too. Every pair with the same name therefore differs in content and not
    // just in metadata.
    const int w = 64 + 16 * phone, h = 48 + 12 * phone;
    make_jpeg(in / "IMG_20210315_093001.jpg", DATE, w, h);  // needs no work: copied
    make_frames(in / "IMG_20210315_093002.webp", 6 + phone);  // several frames or pages: copied
    make_frames(in / "IMG_20210315_093003.png", 5 + phone);
    make_frames(in / "IMG_20210315_093004.tif", 3 + phone);
    make_frames(in / "IMG_20210315_093005.heic", 4 + phone);
    make_image(in / "IMG_20210315_093006.png", {}, w, h);  // converted to JPEG
    make_image(in / "IMG_20210315_093007.webp", {}, w, h);
    make_image(in / "IMG_20210315_093008.tif", {}, w, h);
    // Copied, its tags carried over by ExifTool.
    make_video(in / "VID_20210315_093009.mp4",
               {.width = w, .height = h, .creation_time = "2021-03-15T09:30:09Z", .extra_args = {"-movflags", "+faststart"}});
    // With faststart the clip's index stands before its media data, so the box opened to the end
    // is the media data. Whatever was appended to this file would be read as part of that box,
    // which makes it a hard case for carrying tags over.
    last_box_to_end(in / "VID_20210315_093009.mp4");
    make_video(in / "VID_20210315_093010.webm", {.width = w, .height = h});  // copied, tags carried over
    make_video(in / "VID_20210315_093011.avi", {.width = w, .height = h});   // copied as it is
    make_jpeg(in / "IMG_20210315_093012.jpg", "", w, h);  // its copy is given the date of its name
    // Cut short: copied as they are, the picture under its own type.
    make_jpeg(in / "IMG_20210315_093013.jpg", DATE, 320 + w, 240);
    make_video(in / "VID_20210315_093014.mp4", {.width = 160 + w, .height = 120, .seconds = 1});
    make_image(in / "IMG_20210315_093015.png", {}, 320 + w, 240);
    // Cut in place, each to 60 percent of its own bytes. These three are the fallback copies that
    // first_run_of_every_form counts.
    for (const char* name : {"IMG_20210315_093013.jpg", "VID_20210315_093014.mp4", "IMG_20210315_093015.png"})
        cut(in / name, in / name, 60);
    write_file(in / "notes.txt", phone ? "the second phone's notes" : "notes");
}

// Where each of them goes in the ZelvoFolder, by input name.
const std::map<std::string, std::string> EVERY_OUTPUT_FORM = {
    {"IMG_20210315_093001.jpg", "IMG_20210315_093001.jpg"},   {"IMG_20210315_093002.webp", "IMG_20210315_093002.webp"},
    {"IMG_20210315_093003.png", "IMG_20210315_093003.png"},   {"IMG_20210315_093004.tif", "IMG_20210315_093004.tif"},
    {"IMG_20210315_093005.heic", "IMG_20210315_093005.heic"}, {"IMG_20210315_093006.png", "IMG_20210315_093006.jpg"},
    {"IMG_20210315_093007.webp", "IMG_20210315_093007.jpg"},  {"IMG_20210315_093008.tif", "IMG_20210315_093008.jpg"},
    {"VID_20210315_093009.mp4", "VID_20210315_093009.mp4"},   {"VID_20210315_093010.webm", "VID_20210315_093010.webm"},
    {"VID_20210315_093011.avi", "VID_20210315_093011.avi"},   {"IMG_20210315_093012.jpg", "IMG_20210315_093012.jpg"},
    {"IMG_20210315_093013.jpg", "IMG_20210315_093013.jpg"},   {"VID_20210315_093014.mp4", "VID_20210315_093014.mp4"},
    {"IMG_20210315_093015.png", "IMG_20210315_093015.png"},   {"notes.txt", "notes.txt"}};

// The first phone's run of them, with videos kept in their own containers and every missing date
// written from the file's name.
void first_run_of_every_form(Scene& sc) {
    // The setting stays in the scene, so the case's own run uses it as well. With the fixture's
    // "Mixed (+mp4)" in one of the two, the names listed in EVERY_OUTPUT_FORM would no longer hold
    // for both.
    sc.tune = [](RunSettings& s) { s.vid_f = "as original"; };
    every_output_form(sc.in, 0);
    WindowlessRun first;
    // The default answer would leave the undated JPEG as it came. "inject" makes its copy differ
    // from its input, and the last check below confirms that the date arrived.
    first.host.on_question = [](const std::string&, std::shared_ptr<run::AnswerHolder> h) { h->set("inject"); };
    first.run(sc.inputs());
    ASSERT_EQ(first.host.finishes, 1);
    std::vector<std::string> outputs;
    for (const auto& [input, output] : EVERY_OUTPUT_FORM) outputs.push_back("Camera/" + output);
    // The map is in the order of the input names, while files_under sorts by output path. The
    // extensions differ between the two, so the list is sorted to be comparable.
    std::sort(outputs.begin(), outputs.end());
    ASSERT_EQ(files_under(sc.out), outputs);
    ASSERT_EQ(first.host.outcome->s.fallback_copy_cnt, 3);
    ASSERT_EQ(exiftool_read(sc.out / "Camera" / "IMG_20210315_093012.jpg", "DateTimeOriginal").substr(0, 10), "2021:03:15");
}

// Gives the same line for each of the 15 media files, with its input or its output name between
// `head` and `tail`. The text file is left out because the run words its lines differently;
// callers add that line themselves.
std::vector<std::string> every_form_line(const std::string& head, const std::string& tail, bool by_output) {
    std::vector<std::string> lines;
    for (const auto& [input, output] : EVERY_OUTPUT_FORM)
        if (input != "notes.txt") lines.push_back(head + (by_output ? output : input) + tail);
    return lines;
}

// sha256sum prints 64 hexadecimal digits and then the name, so the first 64 characters are the
// digest. Comparing digests keeps a failure message to two short texts instead of whole pictures.
std::string sha256(const fs::path& path) {
    const auto r = platform::run_process(platform::find_executable("sha256sum").value_or("sha256sum"), {path.string()});
    EXPECT_TRUE(r.ok()) << path;
    return r.out.substr(0, 64);
}

// Each copy holds its input's bytes, and has its input's modification time.
void same_as_inputs(const Scene& sc, const std::vector<std::string>& names) {
    // Looks for each output under its input's own name, so it suits files that are copied, not
    // ones converted to another extension. Bytes and time are checked apart: a date written into a
    // copy would change the first even where the second had been put back.
    for (const auto& name : names) {
        const fs::path in = sc.in / name, out = sc.out / "Camera" / name;
        EXPECT_EQ(sha256(out), sha256(in)) << name;
        EXPECT_EQ(platform::get_file_times(out.string())->mtime, platform::get_file_times(in.string())->mtime) << name;
    }
}

// What each look at a HEIF file's item table did in the run (the run hands it the file it opened,
// under a name of its own).
std::mutex heif_checks_lock;
std::vector<HeifCheckWork> heif_checks;

// Call this while the case is set up. The list is global and outlives a case, so it is emptied
// first, with no run going on. During the run the looks may come from several workers at once,
// which is why the observer takes the lock.
void watch_heif_checks() {
    heif_checks.clear();
    heif_check_observer = [](const std::string&, const HeifCheckWork& work) {
        std::lock_guard<std::mutex> hold(heif_checks_lock);
        heif_checks.push_back(work);
    };
}

// The run's one HEIF file was looked at, each look taking no more steps than it has bytes, in
// large reads.
void heif_checks_bounded(const fs::path& path) {
    // The observer is taken off before anything is checked, so that the runs of later cases add
    // nothing. The list may be read without the lock here because the run has finished.
    heif_check_observer = nullptr;
    // An empty list would pass all the checks in the loop below, so at least one look has to be on
    // record.
    EXPECT_FALSE(heif_checks.empty());
    for (const HeifCheckWork& work : heif_checks) {
        EXPECT_EQ(work.file_size, fs::file_size(path));
        EXPECT_LE(work.steps, work.file_size);
        // Two reads, and one more for every 16 KiB: a file of 1 MiB may take 66. A look that
        // fetched each small box by itself would go far beyond that.
        EXPECT_LE(work.reads, 2 + work.file_size / (16 << 10));
    }
}

// The table says what each case sets up and expects, and one loop runs them all through the same
// checks, so a new case gets every general check without asking for it. A case's own `extra` comes
// last. The checks are mostly EXPECTs, so one wrong line does not hide the others, but a failed
// set-up ends the whole test.
TEST(RunOutcomes, EveryFileEndsInOneCountedOutcomeAndTheSummaryNamesEveryReasonNotToDelete) {
    const Case cases[] = {
        {"a sub-folder nobody may read",
         true,
         [](Scene& sc) {
             photo(sc.in / "open.jpg");
             photo(sc.in / "Locked" / "inside.jpg");
             // With no rights at all, the folder cannot be listed, and the run cannot know of
             // inside.jpg. The total is therefore 1 and not 2, and the folder's own error line has
             // to stand for the photo.
             fs::permissions(sc.in / "Locked", fs::perms::none);
         },
         "Processing Finished with Errors",
         successfully(1, 1),
         false,
         {"Error reading {in}/Locked: Permission denied", "Copied image: open.jpg"},
         {"Error reading folder"},
         [](Scene& sc) {
             EXPECT_NE(sc.report().find("\nCould not be read: " + sc.in.string() + "/Locked: Permission denied"),
                       std::string::npos);
         }},
        {"a sub-folder that may be listed but not entered",
         true,
         [](Scene& sc) {
             photo(sc.in / "open.jpg");
             photo(sc.in / "Listed" / "inside.jpg");
             write_file(sc.in / "Listed" / "notes.txt", "notes");
             // Reading without entering gives the names but nothing about the files behind them.
             // Each file then has an error line of its own, unlike in the case above, yet the
             // photo still does not count towards the total.
             fs::permissions(sc.in / "Listed", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         "Processing Finished with Errors",
         successfully(1, 1),
         false,
         {"Error reading {in}/Listed/inside.jpg: Permission denied",
          "Error reading {in}/Listed/notes.txt: Permission denied"},
         {}},
        {"an input folder gone before Start",
         false,
         [](Scene& sc) {
             photo(sc.in / "here.jpg");
             // Listed but never created. The loop looks whether a folder exists before it takes a
             // snapshot, so this one is passed over there and shows up in the run's error line.
             sc.folders.push_back((sc.dir / "Gone").string());
         },
         "Processing Finished with Errors",
         successfully(1, 1),
         false,
         {"Error reading {dir}/Gone: No such file or directory"},
         {}},
        {"\"Skip File\" answered for a photo without a date",
         false,
         [](Scene& sc) {
             photo(sc.in / "dated.jpg");
             photo(sc.in / "beach.jpg", "");
             // The photo was found and read, so it counts in the total and the input check stays
             // good: 1 out of 2. What withholds the good news is the skip alone.
             sc.r.host.on_question = [](const std::string&, std::shared_ptr<run::AnswerHolder> h) { h->set("skip"); };
         },
         "Processing Finished with Skipped Files",
         successfully(1, 2),
         true,
         {"Copied image: dated.jpg", "Skipped (Metadata Policy): beach.jpg"},
         {},
         [](Scene& sc) { EXPECT_EQ(files_under(sc.out), std::vector<std::string>{"Camera/dated.jpg"}); }},
        {"a second phone's photo with the first phone's name",
         false,
         [](Scene& sc) {
             const fs::path first = sc.dir / "Phone A" / "100APPLE", second = sc.dir / "Phone B" / "100APPLE";
             fs::create_directories(first);
             make_jpeg(first / "IMG_0001.JPG", "2020:01:01 09:00:00", 80, 60);
             set_mtime(first / "IMG_0001.JPG", std::chrono::seconds(1577869200));
             // The first phone's run comes before `in` and `folders` are turned to the second.
             // Both input folders are called 100APPLE, so both photos aim at 100APPLE/IMG_0001.jpg
             // in the output, the extension in small letters.
             earlier_run({first.string()}, sc.out);
             photo(second / "IMG_0001.JPG");
             sc.in = second;
             sc.folders = {second.string()};
         },
         "Processing Finished with Errors",
         successfully(0, 1),
         false,
         // A picture of the same type under that name could also be one this run would have
         // converted (resized, say), whose record is gone: differing bytes show nothing more.
         {"Not processed: {out}/100APPLE/IMG_0001.jpg already exists, and nothing shows it was made from this file"},
         {"Skipped (Output exists)"},
         [](Scene& sc) {
             // The first phone's copy is left as it was.
             const fs::path copy = sc.out / "100APPLE" / "IMG_0001.jpg";
             // Compared inside EXPECT_TRUE so that a failure does not print two whole pictures.
             // The width of 80 says the same from the picture's side: the second photo did not get
             // in.
             EXPECT_TRUE(read_file(copy) == read_file(sc.dir / "Phone A" / "100APPLE" / "IMG_0001.JPG"));
             EXPECT_EQ(exiftool_read(copy, "ImageWidth"), "80");
         }},
        {"a second run over files already in the output folder",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             make_video(sc.in / "clip.mp4", {.creation_time = "2021-03-15T10:20:30Z"});
             write_file(sc.in / "notes.txt", "notes");
             // The outputs are all there already, and files found that way count as processed: 2
             // out of 2, and the summary may tell the user to go ahead.
             earlier_run(sc.folders, sc.out);
         },
         "Processing Complete",
         successfully(2, 2),
         true,
         {"Skipped (Output exists): a.jpg", "Skipped (Output exists): clip.mp4",
          "Skipped (Unsupported file - Already Exists): notes.txt"},
         {}},
        {"the run body fails",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             sc.no_settings = true;
         },
         "Processing Stopped by an Error",
         "Process Stopped - Internal Error",
         false,
         {"Thread Error: the run has no settings"},
         {},
         [](Scene& sc) {
             // The start time must be set even though the run fails at once. Left at zero, the
             // report's total time would be counted from the clock's beginning and not from this
             // run.
             const double start = sc.r.state.process_start_wall_clock.load();
             EXPECT_GE(start, sc.started);
             EXPECT_LE(start, run::wall_clock_now());
             EXPECT_NE(sc.report().find("\nTotal time: 0h 0m "), std::string::npos);
         }},
        {"a confirmed cancel",
         false,
         [](Scene& sc) {
             for (const char* n : {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg"}) photo(sc.in / n);
             write_file(sc.in / "notes.txt", "notes");
             photo(sc.dir / "Second" / "s1.jpg");
             sc.folders.push_back((sc.dir / "Second").string());
             sc.workers = 1;
             // "Starting..." is posted before any result, so the first other name means that one
             // file is done. With a single worker and five photos before it, the file in the
             // second folder is then certain to be cancelled; how many of the five are is left
             // open, hence at least one below.
             sc.r.host.on_progress = [&sc](const run::ProgressUpdate& u) {
                 if (u.fn != "Starting...") sc.r.cancel = true;
             };
         },
         "Processing Cancelled",
         "Process Cancelled - Check Extended Log",
         false,
         {"Cancelled: s1.jpg"},
         {"Skipped (Metadata Policy)"},
         [](Scene& sc) {
             const run::RunStats& s = sc.r.host.outcome->s;
             EXPECT_GE(s.cancelled_cnt, 1);
             EXPECT_EQ(s.meta_skip_cnt, 0);
             EXPECT_NE(sc.report().find("\nMedia files cancelled: " + std::to_string(s.cancelled_cnt) + "\n"),
                       std::string::npos);
         }},
        {"a pipe, a socket and a file without an extension",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             write_file(sc.in / "README", "read me");
             ASSERT_EQ(::mkfifo((sc.in / "pipe").c_str(), 0644), 0);
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             const std::string sock = (sc.in / "sock").string();
             // A socket's path has a small fixed field. The strict comparison leaves room for the
             // closing zero, which is there already because the structure was zeroed, and so the
             // copy need not add one.
             ASSERT_LT(sock.size(), sizeof addr.sun_path);
             std::copy(sock.begin(), sock.end(), addr.sun_path);
             // Binding is what creates the entry in the folder. It stays after the descriptor is
             // closed, so the run meets a socket that nobody serves.
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ::close(fd);
         },
         "Processing Finished with Skipped Files",
         successfully(1, 1),
         true,
         {"Skipped (not a regular file): {in}/pipe", "Skipped (not a regular file): {in}/sock",
          "Copied (Unsupported type): README", "Copied image: a.jpg"},
         {}},
        {"a photo left out by the answer to the duplicate-name question",
         false,
         [](Scene& sc) {
             photo(sc.in / "IMG_1.jpg");
             make_image(sc.in / "IMG_1.png");
             const std::string left_out = (sc.in / "IMG_1.png").string();
             // The path is captured by value because `tune` is called long after this set-up
             // function has returned. Both pictures would end as IMG_1.jpg, which is why the user
             // would have been asked about them.
             sc.tune = [left_out](RunSettings& s) {
                 s.conflict_skipped_files = std::make_shared<const std::vector<std::string>>(std::vector{left_out});
             };
         },
         "Processing Finished with Skipped Files",
         successfully(1, 2),
         true,
         {"Skipped (User setting): IMG_1.png", "Copied image: IMG_1.jpg"},
         {},
         [](Scene& sc) {
             // The summary the caution points to names it with its folder.
             const std::string path = (sc.in / "IMG_1.png").string();
             // The log line gives the bare name, but this list and the summary need the folder
             // too: with several input folders, the name alone would not say which photo to keep.
             EXPECT_EQ(sc.r.host.outcome->left_out_list, std::vector<std::string>{path});
             const std::string popup =
                 ui::build_report_texts(sc.report_input(), scan_folder_composition(sc.out.string()), 0, "").popup_summary;
             EXPECT_NE(popup.find("\nSkipped (User setting): " + path + "\n"), std::string::npos) << popup;
             EXPECT_EQ(files_under(sc.out), std::vector<std::string>{"Camera/IMG_1.jpg"});
         }},
        {"unsupported files left out",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             write_file(sc.in / "notes.txt", "notes");
             // The run logs no outcome for a text left out this way. The loop finds it in the
             // outcome's list of skipped unsupported files and counts that as its one line.
             sc.action = "skip";
         },
         "Processing Finished with Skipped Files",
         successfully(1, 1),
         true,
         {"Copied image: a.jpg"},
         {}},
        {"a copy a killed run left before its missing date was settled",
         false,
         [](Scene& sc) {
             left_undated_copy(sc);
             sc.r.host.on_question = [](const std::string&, std::shared_ptr<run::AnswerHolder> h) {
                 h->set("inject");
             };
         },
         "Processing Complete",
         successfully(1, 1),
         true,
         {"Skipped (Output exists): IMG_20190714_101500.jpg"},
         {},
         [](Scene& sc) {
             const fs::path copy = sc.out / "Camera" / "IMG_20190714_101500.jpg";
             // The question names the copy in the output folder, not the input. Since no new copy
             // is made, the date goes into the one that lies there, and the file still counts as
             // already existing.
             EXPECT_EQ(sc.r.host.questions, std::vector<std::string>{copy.string()});
             EXPECT_EQ(exiftool_read(copy, "DateTimeOriginal").substr(0, 10), "2019:07:14");
             EXPECT_EQ(sc.r.host.outcome->s.injected_cnt, 1);
             // The date written keeps the copy made from its file: the next run asks nothing.
             EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(sc.in / "IMG_20190714_101500.jpg"));
             WindowlessRun again;
             // This run has the default answer "ignore" and would note a question if one came.
             // None does, because the date is now in the copy; and the modification time kept
             // above still ties the copy to its input.
             again.run(WindowlessRun::inputs(sc.folders, sc.out.string()));
             EXPECT_TRUE(again.host.questions.empty());
             EXPECT_EQ(again.host.outcome->s.exist_cnt, 1);
         }},
        {"names that differ only in letter case beyond ASCII",
         false,
         [](Scene& sc) {
             // Two pairs of letters outside ASCII, written as UTF-8 bytes so that the source
             // file's encoding plays no part.
             photo(sc.in / "\xC8\x98tefan.jpg");           // Ș
             photo(sc.in / "\xC8\x99tefan.JPG");           // ș
             photo(sc.in / "\xE1\xBA\xA0I.jpg");           // Ạ
             photo(sc.in / "\xE1\xBA\xA1i.jpeg");          // ạ
         },
         "Processing Complete",
         successfully(4, 4),
         true,
         {},
         {},
         [](Scene& sc) {
             const ui::ScanResult scan = ui::scan_inputs(sc.folders, {});
             // The input page's scan reports one clash with two names, yet the run makes all four
             // files, as the 4 out of 4 above demands. No photo may overwrite another that differs
             // from it in letter case.
             ASSERT_EQ(scan.conflict_map.size(), 1u);
             EXPECT_EQ(scan.conflict_map[0].second.size(), 2u);
         }},
        {"a link to a folder of photos kept elsewhere",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             for (const char* n : {"s1.jpg", "s2.jpg", "s3.jpg"}) photo(sc.dir / "Elsewhere" / n);
             fs::create_directory_symlink(sc.dir / "Elsewhere", sc.in / "Screenshots");
         },
         "Processing Finished with Skipped Files",
         successfully(1, 1),
         true,
         {"Skipped (link to a folder): {in}/Screenshots", "Copied image: a.jpg"},
         {},
         [](Scene& sc) {
             EXPECT_EQ(files_under(sc.out), std::vector<std::string>{"Camera/a.jpg"});
             // The link counts as a single skipped entry. The three photos behind it are not found
             // at all, so they are missing from the total, and the skip is what keeps the summary
             // from saying that all is well.
             EXPECT_EQ(sc.r.host.outcome->s.skipped_entry_cnt, 1);
             EXPECT_NE(sc.report().find("\nInput Folders, entries skipped (check log): 1\n"), std::string::npos);
         }},
        {"pictures of several frames or pages beside a still one",
         false,
         [](Scene& sc) {
             make_frames(sc.in / "sticker.webp", 6);
             make_frames(sc.in / "scan.tif", 3);
             make_frames(sc.in / "wave.png", 5);
             make_frames(sc.in / "burst.heic", 4);
             // The dates let "Copied image: sticker.webp" be expected as a full line: without one
             // the run would add a remark about the missing date. The still picture gets its date
             // when it is made.
             for (const char* n : {"sticker.webp", "burst.heic"})
                 exiftool_write(sc.in / n, {"-DateTimeOriginal=2021:03:15 10:00:00"});
             make_image(sc.in / "still.webp", {.date_time_original = DATE});
         },
         "Processing Complete",
         successfully(5, 5),
         true,
         {"sticker.webp holds 6 frames; copied unchanged", "scan.tif holds 3 frames; copied unchanged",
          "wave.png holds 5 frames; copied unchanged", "burst.heic holds 4 frames; copied unchanged",
          "Copied image: sticker.webp", "Resized/converted image: still.webp to .jpg"},
         {"still.webp holds"},
         [](Scene& sc) {
             const run::RunStats& s = sc.r.host.outcome->s;
             // Four copies and one conversion. A frame count that was missed would turn a copy
             // into a conversion and keep one frame of the sequence, so the sum alone would not
             // do.
             EXPECT_EQ(s.direct_copy_cnt, 4);
             EXPECT_EQ(s.resized_cnt, 1);
             EXPECT_EQ(s.fallback_copy_cnt, 0);
             EXPECT_EQ(files_under(sc.out), (std::vector<std::string>{"Camera/burst.heic", "Camera/scan.tif",
                                                                     "Camera/sticker.webp", "Camera/still.jpg",
                                                                     "Camera/wave.png"}));
             for (const char* n : {"sticker.webp", "scan.tif", "wave.png", "burst.heic"})
                 EXPECT_TRUE(read_file(sc.out / "Camera" / n) == read_file(sc.in / n)) << n;
             // The copies are found again under their own names.
             WindowlessRun again;
             // The second run has to look under .webp, .tif, .png and .heic for the four, not
             // under the .jpg a still picture would have had. If it looked there, it would make
             // them anew and find fewer than five.
             again.run(WindowlessRun::inputs(sc.folders, sc.out.string()));
             EXPECT_EQ(again.host.outcome->s.exist_cnt, 5);
             EXPECT_EQ(again.host.outcome->s.fail_cnt, 0);
         }},
        {"a video still being copied in while its job runs",
         false,
         [](Scene& sc) {
             make_video(sc.dir / "whole.mp4", {.width = 320, .height = 240, .seconds = 2, .rate = 25});
             const std::string whole = read_file(sc.dir / "whole.mp4");
             // The first part lacks the index FFmpeg writes at the end: ffprobe cannot read it.
             arrives_during_job(sc, sc.in / "clip.mp4", whole, whole.size() / 2, "ffprobe");
         },
         "Processing Finished with Errors",
         successfully(0, 1),
         false,
         {"Not processed: {in}/clip.mp4 changed while it was being read (is it still being copied?)"},
         {"Copied "},
         [](Scene& sc) { EXPECT_TRUE(files_under(sc.out / "Camera").empty()); },
         {"clip.mp4"}},
        {"a photo still being copied in while its job runs",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             make_heic(sc.dir / "whole.heic", 640, 480);
             const std::string heic = read_file(sc.dir / "whole.heic");
             // What is still to come is a box that readers pass over: the photo decodes either way.
             std::string box("\0\0\x10\0free", 8);
             // The first eight bytes state a size of 0x1000, that is 4096, and the type "free";
             // filling up to 4096 makes the box as long as it claims. The length 8 is given to the
             // constructor because the text begins with zero bytes, which would otherwise end it.
             box.resize(4096, '\0');
             // The first part is the complete photo, so it decodes both before and after the box
             // arrives. The run must notice the change by looking at the file again, not by a
             // failure to read it.
             arrives_during_job(sc, sc.in / "IMG_0002.heic", heic + box, heic.size(), "ffmpeg");
         },
         "Processing Finished with Errors",
         successfully(1, 2),
         false,
         {"Not processed: {in}/IMG_0002.heic changed while it was being read (is it still being copied?)",
          "Copied image: a.jpg"},
         {"Resized/converted ", "Copied as Fallback"},
         [](Scene& sc) { EXPECT_EQ(files_under(sc.out), std::vector<std::string>{"Camera/a.jpg"}); },
         {"IMG_0002.heic"}},
        {"an input deleted after the scan",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             photo(sc.in / "IMG_0001.jpg");
             write_file(sc.in / "notes.txt", "notes");
             // One media file and one text, since the two are handled on different ways through
             // the run. Both were listed by the scan, so the photo stays in the total, 1 out of 2,
             // and the text is counted among the unsupported failures.
             after_the_scan(sc, [&sc] {
                 fs::remove(sc.in / "IMG_0001.jpg");
                 fs::remove(sc.in / "notes.txt");
             });
         },
         "Processing Finished with Errors",
         successfully(1, 2),
         false,
         {"Error reading {in}/IMG_0001.jpg: No such file or directory",
          "Error reading {in}/notes.txt: No such file or directory"},
         {"Failed processing "},
         [](Scene& sc) { EXPECT_EQ(sc.r.host.outcome->s.unsupported_fail_cnt, 1); },
         {"IMG_0001.jpg", "notes.txt"}},
        {"a file nobody may read",
         true,
         [](Scene& sc) {
             photo(sc.in / "open.jpg");
             photo(sc.in / "locked.jpg");
             make_video(sc.in / "locked.mp4");
             // The folder can be listed, so the two locked files are known and stay in the total:
             // 1 out of 3. In the locked folder above the hidden photo was not counted.
             for (const char* n : {"locked.jpg", "locked.mp4"}) fs::permissions(sc.in / n, fs::perms::none);
         },
         "Processing Finished with Errors",
         successfully(1, 3),
         false,
         {"Error reading {in}/locked.jpg: Permission denied", "Error reading {in}/locked.mp4: Permission denied",
          "Copied image: open.jpg"},
         {"Error processing ", "Failed processing "}},
        {"a link swapped to lead out of the inputs between the scan and its job",
         false,
         [](Scene& sc) {
             photo(sc.in / "sub" / "real.jpg");
             photo(sc.dir / "Private" / "secret.jpg", "2001:01:01 01:01:01");
             write_file(sc.dir / "Private" / "secret.txt", "the user's own words");
             fs::create_symlink(sc.in / "sub" / "real.jpg", sc.in / "race.jpg");
             fs::create_symlink(sc.in / "sub" / "real.jpg", sc.in / "race.txt");
             // At the scan both links led to a photo within the inputs and were accepted. After
             // the swap they lead to the private files; the same names now open other content, so
             // a check made at the scan is not enough.
             after_the_scan(sc, [&sc] {
                 for (const char* n : {"race.jpg", "race.txt"}) {
                     fs::remove(sc.in / n);
                     fs::create_symlink(sc.dir / "Private" / ("secret" + fs::path(n).extension().string()), sc.in / n);
                 }
             });
         },
         "Processing Finished with Skipped Files",
         successfully(1, 1),
         true,
         {"Skipped (link outside the input folders): {in}/race.jpg",
          "Skipped (link outside the input folders): {in}/race.txt"},
         {},
         [](Scene& sc) {
             // The private photo and text must leave no trace in the output. The two links then
             // count as skipped entries and not as media, which leaves 1 out of 1.
             EXPECT_EQ(files_under(sc.out), std::vector<std::string>{"Camera/sub/real.jpg"});
             EXPECT_EQ(sc.r.host.outcome->s.skipped_entry_cnt, 2);
         },
         // The input folder, read through its links, now holds the outside files.
         {"../Private/secret.jpg", "../Private/secret.txt"}},
        {"a second phone's files with the first phone's names and times but other content",
         false,
         [](Scene& sc) {
             first_phone(sc.in);
             earlier_run(sc.folders, sc.out);
             // Comes after the earlier run, so the outputs hold the first phone's content while
             // the inputs hold the second's. Anything that judged by name and time alone would
             // call these files already done.
             other_content_same_times(sc.in);
         },
         "Processing Finished with Errors",
         successfully(0, 3),
         false,
         {"Not processed: {out}/Camera/IMG_20210315_093001.jpg already exists, and nothing shows it was made from this file",
          "Not processed: {out}/Camera/IMG_20210315_093002.jpg already exists and was made from another file",
          "Not processed: {out}/Camera/VID_20210315_093003.mp4 already exists and was made from another file",
          "Not processed: {out}/Camera/notes.txt already exists and was made from another file"},
         {"Skipped (Output exists)", "Skipped (Unsupported file - Already Exists)"},
         [](Scene& sc) {
             // Three media files and the text. The status line speaks of media alone, 0 out of 3,
             // so the fourth shows up just here and in the log.
             EXPECT_EQ(sc.r.host.outcome->s.made_from_other_cnt, 4);
             EXPECT_EQ(read_file(sc.out / "Camera" / "notes.txt"), "notes");
         }},
        {"the same files copied again from the phone with new times",
         false,
         [](Scene& sc) {
             first_phone(sc.in);
             earlier_run(sc.folders, sc.out);
             // The bytes stay as they were and the times move by 30 hours. The files must be
             // recognised by what they hold; a run that trusted the time would refuse them all.
             for (const auto& e : fs::directory_iterator(sc.in))
                 fs::last_write_time(e.path(), fs::last_write_time(e.path()) + std::chrono::hours(30));
         },
         "Processing Complete",
         successfully(3, 3),
         true,
         {"Skipped (Output exists): IMG_20210315_093001.jpg", "Skipped (Output exists): IMG_20210315_093002.png",
          "Skipped (Output exists): VID_20210315_093003.mp4",
          "Skipped (Unsupported file - Already Exists): notes.txt"},
         {"Not processed: "},
         [](Scene& sc) { EXPECT_EQ(sc.r.host.outcome->s.exist_cnt, 3); }},
        {"a cancel while a clip is being encoded, two workers",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             make_video(sc.in / "clip.mp4");
             const fs::path started = sc.dir / "encoding";
             write_script(sc.dir / "tools" / "ffmpeg", "touch '" + started.string() + "'\nexec sleep 600");
             sc.tune = [&sc](RunSettings& s) {
                 s.ffmpeg_path = (sc.dir / "tools" / "ffmpeg").string();
                 s.vid_f = "mov";
             };
             // Set here because the run must have started, and the pool needs time to reach the
             // clip. The waiting is done on another thread, so the jobs are handed over meanwhile,
             // and the cancel comes once the encoder is known to be running.
             sc.r.host.on_highlight = [&sc, started](const std::string&) {
                 when_there(started, [&sc] { sc.r.cancel = true; });
             };
         },
         "Processing Cancelled",
         "Process Cancelled - Check Extended Log",
         false,
         {"Cancelled: clip.mp4"},
         {"Failed processing ", "Error processing ", "Copied as Fallback"},
         [](Scene& sc) {
             const run::RunStats& s = sc.r.host.outcome->s;
             // The photo may or may not be done when the cancel comes. If it was copied, one file
             // is cancelled; if not, two. Either way, the two add up and nothing counts as failed.
             EXPECT_EQ(s.cancelled_cnt, 2 - s.direct_copy_cnt);
             EXPECT_EQ(s.fail_cnt, 0);
             EXPECT_EQ(s.fallback_copy_cnt, 0);
             EXPECT_FALSE(fs::exists(sc.out / "Camera" / "clip.mov"));
         }},
        {"a non-media copy removed by a cancel before its result is handled",
         false,
         [](Scene& sc) {
             // One worker: the photo's result comes first, and the run thread is held on its
             // progress until the notes' copy is made, then taken away and the run cancelled.
             sc.workers = 1;
             make_jpeg(sc.in / "a.jpg", "2021:03:15 10:00:00");
             write_file(sc.in / "notes.txt", "notes");
             sc.r.host.on_progress = [&sc](const run::ProgressUpdate& u) {
                 // The run's thread is held inside this handler, so the copy of the notes cannot
                 // be handled yet. The wait ends after a minute at the latest, in case the copy
                 // never comes.
                 if (u.fn != "a.jpg") return;
                 const fs::path copy = sc.out / "Camera" / "notes.txt";
                 for (int i = 0; i < 600 && !fs::exists(copy); ++i)
                     std::this_thread::sleep_for(std::chrono::milliseconds(100));
                 // The copy goes first and the cancel follows. When the run next looks at the
                 // notes' result, both are true: the copy is missing and the user has cancelled,
                 // and it has to report a cancel rather than a failure.
                 fs::remove(copy);
                 sc.r.cancel = true;
             };
         },
         "Processing Cancelled",
         "Process Cancelled - Check Extended Log",
         false,
         {"Cancelled: notes.txt"},
         {"Copied (Unsupported type)", "Copy Unsupported Error"},
         [](Scene& sc) {
             const run::RunStats& s = sc.r.host.outcome->s;
             EXPECT_EQ(s.unsupported_cancelled_cnt, 1);
             EXPECT_EQ(s.unsupported_copy_cnt, 0);
             EXPECT_EQ(s.unsupported_fail_cnt, 0);
         }},
        {"a TIFF whose tags cannot be carried over for want of space, dated afterwards",
         false,
         [](Scene& sc) {
             make_image(sc.in / "IMG_20190714_101500.tif", {}, 400, 300);
             exiftool_write(sc.in / "IMG_20190714_101500.tif",
                            {"-DateTimeOriginal=2019:07:14 10:15:00", "-Make=Phone", "-Model=One"});
             // The conversion fits on the disk, the tag copy does not, so the new JPEG has no date
             // and the question is asked. Answering it frees the space, and the date is written.
             // That is how one file comes to count both under failed tags and under dates written.
             full_at_the_tag_step(sc, "IMG_20190714_101500.tif");
         },
         "Processing Finished with Errors",
         successfully(1, 1),
         true,
         {},
         {},
         [](Scene& sc) {
             const auto lines = sc.log->messages();
             EXPECT_TRUE(any_starts(lines, "Transfer Metadata Error: "));
             EXPECT_TRUE(any_starts(lines, "Resized/converted image: IMG_20190714_101500.tif to .jpg + Metadata Failed + Date Injected (Auto) -> 2019:07:14"));
             EXPECT_EQ(sc.r.host.outcome->s.meta_failed_cnt, 1);
             EXPECT_EQ(sc.r.host.outcome->s.injected_cnt, 1);
             EXPECT_NE(sc.report().find("\nMedia files whose dates and tags could not be carried over (check log): 1\n"),
                       std::string::npos);
         }},
        // The run after one whose tag copy failed makes the output again, with its tags: the
        // first run's output stands for nothing the phone can be emptied on.
        {"a 1080p clip whose tags could not be carried over, run again with room",
         false,
         [](Scene& sc) {
             // Set before tags_lost_in_an_earlier_run, which measures the output and does its
             // first run with the scene's settings. Set later, the room would be measured for a
             // clip of another size.
             sc.tune = [](RunSettings& s) { s.vid_s = "720"; };
             make_video(sc.in / "VID_20190714_120000.mp4", {.width = 1920, .height = 1080, .seconds = 2});
             exiftool_write(sc.in / "VID_20190714_120000.mp4",
                            {"-Make=Phone", "-Model=One", "-GPSCoordinates=48.8584, 2.2945",
                             "-QuickTime:CreateDate=2019:07:14 10:00:00"});
             tags_lost_in_an_earlier_run(sc, "VID_20190714_120000.mp4");
         },
         "Processing Complete",
         successfully(1, 1),
         true,
         {"Making again: {out}/Camera/VID_20190714_120000.mp4 was left without the tags of "
          "{in}/VID_20190714_120000.mp4 by an earlier run"},
         {"Skipped (Output exists)", "Transfer Metadata Error"},
         [](Scene& sc) {
             const fs::path out = sc.out / "Camera" / "VID_20190714_120000.mp4";
             expect_phone_tags(sc.in / "VID_20190714_120000.mp4", out);
             EXPECT_EQ(exiftool_read(out, "ImageHeight"), "720");
             // A remade output replaces the one that was there. The general check of the folder's
             // media count subtracts this number, so one file at the start, one made and one
             // remade still leave one.
             EXPECT_EQ(sc.r.host.outcome->s.remade_cnt, 1);
         }},
        {"a HEIC photo whose tags could not be carried over, run again with room",
         false,
         [](Scene& sc) {
             make_heic(sc.in / "IMG_20190714_120000.heic", 640, 480);
             exiftool_write(sc.in / "IMG_20190714_120000.heic",
                            {"-Make=Phone", "-Model=One", "-GPSLatitude=48.8584", "-GPSLatitudeRef=N",
                             "-GPSLongitude=2.2945", "-GPSLongitudeRef=E", "-DateTimeOriginal=2019:07:14 10:00:00",
                             "-CreateDate=2019:07:14 10:00:00"});
             // Here the output has another type than its input, so the tags must pass from a HEIC
             // into a JPEG when the output is made again.
             tags_lost_in_an_earlier_run(sc, "IMG_20190714_120000.heic");
         },
         "Processing Complete",
         successfully(1, 1),
         true,
         {"Making again: {out}/Camera/IMG_20190714_120000.jpg was left without the tags of "
          "{in}/IMG_20190714_120000.heic by an earlier run"},
         {"Skipped (Output exists)", "Transfer Metadata Error"},
         [](Scene& sc) {
             const fs::path out = sc.out / "Camera" / "IMG_20190714_120000.jpg";
             expect_phone_tags(sc.in / "IMG_20190714_120000.heic", out);
             EXPECT_EQ(exiftool_read(out, "DateTimeOriginal"), "2019:07:14 10:00:00");
             EXPECT_EQ(sc.r.host.outcome->s.remade_cnt, 1);
         }},
        {"a clip whose tags cannot be carried over for want of space (its copy keeps its own date)",
         false,
         [](Scene& sc) {
             make_video(sc.in / "VID_20190714_101500.mp4", {.seconds = 2, .creation_time = "2019-07-14T10:15:00Z"});
             full_at_the_tag_step(sc, "VID_20190714_101500.mp4");
         },
         "Processing Finished with Errors",
         successfully(1, 1),
         true,
         {"Copied video: VID_20190714_101500.mp4 + Metadata Failed"},
         {},
         [](Scene& sc) {
             EXPECT_TRUE(any_starts(sc.log->messages(), "Transfer Metadata Error: "));
             EXPECT_EQ(sc.r.host.outcome->s.meta_failed_cnt, 1);
             // No question was asked, so the disk stayed full for the whole run, and the lost tags
             // are what the report must show. The clip itself is there with its own date and
             // counts as processed.
             EXPECT_TRUE(sc.r.host.questions.empty());
         }},

        // ---- What decides "already there" is what the files hold; copies keep every byte.
        {"a second phone's files of every output form, with the first phone's names and times",
         false,
         [](Scene& sc) {
             first_run_of_every_form(sc);
             if (::testing::Test::HasFatalFailure()) return;
             std::map<std::string, fs::file_time_type> times;
             // The times are taken before the folder is emptied and set again after the second
             // phone's files are made. Without that, the new files would differ by time as well,
             // and the case would not show that content decides.
             for (const auto& e : fs::directory_iterator(sc.in)) times[e.path().filename().string()] = e.last_write_time();
             fs::remove_all(sc.in);
             fs::create_directories(sc.in);
             every_output_form(sc.in, 1);
             for (const auto& [name, t] : times) fs::last_write_time(sc.in / name, t);
         },
         "Processing Finished with Errors",
         successfully(0, 15),
         false,
         [] {
             // Outputs that were never recorded (copies into which no date was written) are not
             // told apart from conversions whose record is gone: nothing shows more than that.
             std::vector<std::string> lines;
             const std::set<std::string> unrecorded = {"IMG_20210315_093001.jpg", "IMG_20210315_093003.png",
                                                       "IMG_20210315_093004.tif", "VID_20210315_093011.avi",
                                                       "IMG_20210315_093013.jpg"};
             for (const auto& [input, output] : EVERY_OUTPUT_FORM)
                 if (input != "notes.txt")
                     lines.push_back("Not processed: {out}/Camera/" + output +
                                     (unrecorded.count(output) ? " already exists, and nothing shows it was made from this file"
                                                               : " already exists and was made from another file"));
             lines.push_back("Not processed: {out}/Camera/notes.txt already exists and was made from another file");
             return lines;
         }(),
         {"Skipped (Output exists)", "Skipped (Unsupported file - Already Exists)"},
         [](Scene& sc) {
             // Fifteen media files and the text. All were refused, whichever of the two reasons
             // the line gives, and none was taken for a file already copied.
             EXPECT_EQ(sc.r.host.outcome->s.made_from_other_cnt, 16);
             // The first phone's outputs are left as they were.
             EXPECT_EQ(read_file(sc.out / "Camera" / "notes.txt"), "notes");
             for (const auto& [input, output] : EVERY_OUTPUT_FORM)
                 EXPECT_NE(sha256(sc.out / "Camera" / output), sha256(sc.in / input)) << output;
         }},
        // Two pages of a scan alike in size and in the samples of their identity: the record's
        // whole digest tells them apart once the time differs.
        {"another page of a scan with the first page's name and size, alike in the sampled windows",
         false,
         [](Scene& sc) {
             two_pages(sc.dir / "day 1" / "Scan_001.tif", sc.dir / "day 2" / "Scan_001.tif");
             if (::testing::Test::HasFatalFailure()) return;
             fs::create_directories(sc.in);
             fs::copy_file(sc.dir / "day 1" / "Scan_001.tif", sc.in / "Scan_001.tif");
             set_mtime(sc.in / "Scan_001.tif", std::chrono::seconds(1615802400));
             earlier_run(sc.folders, sc.out);
             fs::copy_file(sc.dir / "day 2" / "Scan_001.tif", sc.in / "Scan_001.tif",
                           fs::copy_options::overwrite_existing);
             // Exactly one day after the time set for the first page. The difference in time is
             // needed: size and samples agree, so it is what makes the run go on to compare the
             // whole digest.
             set_mtime(sc.in / "Scan_001.tif", std::chrono::seconds(1615888800));
         },
         "Processing Finished with Errors",
         successfully(0, 1),
         false,
         {"Not processed: {out}/Camera/Scan_001.jpg already exists and was made from another file"},
         {"Skipped (Output exists)"},
         [](Scene& sc) { EXPECT_EQ(sc.r.host.outcome->s.made_from_other_cnt, 1); }},
        // The record file gone (deleted, or the folder copied without hidden files): what the
        // outputs were made from is not known, and the line says no more.
        {"converted outputs whose record file is gone",
         false,
         [](Scene& sc) {
             make_image(sc.in / "IMG_20210315_093002.png", {}, 80, 60);
             make_heic(sc.in / "IMG_20210315_093003.heic", 64, 48);
             photo(sc.in / "IMG_20210315_093001.jpg");
             earlier_run(sc.folders, sc.out);
             // Asserted, because a file that was not there would mean that the earlier run had
             // recorded nothing and the case had no loss to show.
             ASSERT_TRUE(fs::remove(sc.out / ".zelvorant_sources"));
         },
         "Processing Finished with Errors",
         successfully(1, 3),
         false,
         {"Not processed: {out}/Camera/IMG_20210315_093002.jpg already exists, and nothing shows it was made from "
          "this file",
          "Not processed: {out}/Camera/IMG_20210315_093003.jpg already exists, and nothing shows it was made from "
          "this file",
          "Skipped (Output exists): IMG_20210315_093001.jpg"},
         {},
         [](Scene& sc) {
             // With the record gone, a line that claims another origin would be a guess. The photo
             // that was copied unchanged is still accepted, since its own bytes can be compared,
             // which gives 1 out of 3.
             for (const auto& line : sc.log->messages())
                 EXPECT_EQ(line.find("made from another file"), std::string::npos) << line;
             EXPECT_EQ(sc.r.host.outcome->s.made_from_other_cnt, 2);
             EXPECT_NE(sc.report().find("\nFiles not processed, their output already exists and is not shown to be "
                                        "made from them (check error log): 2\n"),
                       std::string::npos);
         }},
        {"the same files of every output form, copied again from the phone with new times",
         false,
         [](Scene& sc) {
             first_run_of_every_form(sc);
             for (const auto& e : fs::directory_iterator(sc.in))
                 fs::last_write_time(e.path(), fs::last_write_time(e.path()) + std::chrono::hours(30));
         },
         // The three copies made as fall-backs are still fall-backs.
         "Processing Finished with Errors",
         successfully(12, 15),
         true,
         [] {
             auto lines = every_form_line("Skipped (Output exists): ", "", false);
             lines.push_back("Skipped (Unsupported file - Already Exists): notes.txt");
             return lines;
         }(),
         {"Not processed: "},
         [](Scene& sc) {
             EXPECT_EQ(sc.r.host.outcome->s.exist_cnt, 15);
             // All fifteen outputs are there, but three of them hold files that could not be read.
             // They are taken off the successes, 15 less 3 giving 12, and keep the summary from
             // saying that the originals may go.
             EXPECT_EQ(sc.r.host.outcome->s.fallback_exist_cnt, 3);
             EXPECT_EQ(sc.r.host.outcome->fallback_files_list.size(), 3u);
             EXPECT_EQ(sc.r.host.outcome->s.unsupported_exist_cnt, 1);
         }},
        {"copies of files that need no work keep every byte and their times",
         false,
         [](Scene& sc) {
             sc.tune = [](RunSettings& s) { s.vid_f = "as original"; };
             photo(sc.in / "IMG_20210315_093001.jpg");
             make_frames(sc.in / "sticker.webp", 6);
             make_frames(sc.in / "scan.tif", 3);
             make_frames(sc.in / "burst.heic", 4);
             for (const char* n : {"sticker.webp", "scan.tif", "burst.heic"})
                 exiftool_write(sc.in / n, {"-DateTimeOriginal=2021:03:15 10:00:00"});
             make_video(sc.in / "clip.avi");
             write_file(sc.in / "notes.txt", "notes");
         },
         "Processing Complete",
         successfully(5, 5),
         true,
         {"Copied image: IMG_20210315_093001.jpg", "Copied image: sticker.webp",
          "Copied image: scan.tif + Failed Injection/ Skipped (Metadata transfer not available for this type of file)",
          "Copied image: burst.heic",
          "Copied video: clip.avi + Failed Injection/ Skipped (Metadata transfer not available for this type of file)",
          "Copied (Unsupported type): notes.txt"},
         {},
         [](Scene& sc) {
             same_as_inputs(sc, {"IMG_20210315_093001.jpg", "sticker.webp", "scan.tif", "burst.heic", "clip.avi", "notes.txt"});
         }},
        {"copies of a photo and a clip cut short keep every byte and their times",
         false,
         [](Scene& sc) {
             make_jpeg(sc.in / "IMG_20210315_093013.jpg", DATE, 320, 240);
             make_video(sc.in / "VID_20210315_093014.mp4", {.width = 160, .height = 120, .seconds = 1});
             for (const char* n : {"IMG_20210315_093013.jpg", "VID_20210315_093014.mp4"}) cut(sc.in / n, sc.in / n, 60);
         },
         "Processing Finished with Errors",
         successfully(0, 2),
         true,
         {"Copied as Fallback - Could not be read or converted as an image, copied as it is; check it before "
          "deleting its original: IMG_20210315_093013.jpg",
          "Copied as Fallback - Could not be read or converted as a video, copied as it is; check it before "
          "deleting its original: VID_20210315_093014.mp4"},
         {},
         [](Scene& sc) {
             EXPECT_EQ(sc.r.host.outcome->s.fallback_copy_cnt, 2);
             same_as_inputs(sc, {"IMG_20210315_093013.jpg", "VID_20210315_093014.mp4"});
         }},
        // The summary above the report's own figures: files that could only be copied as they
        // are, the report's checks, and what changed under the run after the work was done.
        {"a JPEG and an MP4 cut at 60 % by an interrupted copy from the phone",
         false,
         [](Scene& sc) {
             photo(sc.dir / "whole.jpg", DATE);
             make_video(sc.dir / "whole.mp4", {.width = 320, .height = 240, .seconds = 2, .rate = 25});
             cut(sc.dir / "whole.jpg", sc.in / "IMG_0001.jpg", 60);
             cut(sc.dir / "whole.mp4", sc.in / "VID_0002.mp4", 60);
         },
         "Processing Finished with Errors",
         successfully(0, 2),
         true,
         {"Copied as Fallback - Could not be read or converted as an image, copied as it is; check it before "
          "deleting its original: IMG_0001.jpg",
          "Copied as Fallback - Could not be read or converted as a video, copied as it is; check it before "
          "deleting its original: VID_0002.mp4"},
         {"Copied image: ", "Copied video: "},
         [](Scene& sc) {
             EXPECT_EQ(sc.r.host.outcome->s.fallback_copy_cnt, 2);
             // The copies are complete as far as bytes go, and both folder checks pass. The report
             // still has to name the two files, since a damaged picture saved twice is no
             // replacement for a good one on the phone.
             const std::string report = sc.report();
             EXPECT_NE(report.find("\n2 Files Failed and Copied as Fallback\n"), std::string::npos) << report;
             EXPECT_NE(report.find("\nThese files could not be read as pictures or videos and were copied as they "
                                   "are: check each one before you delete its original."),
                       std::string::npos)
                 << report;
         }},
        {"a photo and a text removed from the output folder by another program during the run",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             write_file(sc.in / "notes.txt", "notes");
             // As soon as each result is handled, its output goes.
             sc.r.host.on_progress = [&sc](const run::ProgressUpdate& u) {
                 // The handler is called once the result has been handled, so the copy was
                 // finished and counted. The successes stay as they were; the folder check at the
                 // end has to find the gap.
                 if (u.fn == "a.jpg" || u.fn == "notes.txt") fs::remove(sc.out / "Camera" / u.fn);
             };
         },
         "Processing Finished with Errors",
         successfully(1, 1),
         true,
         {"Copied image: a.jpg", "Copied (Unsupported type): notes.txt",
          "Output vanished from the ZelvoFolder during the run: {out}/Camera/a.jpg",
          "Output vanished from the ZelvoFolder during the run: {out}/Camera/notes.txt"},
         {},
         [](Scene& sc) {
             EXPECT_TRUE(files_under(sc.out).empty());
             const std::string report = sc.report();
             EXPECT_NE(report.find("\nVanished from the ZelvoFolder during the run: " +
                                   (sc.out / "Camera" / "notes.txt").string() + "\n"),
                       std::string::npos)
                 << report;
         },
         {},
         false},
        {"two photos replaced and a text cut short by another program right after their results",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             photo(sc.in / "b.jpg");
             write_file(sc.in / "notes.txt", std::string(30000, 'n'));
             // Other photos, ready to take the outputs' places as another program would.
             make_jpeg(sc.dir / "other_a.jpg", "2020:01:01 09:00:00", 80, 60);
             make_jpeg(sc.dir / "other_b.jpg", "2020:01:01 09:00:00", 96, 72);
             // The picture itself is moved over the output further down and is then no longer at
             // this path, so a second copy is kept to compare with.
             fs::copy_file(sc.dir / "other_a.jpg", sc.dir / "kept_a.jpg");
             sc.r.host.on_progress = [&sc](const run::ProgressUpdate& u) {
                 const fs::path output = sc.out / "Camera" / u.fn;
                 if (u.fn == "a.jpg") {  // keeps the time of the output it replaces
                     // Three ways to change an output: a.jpg gets other content under the old
                     // time, b.jpg other content and another time, and the text loses its last
                     // 10,000 bytes. The first is the hardest to see, since the time tells
                     // nothing.
                     const auto t = fs::last_write_time(output);
                     fs::rename(sc.dir / "other_a.jpg", output);
                     fs::last_write_time(output, t);
                 } else if (u.fn == "b.jpg") {
                     fs::rename(sc.dir / "other_b.jpg", output);
                     set_mtime(output, std::chrono::seconds(1600000000));
                 } else if (u.fn == "notes.txt") {
                     fs::resize_file(output, 20000);
                 }
             };
         },
         "Processing Finished with Errors",
         successfully(0, 2),
         false,
         {"Copied image: a.jpg", "Copied image: b.jpg", "Copied (Unsupported type): notes.txt",
          "Output changed in the ZelvoFolder during the run: {out}/Camera/a.jpg",
          "Output changed in the ZelvoFolder during the run: {out}/Camera/b.jpg",
          "Output changed in the ZelvoFolder during the run: {out}/Camera/notes.txt"},
         {"Not processed: "},
         [](Scene& sc) {
             const run::RunOutcome& o = *sc.r.host.outcome;
             // The run first counted all three as copied, as their log lines say. Finding the
             // outputs changed, it has to take that back: two media failures, one unsupported
             // failure, and no copies left in the counters.
             EXPECT_EQ(o.s.fail_cnt, 2);
             EXPECT_EQ(o.s.unsupported_fail_cnt, 1);
             EXPECT_EQ(o.s.direct_copy_cnt + o.s.unsupported_copy_cnt, 0);
             EXPECT_TRUE(o.unsupported_log_list.empty());
             // The other program's files are left as it left them.
             EXPECT_EQ(files_under(sc.out),
                       (std::vector<std::string>{"Camera/a.jpg", "Camera/b.jpg", "Camera/notes.txt"}));
             EXPECT_TRUE(read_file(sc.out / "Camera" / "a.jpg") == read_file(sc.dir / "kept_a.jpg"));
             EXPECT_EQ(fs::file_size(sc.out / "Camera" / "notes.txt"), 20000u);
             const std::string report = sc.report();
             for (const char* n : {"a.jpg", "b.jpg", "notes.txt"})
                 EXPECT_NE(report.find("\nOutput changed in the ZelvoFolder during the run: " +
                                       (sc.out / "Camera" / n).string() + "\n"),
                           std::string::npos)
                     << n << report;
         },
         {},
         false},
        {"a file nobody may read, a video still arriving while its job runs, a text rewritten after its result "
         "and a photo that appears during the run",
         true,
         [](Scene& sc) {
             photo(sc.in / "open.jpg");
             photo(sc.in / "locked.jpg");
             fs::permissions(sc.in / "locked.jpg", fs::perms::none);
             make_video(sc.dir / "whole.mp4", {.width = 320, .height = 240, .seconds = 2, .rate = 25});
             const std::string whole = read_file(sc.dir / "whole.mp4");
             arrives_during_job(sc, sc.in / "clip.mp4", whole, whole.size() / 2, "ffprobe");
             write_file(sc.in / "notes.txt", "notes");
             photo(sc.dir / "later.jpg");
             // The photo that comes late is not part of the total, which was fixed by the scan:
             // open.jpg, locked.jpg and clip.mp4 make 3. It is reported as having appeared.
             after_the_scan(sc, [&sc] { fs::copy_file(sc.dir / "later.jpg", sc.in / "late.jpg"); });
             sc.r.host.on_progress = [&sc](const run::ProgressUpdate& u) {
                 if (u.fn == "notes.txt") write_file(sc.in / "notes.txt", "notes, and more");
             };
         },
         "Processing Finished with Errors",
         successfully(1, 3),
         false,
         {"Error reading {in}/locked.jpg: Permission denied",
          "Not processed: {in}/clip.mp4 changed while it was being read (is it still being copied?)",
          "Not processed: {in}/notes.txt changed after it was processed (run again to process it)",
          "Not processed: {in}/late.jpg appeared during the run", "Copied image: open.jpg"},
         {},
         [](Scene& sc) { EXPECT_EQ(files_under(sc.out), std::vector<std::string>{"Camera/open.jpg"}); },
         {"clip.mp4", "notes.txt", "late.jpg"}},
        // The last look at the inputs, by what a stat says of each one.
        {"an input rewritten to its own size with a new time after its result",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             sc.r.host.on_progress = [&sc](const run::ProgressUpdate& u) {
                 if (u.fn != "a.jpg") return;
                 std::string bytes = read_file(sc.in / "a.jpg");
                 // One byte in the middle is changed and the length kept, so the size says
                 // nothing. The new time is set 30 seconds on from the old one instead of left to
                 // the clock, so the two differ however fast the test runs.
                 bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
                 const auto t = fs::last_write_time(sc.in / "a.jpg");
                 write_file(sc.in / "a.jpg", bytes);
                 fs::last_write_time(sc.in / "a.jpg", t + std::chrono::seconds(30));
             };
         },
         "Processing Finished with Errors",
         successfully(0, 1),
         false,
         {"Not processed: {in}/a.jpg changed after it was processed (run again to process it)"},
         {},
         [](Scene& sc) { EXPECT_TRUE(files_under(sc.out).empty()); },
         {"a.jpg"}},
        {"an input deleted after its result",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             photo(sc.in / "b.jpg");
             sc.r.host.on_progress = [&sc](const run::ProgressUpdate& u) {
                 // Compare the case in which the input goes before its job: there nothing could be
                 // copied. Here the copy was made from the whole file, so a missing original is no
                 // reason to take it back.
                 if (u.fn == "a.jpg") fs::remove(sc.in / "a.jpg");
             };
         },
         "Processing Complete",
         successfully(2, 2),
         true,
         {"Copied image: a.jpg", "Copied image: b.jpg"},
         {"Not processed: ", "Output vanished"},
         // Its output holds what it held: it stays.
         [](Scene& sc) { EXPECT_EQ(files_under(sc.out), (std::vector<std::string>{"Camera/a.jpg", "Camera/b.jpg"})); },
         {"a.jpg"}},
        {"an input rewritten after the run found its output already there",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             write_file(sc.in / "notes.txt", "notes");
             earlier_run(sc.folders, sc.out);
             make_jpeg(sc.dir / "edited.jpg", DATE, 80, 60);
             sc.r.host.on_progress = [&sc](const run::ProgressUpdate& u) {
                 // The run has already judged both as done by an earlier run. The new content
                 // arrives after that verdict, so the last look at the inputs must withdraw it and
                 // bring the counts of existing files back to nought.
                 if (u.fn == "a.jpg" || u.fn == "notes.txt") {
                     fs::remove(sc.in / u.fn);
                     if (u.fn == "a.jpg")
                         fs::copy_file(sc.dir / "edited.jpg", sc.in / u.fn);
                     else
                         write_file(sc.in / u.fn, "other notes");
                 }
             };
         },
         "Processing Finished with Errors",
         successfully(0, 1),
         false,
         {"Skipped (Output exists): a.jpg", "Skipped (Unsupported file - Already Exists): notes.txt",
          "Not processed: {in}/a.jpg changed after it was processed (run again to process it)",
          "Not processed: {in}/notes.txt changed after it was processed (run again to process it)"},
         {},
         [](Scene& sc) {
             const run::RunStats& s = sc.r.host.outcome->s;
             EXPECT_EQ(s.exist_cnt + s.unsupported_exist_cnt, 0);
             // The outputs an earlier run made stay: they were made from the files as they were.
             EXPECT_EQ(files_under(sc.out), (std::vector<std::string>{"Camera/a.jpg", "Camera/notes.txt"}));
         },
         {"a.jpg", "notes.txt"}},
        {"a video and a text whose rest arrives right after their outputs were published",
         false,
         [](Scene& sc) {
             make_video(sc.dir / "whole.mp4", {.width = 320, .height = 240, .seconds = 2, .rate = 25});
             write_file(sc.dir / "whole.txt", std::string(3000, 'n'));
             // Each name is matched to its whole file by extension, so notes.txt begins as 1800 of
             // the 3000 bytes in whole.txt. The clip lacks its end and can at first be copied just
             // as a fallback.
             for (const char* n : {"clip.mp4", "notes.txt"}) cut(sc.dir / ("whole" + fs::path(n).extension().string()), sc.in / n, 60);
             // The copy from the phone goes on once the run has handled each file's result.
             sc.r.host.on_progress = [&sc](const run::ProgressUpdate& u) {
                 if (u.fn != "clip.mp4" && u.fn != "notes.txt") return;
                 const std::string whole = read_file(sc.dir / ("whole" + fs::path(u.fn).extension().string()));
                 write_file(sc.in / u.fn, whole);
             };
         },
         "Processing Finished with Errors",
         successfully(0, 1),
         false,
         {"Not processed: {in}/clip.mp4 changed after it was processed (run again to process it)",
          "Not processed: {in}/notes.txt changed after it was processed (run again to process it)",
          "Copied (Unsupported type): notes.txt"},
         {},
         [](Scene& sc) {
             const run::RunOutcome& o = *sc.r.host.outcome;
             EXPECT_EQ(o.s.fail_cnt, 1);
             EXPECT_EQ(o.s.unsupported_fail_cnt, 1);
             EXPECT_EQ(o.s.fallback_copy_cnt + o.s.direct_copy_cnt + o.s.unsupported_copy_cnt, 0);
             // Taking a verdict back has to reach the lists as well as the counters. An entry left
             // here would make the report speak of a copy that is no longer in the folder.
             EXPECT_TRUE(o.fallback_files_list.empty());
             EXPECT_TRUE(o.unsupported_log_list.empty());
             // The copies of the first part are gone: the next run makes them from the whole files.
             EXPECT_TRUE(files_under(sc.out).empty());
             WindowlessRun again;
             again.run(WindowlessRun::inputs(sc.folders, sc.out.string()));
             const run::RunStats& s = again.host.outcome->s;
             EXPECT_EQ(s.fail_cnt + s.unsupported_fail_cnt + s.fallback_copy_cnt, 0);
             EXPECT_EQ(read_file(sc.out / "Camera" / "notes.txt"), read_file(sc.dir / "whole.txt"));
             // The whole clip may be copied or converted; either is right, and the sum accepts
             // both. What counts is that it is made anew and not as a fallback.
             EXPECT_EQ(s.direct_copy_cnt + s.resized_cnt, 1);
         },
         {"clip.mp4", "notes.txt"}},
        {"a photo and a sub-folder copied into the input after the scan",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             photo(sc.dir / "later.jpg");
             after_the_scan(sc, [&sc] {
                 fs::copy_file(sc.dir / "later.jpg", sc.in / "b.jpg");
                 fs::create_directories(sc.in / "Trip" / "Day 1");
                 fs::copy_file(sc.dir / "later.jpg", sc.in / "Trip" / "Day 1" / "c.jpg");
                 // What a file manager leaves, and the run passes over wherever it lies.
                 write_file(sc.in / "Thumbs.db", "thumbnails");
             });
         },
         "Processing Finished with Errors",
         successfully(1, 1),
         false,
         {"Copied image: a.jpg", "Not processed: {in}/b.jpg appeared during the run",
          "Not processed: {in}/Trip appeared during the run"},
         {},
         [](Scene& sc) {
             // One for the photo and one for the new folder. The photo two levels down is covered
             // by the folder's line, and Thumbs.db is not counted at all.
             EXPECT_EQ(sc.r.host.outcome->s.appeared_cnt, 2);
             EXPECT_FALSE(any_starts(sc.log->messages(), "Not processed: " + (sc.in / "Trip").string() + "/"));
             EXPECT_FALSE(any_starts(sc.log->messages(), "Not processed: " + (sc.in / "Thumbs.db").string()));
             EXPECT_EQ(files_under(sc.out), std::vector<std::string>{"Camera/a.jpg"});
             EXPECT_NE(sc.report().find("\nInput Folders, entries that appeared during the run, not processed (check "
                                        "log): 2\n"),
                       std::string::npos);
         },
         {"b.jpg", "Trip/Day 1/c.jpg", "Thumbs.db"}},
        {"a cancel confirmed while the run looks at its inputs once more, every file done",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             sc.r.host.on_status = [&sc](const std::string& text) {
                 // When this status comes, every file has its result. A cancel has nothing left to
                 // stop, so the run must end as complete and not tell the user that files are
                 // missing.
                 if (text.rfind("Checking the input folders once more", 0) == 0) sc.r.cancel = true;
             };
         },
         "Processing Complete",
         successfully(1, 1),
         true,
         {"Copied image: a.jpg"},
         {"Cancelled: "}},
        {"a date write killed in an earlier run left ExifTool's temporary beside the copy",
         false,
         [](Scene& sc) {
             const fs::path left = left_undated_copy(sc);
             // ExifTool writes its new file under this name before it replaces the old one, and
             // refuses to write when the name is taken. The leftover must be gone before the date
             // is written, or the date could not get into the copy.
             write_file(left.string() + "_exiftool_tmp", "");
             sc.r.host.on_question = [](const std::string&, std::shared_ptr<run::AnswerHolder> h) {
                 h->set("inject");
             };
         },
         "Processing Complete",
         successfully(1, 1),
         true,
         {"Removed 1 temporary file left in the ZelvoFolder by an earlier run that was interrupted.",
          "Skipped (Output exists): IMG_20190714_101500.jpg"},
         {},
         [](Scene& sc) {
             const fs::path copy = sc.out / "Camera" / "IMG_20190714_101500.jpg";
             EXPECT_EQ(files_under(sc.out), std::vector<std::string>{"Camera/IMG_20190714_101500.jpg"});
             EXPECT_EQ(exiftool_read(copy, "DateTimeOriginal").substr(0, 10), "2019:07:14");
             EXPECT_EQ(sc.r.host.outcome->s.injected_cnt, 1);
             EXPECT_TRUE(sc.r.failed.snapshot().empty());
         }},
        {"a ZelvoFolder holding an earlier run's outputs, with a record file the run cannot write",
         true,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             photo(sc.in / "b.jpg");
             write_file(sc.in / "notes.txt", "notes");
             earlier_run(sc.folders, sc.out);
             const fs::path records = sc.out / SOURCE_RECORDS_NAME;
             // The earlier run may have had nothing to record, and then there would be no file to
             // make read-only. An empty one is put there so that the case does not depend on it.
             if (!fs::exists(records)) write_file(records, "");
             fs::permissions(records, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         ui::ZELVO_REFUSED_TITLE,
         "Process Stopped - The ZelvoFolder Cannot Be Used",
         false,
         {},
         {"Copied ", "Skipped ("},
         [](Scene& sc) { expect_not_started(sc); },
         {},
         false,
         true},
        {"a ZelvoFolder another run holds",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             write_file(sc.in / "notes.txt", "notes");
             earlier_run(sc.folders, sc.out);
             std::string why;
             std::shared_ptr<ZelvoFolderClaim> other = ZelvoFolderClaim::take(sc.out.string(), &why);
             ASSERT_TRUE(other) << why;
             // The other run holds the folder as long as the case's run lives.
             sc.r.host.on_status = [other](const std::string&) {};
         },
         ui::ZELVO_REFUSED_TITLE,
         "Process Stopped - The ZelvoFolder Cannot Be Used",
         false,
         {},
         {"Copied ", "Skipped ("},
         [](Scene& sc) { expect_not_started(sc); },
         {},
         false,
         true},
        {"a folder put at an output's name by another program during the run",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             photo(sc.in / "b.jpg");
             sc.r.host.on_progress = [&sc](const run::ProgressUpdate& u) {
                 if (u.fn != "b.jpg") return;
                 fs::remove(sc.out / "Camera" / "b.jpg");
                 // The folder is not empty, so it could not be removed as easily as an empty one.
                 // It has the photo's name but is no output: the run reports its copy as vanished
                 // and leaves the folder alone.
                 fs::create_directories(sc.out / "Camera" / "b.jpg" / "inside");
             };
         },
         "Processing Finished with Errors",
         successfully(2, 2),
         true,
         {"Copied image: a.jpg", "Copied image: b.jpg", "Output vanished from the ZelvoFolder during the run: {out}/Camera/b.jpg"},
         {"Output changed in the ZelvoFolder"},
         [](Scene& sc) {
             // The folder stays, whatever the run thought stood there.
             EXPECT_TRUE(fs::is_directory(sc.out / "Camera" / "b.jpg" / "inside"));
             EXPECT_EQ(sc.r.host.outcome->s.left_output_cnt, 0);
         },
         {},
         false},
        {"a file of the user's own removed from the ZelvoFolder by another program during the run",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             write_file(sc.in / "notes.txt", "notes");
             write_file(sc.out / "my list.txt", "the user's own");
             sc.r.host.on_progress = [&sc](const run::ProgressUpdate& u) {
                 // The file was there when the run counted the folder at the start. One other file
                 // before and one copied should make two, but one is left: this is the sum that
                 // the case lists as rightly not adding up.
                 if (u.fn == "notes.txt") fs::remove(sc.out / "my list.txt");
             };
         },
         "Processing Finished with Errors",
         successfully(1, 1),
         true,
         {"Copied image: a.jpg", "Copied (Unsupported type): notes.txt"},
         {},
         {},
         {},
         false,
         false,
         {"It must be 1 = 1+1-0=2"}},
        // The program's own look at a HEIC's item table, before libheif opens it, whatever the
        // table's fields claim: no more steps than the file has bytes, the file read in large pieces.
        {"a HEIC whose item table gives each of its items 65,535 extents held in no bytes",
         false,
         [](Scene& sc) {
             heif::write_zero_byte_extents(sc.in / "IMG_20210315_093001.heic", 1 << 20);
             watch_heif_checks();
         },
         "Processing Finished with Errors",
         successfully(0, 1),
         true,
         {"Error processing IMG_20210315_093001.heic: its tags take 65535 MB, more than any phone writes into a "
          "photo (16 MB at most are read). Attempting fallback copy.",
          "Copied as Fallback - Could not be read or converted as an image, copied as it is; check it before "
          "deleting its original: IMG_20210315_093001.heic"},
         {},
         [](Scene& sc) {
             heif_checks_bounded(sc.in / "IMG_20210315_093001.heic");
             same_as_inputs(sc, {"IMG_20210315_093001.heic"});
         }},
        {"a HEIC photo with a megabyte of empty boxes before its item table",
         false,
         [](Scene& sc) {
             make_heic(sc.in / "IMG_20210315_093002.heic", 640, 480);
             std::string empty;
             // 1 MiB divided by 8 bytes makes 131,072 empty boxes. A walk may step on each of them
             // and still stay below one step per byte, but it must not go to the disk for every
             // header: the file's size allows it fewer than a hundred reads.
             for (int i = 0; i < (1 << 20) / 8; ++i) empty += heif::box("free", "");
             heif::insert_before_meta(sc.in / "IMG_20210315_093002.heic", empty);
             watch_heif_checks();
         },
         "Processing Complete",
         successfully(1, 1),
         true,
         {"Resized/converted image: IMG_20210315_093002.heic to .jpg + Date Missing (Ignored)"},
         {"Error processing "},
         [](Scene& sc) {
             heif_checks_bounded(sc.in / "IMG_20210315_093002.heic");
             EXPECT_EQ(files_under(sc.out), std::vector<std::string>{"Camera/IMG_20210315_093002.jpg"});
         }},

        // ---- A rerun reports each output as the run that made it did, and writes into none it
        // does not make again.
        {"a JPEG cut short by an interrupted copy from the phone, run again with its input untouched",
         false,
         [](Scene& sc) {
             photo(sc.dir / "whole.jpg");
             cut(sc.dir / "whole.jpg", sc.in / "IMG_0001.jpg", 60);
             earlier_runs(sc, 1);
         },
         "Processing Finished with Errors",
         successfully(0, 1),
         true,
         {"Skipped (Output exists): IMG_0001.jpg"},
         {"Copied as Fallback", "Making again: "},
         [](Scene& sc) {
             const std::string prefix = "Error processing IMG_0001.jpg: ", suffix = ". Attempting fallback copy.";
             std::string reason;
             // Cuts the reason out of the earlier run's error line by taking off the known
             // beginning and end. The length test keeps the subtraction from going below zero. The
             // reason is read from the log because its wording comes from the library that failed
             // to read the picture.
             for (const auto& m : sc.earlier_log)
                 if (m.rfind(prefix, 0) == 0 && m.size() > prefix.size() + suffix.size())
                     reason = m.substr(prefix.size(), m.size() - prefix.size() - suffix.size());
             ASSERT_FALSE(reason.empty());
             EXPECT_EQ(sc.r.host.outcome->s.fallback_exist_cnt, 1);
             const std::string report = sc.report();
             // The rerun makes no copy, so it cannot know the reason from its own work. The report
             // has to give the one the earlier run found, in the same block and under the same
             // line of 61 signs as a new fallback.
             EXPECT_NE(report.find("\n1 Files Failed and Copied as Fallback\n" + std::string(61, '=') + "\n" +
                                   (sc.out / "Camera" / "IMG_0001.jpg").string() +
                                   " - Copied as Fallback by an earlier run: " + escape_controls(reason) + "\n"),
                       std::string::npos)
                 << report;
             same_as_inputs(sc, {"IMG_0001.jpg"});
         }},
        {"an animated PNG copied unchanged, run three times with every missing date written from its name",
         false,
         [](Scene& sc) {
             make_frames(sc.in / "IMG_20210315_093003.png", 5);
             // Two runs here and the case's own make three. The bytes are compared after each,
             // since a date written into the copy in any one of them would show at once and not
             // just at the end.
             for (int run = 1; run <= 2; ++run) {
                 earlier_runs(sc, 1, "inject");
                 same_as_inputs(sc, {"IMG_20210315_093003.png"});
             }
             sc.r.host.on_question = [](const std::string&, std::shared_ptr<run::AnswerHolder> h) { h->set("inject"); };
         },
         "Processing Complete",
         successfully(1, 1),
         true,
         {"Skipped (Output exists): IMG_20210315_093003.png"},
         {},
         [](Scene& sc) {
             EXPECT_EQ(sc.r.host.outcome->s.injected_cnt, 0);
             EXPECT_TRUE(sc.r.host.questions.empty());
             EXPECT_NE(sc.report().find("\nSuccessfully Fixed (Auto): \t\t0\n"), std::string::npos);
             same_as_inputs(sc, {"IMG_20210315_093003.png"});
         }},
        {"a JPEG copied as a fallback while it was cut short, copied whole from the phone since",
         false,
         [](Scene& sc) {
             photo(sc.dir / "whole.jpg");
             cut(sc.dir / "whole.jpg", sc.in / "IMG_0001.jpg", 60);
             earlier_runs(sc, 1);
             // The name stays and the bytes grow to the whole photo. The old copy was a fallback
             // of this same input, so it may be replaced, where a copy made from some other file
             // would have to be left.
             fs::copy_file(sc.dir / "whole.jpg", sc.in / "IMG_0001.jpg", fs::copy_options::overwrite_existing);
         },
         "Processing Complete",
         successfully(1, 1),
         true,
         {"Making again: {out}/Camera/IMG_0001.jpg was copied as a fallback of {in}/IMG_0001.jpg by an earlier run",
          "Copied image: IMG_0001.jpg"},
         {"Skipped (Output exists)", "Not processed: "},
         [](Scene& sc) {
             EXPECT_EQ(sc.r.host.outcome->s.remade_cnt, 1);
             EXPECT_TRUE(sc.r.host.outcome->fallback_files_list.empty());
             same_as_inputs(sc, {"IMG_0001.jpg"});
         }},
        {"a photo's output rewritten in place by another program to its own size, with other bytes and a new time",
         false,
         [](Scene& sc) {
             photo(sc.in / "a.jpg");
             sc.r.host.on_progress = [&sc](const run::ProgressUpdate& u) {
                 if (u.fn != "a.jpg") return;
                 const fs::path output = sc.out / "Camera" / "a.jpg";
                 std::string bytes = read_file(output);
                 // Inverting 64 bytes is certain to change them all, and the length remains. Size
                 // and place look right, so the new time and the bytes are what can give the
                 // change away.
                 for (size_t at = bytes.size() / 2; at < bytes.size() / 2 + 64; ++at) bytes[at] = static_cast<char>(~bytes[at]);
                 write_file(output, bytes);
                 set_mtime(output, std::chrono::seconds(1600000000));
                 fs::copy_file(output, sc.dir / "theirs.jpg");
             };
         },
         "Processing Finished with Errors",
         successfully(0, 1),
         false,
         {"Copied image: a.jpg", "Output changed in the ZelvoFolder during the run: {out}/Camera/a.jpg"},
         {"Not processed: "},
         [](Scene& sc) {
             EXPECT_EQ(sc.r.host.outcome->s.fail_cnt, 1);
             EXPECT_EQ(sc.r.host.outcome->s.direct_copy_cnt, 0);
             // The other program's file is left as it left it.
             EXPECT_TRUE(read_file(sc.out / "Camera" / "a.jpg") == read_file(sc.dir / "theirs.jpg"));
         },
         {},
         false},
        {"another program's photo put at the name of a fallback copy the run is making again",
         false,
         [](Scene& sc) {
             photo(sc.dir / "whole.jpg");
             cut(sc.dir / "whole.jpg", sc.in / "IMG_0001.jpg", 60);
             earlier_runs(sc, 1);
             fs::copy_file(sc.dir / "whole.jpg", sc.in / "IMG_0001.jpg", fs::copy_options::overwrite_existing);
             make_jpeg(sc.dir / "theirs.jpg", "2020:01:01 09:00:00", 80, 60);
             fs::copy_file(sc.dir / "theirs.jpg", sc.dir / "kept.jpg");
             // It comes as the finished copy is about to take the old one's place.
             const std::string output = (sc.out / "Camera" / "IMG_0001.jpg").string();
             sc.keep = std::make_shared<DiskEventLog>([&sc, output](const std::string& event) {
                 // The log calls this just before the new copy would take the old one's place, the
                 // last moment at which another program can step in. Once the photo is moved it is
                 // no longer at its first path, so a second such event does nothing.
                 if (event == "replacing " + output && fs::exists(sc.dir / "theirs.jpg"))
                     fs::rename(sc.dir / "theirs.jpg", output);
             });
         },
         "Processing Finished with Errors",
         successfully(0, 1),
         false,
         {"Making again: {out}/Camera/IMG_0001.jpg was copied as a fallback of {in}/IMG_0001.jpg by an earlier run",
          "Not processed: {out}/Camera/IMG_0001.jpg already exists, and nothing shows it was made from this file"},
         {"Copied image: "},
         [](Scene& sc) {
             // Proves that the event came and the photo was moved. If it had not been, the run
             // would have finished its copy undisturbed and the comparison below would be about
             // something else.
             EXPECT_FALSE(fs::exists(sc.dir / "theirs.jpg"));
             EXPECT_TRUE(read_file(sc.out / "Camera" / "IMG_0001.jpg") == read_file(sc.dir / "kept.jpg"));
         }},
        // Opened by the image library, each took hundreds of megabytes and came out as a JPEG of
        // 126 MB. Neither the library nor ExifTool reads such tags: the copy is the original's bytes.
        {"a PNG and a TIFF of 64 x 64 whose XMP takes 120 MB",
         false,
         [](Scene& sc) {
             for (const char* n : {"IMG_20210315_093021.png", "IMG_20210315_093022.tif"})
                 write_picture_with_xmp(sc.in / n, std::size_t{120} << 20);
         },
         "Processing Finished with Errors",
         successfully(0, 2),
         true,
         [] {
             const std::string why =
                 "its tags take 121 MB, more than any phone writes into a photo (16 MB at most are read)";
             std::vector<std::string> lines;
             for (const std::string n : {"IMG_20210315_093021.png", "IMG_20210315_093022.tif"}) {
                 // Each picture has three lines: why it could not be converted, what was done
                 // instead, and why its tags could not be read. Just the middle one counts as its
                 // outcome.
                 lines.push_back("Error processing " + n + ": " + why + ". Attempting fallback copy.");
                 lines.push_back("Copied as Fallback - Could not be read or converted as an image, copied as it is; "
                                 "check it before deleting its original: " + n);
                 lines.push_back("Metadata Error " + n + ": its tags cannot be read: " + why);
             }
             return lines;
         }(),
         {"Resized/converted "},
         [](Scene& sc) {
             EXPECT_EQ(sc.r.host.outcome->s.fallback_copy_cnt, 2);
             same_as_inputs(sc, {"IMG_20210315_093021.png", "IMG_20210315_093022.tif"});
         }},
        {"a staging folder whose record file holds 200,000 lines of outputs moved off since",
         false,
         [](Scene& sc) {
             make_image(sc.in / "IMG_20210315_093001.png", {.date_time_original = DATE});
             make_video(sc.in / "VID_20210315_093002.mp4", {.creation_time = "2021-03-15T09:30:02Z"});
             earlier_run(sc.folders, sc.out);
             // Each batch converted, then moved off to the archive: its lines stay.
             std::string lines;
             for (int i = 0; i < 200000; ++i) {
                 // Every number is shifted by `i`, so no two lines share an identity, and none can
                 // be mistaken for another because of the made-up values.
                 const InputIdentity id{SourceIdentity{3000000 + i, 0x0123456789abcdefull + i},
                                        InputIdentity::Whole{0xfedcba9876543210ull - i, platform::FileTime::from_parts(1615802400 + i, 0)}};
                 lines += record_line("Camera/IMG_2019" + std::to_string(1000000 + i) + ".jpg",
                                      SourceRecord{SourceRecord::Kind::Made, OutputState::Finished, 900000 + i,
                                                   platform::FileTime::from_parts(1615802400 + i, 0), id}) +
                          "\n";
             }
             // Added behind the earlier run's own lines, which have to survive. Written over them,
             // the two outputs that are present would have lost their records.
             std::ofstream(sc.out / std::string(SOURCE_RECORDS_NAME), std::ios::app | std::ios::binary) << lines;
             ASSERT_GT(fs::file_size(sc.out / std::string(SOURCE_RECORDS_NAME)),
                       static_cast<std::uintmax_t>(RECORDS_FLOOR_BYTES));
             // A new picture, made after the earlier run, gives the case's run something to
             // record, so the record file is in use and not just read.
             make_image(sc.in / "IMG_20210315_093003.png", {.date_time_original = DATE});
         },
         "Processing Complete",
         successfully(3, 3),
         true,
         {"Skipped (Output exists): IMG_20210315_093001.png", "Skipped (Output exists): VID_20210315_093002.mp4"},
         {"Not processed: "},
         [](Scene& sc) {
             // The records of the outputs present, and nothing else.
             std::ifstream in(sc.out / std::string(SOURCE_RECORDS_NAME), std::ios::binary);
             std::string line;
             ASSERT_TRUE(std::getline(in, line));
             EXPECT_EQ(line, std::string(RECORD_FILE_HEADER));
             std::set<std::string> named;
             while (std::getline(in, line)) {
                 const auto record = parse_record_line(line);
                 ASSERT_TRUE(record) << line;
                 // A set refuses a name it already holds, so this fails when an output has two
                 // lines in the file. The comparison below then shows that the three present
                 // outputs are named and that the 200,000 others are gone.
                 EXPECT_TRUE(named.insert(record->first).second) << line;
             }
             EXPECT_EQ(named, (std::set<std::string>{"Camera/IMG_20210315_093001.jpg", "Camera/IMG_20210315_093003.jpg",
                                                     "Camera/VID_20210315_093002.mp4"}));
         }},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scene for each case: new folders, a new host and new counters, so no case can lean
        // on what another left. What it holds is released at the end of the pass.
        Scene sc;
        fs::create_directories(sc.in);
        c.make(sc);
        // A set-up that failed half-way would make all later checks fail for the wrong reason, so
        // the whole test stops here. The trace names the case.
        if (HasFatalFailure()) return;
        if (!sc.cannot.empty()) {
            std::cout << "[  SKIPPED ] " << c.what << ": " << sc.cannot << "\n";
            continue;
        }
        // Taken after the set-up and before the run, so the changes a case makes beforehand belong
        // to the starting state. A file that arrives during the run is not in it, and its outcome
        // line is not asked for below.
        std::map<std::string, Snapshot> before;
        for (const auto& f : sc.folders)
            if (fs::exists(f)) before[f] = snapshot(f);
        // Every file the inputs hold, as root sees them.
        std::vector<fs::path> files;
        for (const auto& [f, snap] : before)
            for (const auto& [rel, file] : snap) files.push_back(fs::path(f) / rel);
        // Collected for the count of outcome lines: a file in a folder that cannot be entered may
        // have no line of its own, and the folder's line then stands for it.
        std::vector<fs::path> unlisted;  // folders whose files the run cannot know by name
        for (const auto& f : sc.folders)
            if (fs::exists(f))
                for (auto& e : fs::recursive_directory_iterator(f))
                    if (e.is_directory() && (e.status().permissions() & fs::perms::owner_exec) == fs::perms::none)
                        unlisted.push_back(e.path());

        const run::RunInputs i = sc.inputs();
        sc.log.emplace();
        ui::ScanResult scan;
        // The input page's scan is part of the same step as the run, so both see the files with
        // the same rights. Done outside, the scan would read folders that were closed to the run.
        const auto go = [&] {
            sc.started = run::wall_clock_now();
            sc.r.run(i);
            scan = ui::scan_inputs(sc.folders, {});
        };
        if (c.without_rights) {
            // A file without any rights, given to without_file_rights along with the work to do.
            // When it answers that the work was not done, the case is passed over.
            write_file(sc.dir / "probe", "");
            fs::permissions(sc.dir / "probe", fs::perms::none);
            const bool ran = without_file_rights(sc.dir / "probe", go);
            // The rights come back before anything else looks at the folders, the early `continue`
            // included, so that the snapshots can be taken and the folder removed. Each folder is
            // opened up while the iterator stands on it, before it steps inside.
            for (auto& e : fs::recursive_directory_iterator(sc.dir.path()))
                if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
            if (!ran) {
                std::cout << "[  SKIPPED ] " << c.what << ": this process reads files whatever their rights\n";
                continue;
            }
        } else {
            go();
        }

        // One finish, neither none nor two. It must be an ASSERT, since the next line reads the
        // outcome, which exists just when the run has posted it.
        ASSERT_EQ(sc.r.host.finishes, 1);
        const run::RunOutcome& o = *sc.r.host.outcome;
        const run::RunStats& s = o.s;
        const auto lines = sc.log->messages();
        for (const auto& l : c.lines) EXPECT_TRUE(contains(lines, expand(l, sc))) << expand(l, sc);
        for (const auto& a : c.absent) EXPECT_FALSE(any_starts(lines, a)) << a;

        // The headline is built from a fresh look at the output folder, as the window would do, so
        // it has to agree with both the run's counts and the disk.
        const ui::SummaryHeadline headline =
            ui::summary_headline(sc.report_input(), scan_folder_composition(sc.out.string()));
        EXPECT_EQ(headline.title, c.title);
        EXPECT_EQ(headline.message, c.title == "Processing Complete" ? ALL_WELL : CAUTION);
        const std::string text = sc.report();
        // Asks for the whole line, with a line break on both sides. A header that merely begins as
        // expected, or stands inside a longer line, is not accepted.
        const auto has = [&](const std::string& line) { return text.find("\n" + line + "\n") != std::string::npos; };
        EXPECT_TRUE(has(c.header)) << text;
        EXPECT_EQ(!o.zelvo_refusal.empty(), c.refused) << o.zelvo_refusal;
        // A refusal comes first, since the folders were then not checked and neither flag has a
        // meaning. The two texts differ: the inputs are unchecked, while the output folder is
        // unusable.
        const std::string input_check = c.refused ? "Not Checked" : c.input_check_ok ? "OK" : "Check Extended Log";
        const std::string zelvo_check = c.refused ? "Cannot Be Used" : c.zelvo_check_ok ? "OK" : "Check Extended Log";
        EXPECT_TRUE(has("Input Folders Check: \t-> " + input_check)) << text;
        EXPECT_TRUE(has("ZelvoFolder Check: \t-> " + zelvo_check)) << text;
        EXPECT_TRUE(datefix_adds_up(text)) << text;
        // Every file accounted for, every verification sum of the report adds up.
        for (const auto& line : sums_not_adding_up(text))
            if (!contains(c.sums_off, line)) ADD_FAILURE() << line << "\n" << text;
        for (const auto& line : c.sums_off) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

        // Each file in exactly one counter, and the output folder holding what the counters say.
        EXPECT_EQ(s.resized_cnt + s.direct_copy_cnt + s.fallback_copy_cnt + s.exist_cnt + s.skip_cnt +
                      s.meta_skip_cnt + s.fail_cnt + s.cancelled_cnt,
                  o.input_media_cnt);
        EXPECT_EQ(s.unsupported_copy_cnt + s.unsupported_exist_cnt + s.unsupported_fail_cnt +
                      s.unsupported_cancelled_cnt,
                  o.total_in - o.input_media_cnt);
        const FolderComposition end = scan_folder_composition(sc.out.string());
        if (c.zelvo_check_ok) {
            // What was there, plus what was made, less what took the place of an old output. In
            // the rerun of the lost tags that is 1 + 1 - 1 = 1. The disk is scanned for the left
            // side, so a miscounted file cannot hide.
            EXPECT_EQ(end.media_cnt, o.zelvo_stats_start.media_cnt + s.resized_cnt + s.direct_copy_cnt +
                                      s.fallback_copy_cnt - s.remade_cnt);
            EXPECT_EQ(end.other_cnt, o.zelvo_stats_start.other_cnt + s.unsupported_copy_cnt);
        }
        for (const auto& f : files_under(sc.out)) EXPECT_EQ(f.find(".zelvo-"), std::string::npos) << f;

        // Each file found ends in exactly one outcome line (or its report line when left out).
        if (!o.stopped_by_error && !c.refused) {
            for (const auto& file : files) {
                const std::string name = file.filename().string(), stem = file.stem().string();
                // The name may end the line ("Copied image: a.jpg"), be followed by more
                // ("still.webp to .jpg"), or stand in a path before a reason ("/locked.jpg:
                // Permission denied"). A "Not processed" line may name the output instead, so
                // there the stem is enough: the line for a PNG speaks of the .jpg it would have
                // become.
                const auto names = [&](const std::string& l) {
                    if (l.size() >= name.size() && l.compare(l.size() - name.size(), name.size(), name) == 0) return true;
                    if (l.find(": " + name + " ") != std::string::npos) return true;
                    if (l.find("/" + name + ":") != std::string::npos) return true;
                    return l.rfind("Not processed: ", 0) == 0 && l.find("/" + stem + ".") != std::string::npos;
                };
                int n = 0;
                for (const auto& l : lines)
                    if (is_outcome_line(l) && names(l)) ++n;
                // A verdict taken back when the run looks at its inputs once more replaces the
                // file's earlier line.
                if (contains(lines, "Not processed: " + file.string() +
                                        " changed after it was processed (run again to process it)"))
                    --n;
                // A photo in a folder that could not be listed has no line, and the folder's error
                // gives it one. In a folder that can be listed but not entered the files have
                // their own lines and the folder has none, so nothing is counted twice.
                for (const auto& folder : unlisted)
                    if (file.string().rfind(folder.string() + "/", 0) == 0 &&
                        contains(lines, "Error reading " + folder.string() + ": Permission denied"))
                        ++n;
                if (contains(o.unsupported_skipped_list, file.string())) ++n;
                EXPECT_EQ(n, 1) << file;
            }
        }
        // The input page's scan sorts the entries as the run does (when it sees what the run saw).
        if (!o.stopped_by_error && !o.cancelled && c.changed.empty() && !c.refused) {
            EXPECT_EQ(scan.unsupported_count, o.input_unsupp_cnt);
            if (s.unread_cnt == 0) {
                EXPECT_EQ(scan.files_found, o.input_media_cnt + o.input_unsupp_cnt);
            }
        }
        // The pair is a copy, so taking the changed files out leaves `before` as it was. They are
        // taken out of both sides, and in the main input folder alone, since the paths are
        // relative to it.
        for (auto [folder, snap] : before) {
            Snapshot now = snapshot(folder);
            for (const auto& rel : c.changed) {
                if (folder != sc.in.string()) continue;
                snap.erase(rel);
                now.erase(rel);
            }
            EXPECT_EQ(now, snap) << folder;
        }
        // Last, because it may start further runs into the same folder or change what lies there.
        // Earlier, it would spoil the checks that compare the disk with this run's counts.
        if (c.extra) c.extra(sc);
    }
}

}  // namespace
