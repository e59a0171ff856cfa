// A whole run through the real window, from Start to the saved run log, over an input tree made
// by the real tools, checked as a user would check the output folder afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <vips/vips8>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "base/constants.h"
#include "base/image_library.h"
#include "media/engine/source_records.h"
#include "media/metadata/capture_date.h"
#include "run/worker_pool.h"
#include "platform/process.h"
#include "support/engine_fixtures.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/media_fixtures.h"
#include "ui/run/step4_progress.h"
#include "ui/selection/selection_gui_fixture.h"
#include "ui/shell/step0_welcome.h"
#include "ui/shell/step3_settings.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {

// Every regular file below `dir`, relative path -> bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = read_file(e.path());
    return out;
}

std::set<std::string> files_below(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), dir).string());
    return out;
}

struct VideoInfo {
    std::string codec;
    int width = 0, height = 0;
};
VideoInfo probe(const fs::path& p) {
    auto r = platform::run_process(FFPROBE_PATH(), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                    "stream=codec_name,width,height", "-of", "csv=p=0", p.string()},
                                   {.timeout = std::chrono::seconds(60)});
    VideoInfo v;
    std::string line = r.out.substr(0, r.out.find('\n'));
    std::stringstream s(line);
    std::string w, h;
    std::getline(s, v.codec, ',');
    std::getline(s, w, ',');
    std::getline(s, h, ',');
    if (!w.empty()) v.width = std::stoi(w);
    if (!h.empty()) v.height = std::stoi(h);
    return v;
}

bool is_jpeg(const fs::path& p) { return read_file(p).rfind("\xFF\xD8\xFF", 0) == 0; }
bool is_mp4(const fs::path& p) { return read_file(p).substr(4, 4) == "ftyp"; }

// The processes whose parent is this one, as "pid name".
std::vector<std::string> child_processes() {
    std::vector<std::string> out;
    const std::string me = std::to_string(::getpid());
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string stat = read_file(e.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == me && state != "Z") out.push_back(e.path().filename().string() + " " + stat.substr(0, close + 1));
    }
    return out;
}
int children_named(const std::string& name) {
    int n = 0;
    for (const auto& c : child_processes())
        if (c.find("(" + name + ")") != std::string::npos) ++n;
    return n;
}
bool has_child_named(const std::string& name) { return children_named(name) > 0; }

// True when the whole file decodes without an error: every pixel of a photo, every frame of a video.
bool decodes_whole(const fs::path& p) {
    auto r = platform::run_process(FFMPEG_PATH(), {"-v", "error", "-xerror", "-i", p.string(), "-f", "null", "-"},
                                   {.timeout = std::chrono::seconds(120)});
    return r.ok() && r.err.empty();
}

// A photo whose upper half is red and lower half blue, as stored; the orientation tag turns it.
void make_halves(const fs::path& p, int w, int h) {
    ensure_image_library();
    vips::VImage red = vips::VImage::black(w, h / 2, vips::VImage::option()->set("bands", 3)).linear({1, 1, 1}, {220, 20, 20});
    vips::VImage blue = vips::VImage::black(w, h - h / 2, vips::VImage::option()->set("bands", 3)).linear({1, 1, 1}, {20, 20, 220});
    red.join(blue, VIPS_DIRECTION_VERTICAL).cast(VIPS_FORMAT_UCHAR).jpegsave(p.string().c_str());
}

class WholeRunGui : public SelectionGuiTest {
protected:
    ui::AppOptions real_tools() {
        auto o = selection_options();
        o.tool_paths = {EXIFTOOL_PATH(), FFMPEG_PATH(), FFPROBE_PATH()};
        return o;
    }
    // The real tools, but the video encodes after the first `whole` of them never end on their
    // own (the real FFmpeg plays their input over and over): only a stop ends them, so a close or
    // a cancel that waited for them would wait for ever, however fast or loaded the machine.
    ui::AppOptions real_tools_with_endless_encodes(int whole) {
        const fs::path bin = endless_tools.path();
        write_script(bin / "ffmpeg",
                     "if [ \"$1\" = -y ] && [ \"$2\" = -i ]; then\n"
                     "  n=0\n"
                     "  while [ $n -lt " + std::to_string(whole) + " ] && ! mkdir '" + (bin / "whole-").string() +
                         "'$n 2>/dev/null; do n=$((n+1)); done\n"
                     "  if [ $n -ge " + std::to_string(whole) + " ]; then shift; exec '" + FFMPEG_PATH() +
                         "' -y -stream_loop -1 \"$@\"; fi\n"
                     "fi\n"
                     "exec '" + FFMPEG_PATH() + "' \"$@\"");
        fs::create_symlink(FFPROBE_PATH(), bin / "ffprobe");
        auto o = real_tools();
        o.tool_paths.ffmpeg = (bin / "ffmpeg").string();
        o.tool_paths.ffprobe = (bin / "ffprobe").string();
        return o;
    }
    TempDir endless_tools;
    ui::Step4Progress& progress() { return dynamic_cast<ui::Step4Progress&>(*app->frames.at("Step4Progress")); }
    ui::Step3Settings& settings() { return dynamic_cast<ui::Step3Settings&>(*app->frames.at("Step3Settings")); }
    ui::Step0Welcome& welcome() { return dynamic_cast<ui::Step0Welcome&>(*app->frames.at("Step0Welcome")); }

    // The Tk entries below `w`, in stacking order.
    std::vector<std::string> entries(const std::string& w) {
        std::vector<std::string> out;
        for (const auto& d : descendants(w)) {
            std::string cls = interp->text("winfo", "class", d);
            if (cls == "TEntry" || cls == "Entry") out.push_back(d);
        }
        return out;
    }

    const std::string CAMERA = "Camera \xF0\x9F\x93\xB7";
    const std::string TRIP = "Trip 2018-06-10";
    fs::path camera() { return root / CAMERA; }
    fs::path trip() { return root / TRIP; }
    fs::path out() { return root / "ZelvoFolder"; }

    void make_inputs() {
        fs::create_directories(camera());
        fs::create_directories(trip());
        make_jpeg(camera() / "IMG_0001 \xE5\x86\x99\xE7\x9C\x9F.jpg", "2021:03:15 10:00:00", 800, 600);
        make_halves(camera() / "turned.jpg", 800, 600);
        exiftool_write(camera() / "turned.jpg",
                       {"-overwrite_original", "-Orientation#=6", "-DateTimeOriginal=2020:08:01 09:00:00"});
        make_jpeg(camera() / "IMG_20190521_101010.jpg", "", 320, 240);
        make_jpeg(camera() / "undated photo.jpg", "", 320, 240);
        make_jpeg(camera() / "dup.jpg", "2022:01:01 08:00:00", 320, 240);
        make_image(camera() / "dup.png", {}, 64, 48);
        make_video(camera() / "small.mp4", {.width = 320, .height = 240, .seconds = 1, .rate = 10,
                                            .creation_time = "2021-05-01T12:00:00Z"});
        make_video(camera() / "big.mp4", {.width = 960, .height = 540, .seconds = 1, .rate = 10,
                                          .creation_time = "2021-05-02T12:00:00Z", .extra_args = {"-b:v", "4M"}});
        make_video(camera() / "VID_20200704_101500.mp4", {.width = 540, .height = 960, .seconds = 1, .rate = 10});
        write_file(camera() / "notes.txt", "a note");
        write_file(camera() / "Thumbs.db", "thumbs");
        fs::create_directories(trip());
        make_jpeg(trip() / "beach.jpg", "", 320, 240);
        make_heic(trip() / "photo.heic", 96, 64);
        // A palette PNG, as screenshots are often saved.
        auto r = platform::run_process(FFMPEG_PATH(), {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1",
                                                       "-pix_fmt", "pal8", (trip() / "palette.png").string()},
                                       {.timeout = std::chrono::seconds(60)});
        ASSERT_TRUE(r.ok()) << r.err;
        write_file(trip() / "menu with space.pdf", "%PDF-1.4 not really");
        fs::create_directories(out());
    }

    // Start, the inputs through the tree, the scan's dialogs, the output folder and the settings.
    // The first run over the generated tree takes the screenshots.
    void walk_to_processing(bool first_run, const std::vector<std::string>& inputs = {}, bool scan_dialogs = true) {
        ASSERT_TRUE(pump_until([&] { return welcome().btn_start.state() == ui::State::Normal; }, 60000));
        if (first_run) shot("e2e_01_welcome");
        welcome().btn_start.invoke();
        ASSERT_TRUE(pump_until([&] { return page_on_top() == "Step1SelectInputs"; }));
        if (first_run) {
            add_from_root({CAMERA, TRIP});
            shot("e2e_02_inputs");
        } else if (!inputs.empty()) {
            add_from_root(inputs);
        }
        if (scan_dialogs) {
            answer_dialogs({
                {"Zelvorant: Warning - Filename Conflicts Detected",
                 [&, first_run](const std::string& w) {
                     if (first_run) shot("e2e_03_duplicate_names");
                     press_button(w, "Continue");
                 }},
                {"Zelvorant: Warning - Unsupported File Types",
                 [&, first_run](const std::string& w) {
                     if (first_run) shot("e2e_04_unsupported");
                     press_button(w, "Copy");
                 }},
            });
        }
        inputs_page().btn_next.invoke();
        ASSERT_TRUE(pump_until([&] { return page_on_top() == "Step2SelectOutput"; }, 60000));
        ASSERT_TRUE(dialogs_done());
        auto& t = *output_page().tree;
        const std::string top = t.tree.children("")[0];
        if (!t.tree.is_open(top)) open_row(t, top);
        t.tree.selection_set({row(t, top, "ZelvoFolder")});
        interp->update();
        if (first_run) shot("e2e_05_output");
        output_page().btn_next.invoke();
        ASSERT_TRUE(pump_until([&] { return page_on_top() == "Step3Settings"; }));
        settings().img_size_menu.set("480");
        settings().vid_size_menu.set("480");
        settings().vid_fmt_menu.set(".mp4");
        interp->update();
        if (first_run) shot("e2e_06_settings");
    }

    // The text of the newest run log in the output folder.
    std::string run_log() {
        std::vector<fs::path> logs;
        for (const auto& e : fs::directory_iterator(out()))
            if (e.path().filename().string().rfind("Zelvorant_log_", 0) == 0) logs.push_back(e.path());
        std::sort(logs.begin(), logs.end());
        return logs.empty() ? "" : read_file(logs.back());
    }

    void first_run_checked(ScriptedBoxes& boxes);
};

// The first run over the generated tree, through every page and dialog, with its outputs, dates
// and run log checked.
void WholeRunGui::first_run_checked(ScriptedBoxes& boxes) {
    // The program's own temporary files go to a folder of this test's, to be checked afterwards.
    TempDir temp;
    ScopedEnv temp_env;
    temp_env.set("TMPDIR", temp.path().string());
    make_inputs();
    const auto inputs_before = snapshot(root.path());
    make_app(real_tools());
    held_runs->release = true;

    walk_to_processing(true);
    const auto skipped = *app->conflict_skipped_files;
    ASSERT_EQ(skipped.size(), 1u) << "one of dup.jpg and dup.png";
    const bool png_skipped = skipped[0] == (camera() / "dup.png").string();

    answer_dialogs({
        {"Zelvorant: Warning - Missing 'Create Date' Metadata",
         [&](const std::string& w) {
             shot("e2e_08_missing_date");
             invoke(find_containing(w, "Don't ask me again"));
             press_button(w, "DateFix Auto (Recommended)");
         }},
        {"Zelvorant: DateFix - Manual Repair",
         [&](const std::string& w) {
             const std::string name = find_containing(w, "undated photo.jpg");
             ASSERT_FALSE(name.empty());
             auto e = entries(interp->text("winfo", "parent", name));
             ASSERT_EQ(e.size(), 1u);
             interp->call({e[0], "insert", "0", "20170910"});
             boxes.answers = {true};  // the copies left without a date stay so
             interp->update();
             shot("e2e_09_manual_fix");
             press_button(w, "Process Repairs");
         }},
        {"Zelvorant: Processing Log",
         [&](const std::string& w) {
             shot("e2e_10_summary");
             press_button(w, "OK");
         }},
    });
    settings().btn_start.invoke();
    ASSERT_TRUE(pump_until([&] { return page_on_top() == "Step4Progress"; }));
    pump(300);
    shot("e2e_07_processing");
    ASSERT_TRUE(pump_until([&] { return dialogs_done() && page_on_top() == "Step0Welcome" && !progress().busy(); }, 120000))
        << "dialogs answered: " << titles_seen.size() << " page " << page_on_top() << " busy " << progress().busy()
        << " boxes " << boxes.calls.size() << (boxes.calls.empty() ? "" : " last " + boxes.calls.back().title);
    shot("e2e_11_welcome_again");

    // Nothing temporary is left behind in the temporary folder either.
    for (const auto& f : files_below(temp.path())) ADD_FAILURE() << "left in the temporary folder: " << f;

    // Every input byte for byte as it was.
    std::map<std::string, std::string> inputs_after;
    for (const auto& [rel, bytes] : snapshot(root.path()))
        if (rel.rfind("ZelvoFolder", 0) != 0) inputs_after[rel] = bytes;
    EXPECT_TRUE(inputs_after == inputs_before) << "an input changed";

    // Exactly the expected outputs, no temporary or partial file beside them.
    const fs::path c = out() / CAMERA, t = out() / TRIP;
    std::set<std::string> expected = {
        CAMERA + "/IMG_0001 \xE5\x86\x99\xE7\x9C\x9F.jpg", CAMERA + "/turned.jpg", CAMERA + "/IMG_20190521_101010.jpg",
        CAMERA + "/undated photo.jpg", CAMERA + "/small.mp4", CAMERA + "/big.mp4", CAMERA + "/VID_20200704_101500.mp4",
        CAMERA + "/notes.txt", TRIP + "/beach.jpg", TRIP + "/photo.jpg", TRIP + "/palette.jpg",
        TRIP + "/menu with space.pdf"};
    expected.insert(CAMERA + "/dup.jpg");  // dup.png becomes dup.jpg too when kept
    std::set<std::string> found;
    std::string log_name;
    for (const auto& f : files_below(out())) {
        if (f.rfind("Zelvorant_log_", 0) == 0) log_name = f;
        else if (f != SOURCE_RECORDS_NAME) found.insert(f);  // the record of the outputs' inputs
    }
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(std::regex_match(log_name, std::regex(R"(Zelvorant_log_\d{8}_\d{6}\.txt)"))) << log_name;

    // Kinds, sizes and upright pixels.
    ensure_image_library();
    for (const auto& f : expected) {
        const fs::path p = out() / f;
        const std::string ext = p.extension().string();
        if (ext == ".jpg") {
            EXPECT_TRUE(is_jpeg(p)) << f;
        }
        if (ext == ".mp4") {
            EXPECT_TRUE(is_mp4(p)) << f;
        }
    }
    {
        auto img = vips::VImage::new_from_file((c / "IMG_0001 \xE5\x86\x99\xE7\x9C\x9F.jpg").string().c_str());
        EXPECT_EQ(img.width(), 640);
        EXPECT_EQ(img.height(), 480);
    }
    {
        auto img = vips::VImage::new_from_file((c / "turned.jpg").string().c_str());
        EXPECT_EQ(img.width(), 480);
        EXPECT_EQ(img.height(), 640);
        const int o = img.get_typeof("orientation") ? img.get_int("orientation") : 1;
        EXPECT_EQ(o, 1) << "pixels are turned, the tag says upright";
        auto right = img.getpoint(img.width() - 10, img.height() / 2);
        auto left = img.getpoint(10, img.height() / 2);
        EXPECT_GT(right[0], 150) << "the stored top (red) is on the right once upright";
        EXPECT_GT(left[2], 150) << "the stored bottom (blue) is on the left once upright";
    }
    EXPECT_EQ(read_file(c / "notes.txt"), "a note");
    EXPECT_EQ(read_file(t / "menu with space.pdf"), "%PDF-1.4 not really");
    // A video copied unchanged keeps its pictures; only the tag copy touches its metadata.
    const auto small_in = probe(camera() / "small.mp4"), small_out = probe(c / "small.mp4");
    EXPECT_EQ(small_out.codec, small_in.codec);
    EXPECT_EQ(small_out.width, small_in.width);
    EXPECT_EQ(small_out.height, small_in.height);
    const auto big = probe(c / "big.mp4");
    EXPECT_EQ(big.codec, "h264");
    EXPECT_EQ(big.height, 480) << "re-encoded to the video size";
    const auto portrait = probe(c / "VID_20200704_101500.mp4");
    EXPECT_EQ(portrait.width, 480) << "a portrait video keeps standing";
    EXPECT_GT(portrait.height, portrait.width);

    // Capture dates: kept, found in a name, or typed by hand. The duplicate-name copy has no date
    // anywhere and was left without one in the date-fix dialog.
    for (const auto& f : expected) {
        const std::string ext = fs::path(f).extension().string();
        if (ext == ".txt" || ext == ".pdf" || f == CAMERA + "/dup.jpg") continue;
        EXPECT_FALSE(check_file_metadata((out() / f).string())) << f << " has no capture date";
    }
    EXPECT_EQ(exiftool_read(c / "IMG_0001 \xE5\x86\x99\xE7\x9C\x9F.jpg", "DateTimeOriginal"), "2021:03:15 10:00:00");
    EXPECT_EQ(exiftool_read(c / "turned.jpg", "DateTimeOriginal"), "2020:08:01 09:00:00");
    EXPECT_EQ(exiftool_read(c / "IMG_20190521_101010.jpg", "DateTimeOriginal").substr(0, 10), "2019:05:21");
    EXPECT_EQ(exiftool_read(t / "beach.jpg", "DateTimeOriginal").substr(0, 10), "2018:06:10");
    EXPECT_EQ(exiftool_read(c / "undated photo.jpg", "DateTimeOriginal").substr(0, 10), "2017:09:10");
    EXPECT_EQ(exiftool_read(c / "VID_20200704_101500.mp4", "CreateDate").substr(0, 10), "2020:07:04");
    EXPECT_EQ(exiftool_read(c / "big.mp4", "CreateDate").substr(0, 10), "2021:05:02");

    // The run log's counts are the files on disk.
    const std::string log = run_log();
    ASSERT_FALSE(log.empty());
    std::cout << log << "\n";
    // Twelve media files were found; the duplicate left out is not among those processed.
    const int media_in = 12;
    EXPECT_NE(log.find("Successfully Processed:  " + std::to_string(media_in - 1) + " out of " + std::to_string(media_in)),
              std::string::npos)
        << log.substr(0, 3000);
    // What the log counted in the folders is what lies on disk.
    auto is_media = [](const std::string& f) {
        static const std::set<std::string> media = {".jpg", ".png", ".heic", ".mp4"};
        return media.count(fs::path(f).extension().string()) > 0;
    };
    int media_inputs = 0;
    for (const auto& [rel, bytes] : inputs_before) media_inputs += is_media(rel);
    const auto media_outputs = std::count_if(found.begin(), found.end(), is_media);
    for (const std::string& line :
         {"Input Folders, total number of media files found: " + std::to_string(media_inputs) + " (",
          "File count after this run (ignoring current conversion log txt file):\nZelvoFolder, total number of files found: " +
              std::to_string(found.size()) + " files",
          "ZelvoFolder, total number of media files found: " + std::to_string(media_outputs) + " (",
          "Verification Check: It must be " + std::to_string(media_outputs) + " = 0+"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_NE(log.find("Input Folders Check: \t-> OK"), std::string::npos);
    EXPECT_NE(log.find("ZelvoFolder Check: \t-> OK"), std::string::npos);
    EXPECT_NE(log.find("RUNTIME MESSAGES"), std::string::npos);
    (void)png_skipped;
}

TEST_F(WholeRunGui, FromStartToTheSavedRunLog) {
    ScriptedBoxes boxes;
    tk::ScopedMessageBoxHook hook(boxes.hook());
    first_run_checked(boxes);
}

TEST_F(WholeRunGui, ASecondRunIntoTheSameFolderSkipsEverything) {
    ScriptedBoxes boxes;
    tk::ScopedMessageBoxHook hook(boxes.hook());
    first_run_checked(boxes);
    if (HasFatalFailure()) return;
    const std::string log = run_log();
    // A second run into the same folder skips every file as already there.
    const auto outputs_before = snapshot(out());
    // The inputs, the output folder and the settings are still chosen from the first run.
    walk_to_processing(false);
    if (HasFatalFailure()) return;
    answer_dialogs({
        // The copy left without a date by the first run is offered for one again.
        {"Zelvorant: Warning - Missing 'Create Date' Metadata",
         [&](const std::string& w) { press_button(w, "DateFix Auto (Recommended)"); }},
        {"Zelvorant: DateFix - Manual Repair",
         [&](const std::string& w) {
             boxes.answers = {true};
             press_button(w, "Continue without Date");
         }},
        {"Zelvorant: Processing Log",
         [&](const std::string& w) {
             shot("e2e_12_second_run_summary");
             press_button(w, "OK");
         }},
    });
    settings().btn_start.invoke();
    ASSERT_TRUE(pump_until([&] { return dialogs_done() && page_on_top() == "Step0Welcome" && !progress().busy(); }, 300000));
    for (const auto& [rel, bytes] : outputs_before) {
        if (rel.rfind("Zelvorant_log_", 0) == 0) continue;
        // The program's own record may be rewritten to the lines that speak for the outputs present.
        if (rel == SOURCE_RECORDS_NAME) continue;
        EXPECT_EQ(read_file(out() / rel), bytes) << rel << " was rewritten";
    }
    const std::string second = run_log();
    EXPECT_NE(second, log);
    // The eleven media outputs were there already; the duplicate left out is still the user's choice.
    for (const char* line :
         {"Successfully Processed:  11 out of 12 files", "Media files resized/converted: 0\n",
          "Media files skipped (already existed in ZelvoFolder): 11", "Media files skipped by user selection: 1",
          "Verification Check: It must be 12 = 0+0+0+11+1+0=12", "2 Unsupported Files Copied (2 of which skipped)"})
        EXPECT_NE(second.find(line), std::string::npos) << line << "\n" << second.substr(0, 4000);
}

// Closing the window while videos are being re-encoded: the run stops, the tools end, nothing
// half-written is left and what was finished is whole.
TEST_F(WholeRunGui, ClosingTheWindowMidRunLeavesOnlyWholeFiles) {
    ScriptedBoxes boxes;
    tk::ScopedMessageBoxHook hook(boxes.hook());
    const fs::path clips = root / "Clips";
    fs::create_directories(clips);
    make_video(clips / "clip 00.mp4", {.width = 1280, .height = 720, .seconds = 4, .rate = 30,
                                       .creation_time = "2021-05-01T12:00:00Z", .extra_args = {"-b:v", "8M"}});
    for (int i = 1; i < 12; ++i) {
        fs::copy_file(clips / "clip 00.mp4", clips / ("clip " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".mp4"));
    }
    for (int i = 0; i < 8; ++i)
        make_jpeg(clips / ("IMG_" + std::to_string(i) + ".jpg"), "2021:03:15 10:00:00", 800, 600);
    fs::create_directories(out());
    const auto inputs_before = snapshot(clips);
    // The test's own ExifTool reads of earlier tests keep one alive on this thread.
    const auto children_before = child_processes();
    make_app(real_tools_with_endless_encodes(1));
    held_runs->release = true;

    walk_to_processing(false, {"Clips"}, false);
    if (HasFatalFailure()) return;
    LogCapture log;
    settings().btn_start.invoke();
    // Close once a video is finished and an encoder is at work on the next (one that would never
    // end by itself).
    ASSERT_TRUE(pump_until(
        [&] {
            if (!fs::exists(out() / "Clips") || !has_child_named("ffmpeg")) return false;
            for (const auto& f : files_below(out() / "Clips"))
                if (f.find(".zelvo-") == std::string::npos && fs::path(f).extension() == ".mp4") return true;
            return false;
        },
        120000));
    ASSERT_TRUE(progress().busy());
    close_by_title_bar(".");
    EXPECT_TRUE(app->closing());
    // The page says what the close waits for, and Pause and Cancel no longer act.
    EXPECT_EQ(progress().lbl_status.text().rfind("Closing: waiting for ", 0), 0u) << progress().lbl_status.text();
    EXPECT_EQ(progress().btn_pause.state(), ui::State::Disabled);
    EXPECT_EQ(progress().btn_cancel.state(), ui::State::Disabled);
    // The encoders are stopped, not waited for: those under way would never end.
    ASSERT_TRUE(pump_until([&] { return !interp->window_exists("."); }, 60000)) << "the window is still open";
    EXPECT_FALSE(progress().busy());
    EXPECT_EQ(child_processes(), children_before) << "a tool is left running";
    EXPECT_TRUE(log.contains("Closing requested while work is in progress: cancelling and waiting for it to stop."));

    EXPECT_TRUE(snapshot(clips) == inputs_before) << "an input changed";
    int whole = 0;
    for (const auto& f : files_below(out())) {
        const std::string name = fs::path(f).filename().string();
        if (f == SOURCE_RECORDS_NAME) {
            const std::string records = read_file(out() / f);
            EXPECT_TRUE(!records.empty() && records.back() == '\n') << "a record is cut short";
            continue;
        }
        EXPECT_EQ(name.find(".zelvo-"), std::string::npos) << "a temporary file is left: " << f;
        EXPECT_EQ(name.find("_exiftool_tmp"), std::string::npos) << "a temporary file is left: " << f;
        EXPECT_EQ(name.rfind("Zelvorant_log_", 0), std::string::npos) << "no run log for a run closed midway";
        EXPECT_TRUE(decodes_whole(out() / f)) << f << " is not whole";
        ++whole;
    }
    EXPECT_GT(whole, 0);
    EXPECT_LT(whole, 20) << "the run stopped before the end";
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls.front().title;
}

// Cancel, answered Yes, while every worker encodes a 1080p video: the encoders are stopped, not
// waited for (they would never end), the summary follows, nothing temporary is left, and no
// file whose encode was stopped counts as processed.
TEST_F(WholeRunGui, CancelDuringEncodesStopsThemAtOnce) {
    ScriptedBoxes boxes;
    tk::ScopedMessageBoxHook hook(boxes.hook());
    const fs::path clips = root / "Clips";
    fs::create_directories(clips);
    make_video(clips / "clip 0.mp4", {.width = 1920, .height = 1080, .seconds = 6, .rate = 30,
                                      .creation_time = "2021-05-01T12:00:00Z", .extra_args = {"-b:v", "12M"}});
    for (int i = 1; i < 8; ++i) fs::copy_file(clips / "clip 0.mp4", clips / ("clip " + std::to_string(i) + ".mp4"));
    fs::create_directories(out());
    const auto children_before = child_processes();
    make_app(real_tools_with_endless_encodes(0));
    held_runs->release = true;
    walk_to_processing(false, {"Clips"}, false);
    if (HasFatalFailure()) return;
    bool summary_shown = false;
    answer_dialogs({{"Zelvorant: Processing Log", [&](const std::string& w) {
                         summary_shown = true;
                         shot("cancelled_run_summary");
                         press_button(w, "OK");
                     }}});
    LogCapture log;
    settings().btn_start.invoke();
    const int workers = std::min(4, run::default_pool_size());
    ASSERT_TRUE(pump_until([&] { return children_named("ffmpeg") >= workers; }, 120000));
    pump(300);
    shot("cancel_mid_encodes");

    boxes.answers = {true};
    progress().btn_cancel.invoke();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].title, "Zelvorant: Confirm Cancellation");
    const std::string waiting = progress().lbl_status.text();
    EXPECT_EQ(waiting.rfind("Cancelling: waiting for ", 0), 0u) << waiting;
    ASSERT_TRUE(pump_until([&] { return summary_shown; }, 60000));
    ASSERT_TRUE(pump_until([&] { return dialogs_done() && !progress().busy(); }, 60000));
    EXPECT_EQ(child_processes(), children_before) << "a tool is left running";

    int finished = 0;
    for (const auto& f : files_below(out())) {
        const std::string name = fs::path(f).filename().string();
        if (f == SOURCE_RECORDS_NAME) {
            const std::string records = read_file(out() / f);
            EXPECT_TRUE(!records.empty() && records.back() == '\n') << "a record is cut short";
            continue;
        }
        EXPECT_EQ(name.find(".zelvo-"), std::string::npos) << "a temporary file is left: " << f;
        EXPECT_EQ(name.find("_exiftool_tmp"), std::string::npos) << "a temporary file is left: " << f;
        if (fs::path(f).extension() == ".mp4") {
            EXPECT_TRUE(decodes_whole(out() / f)) << f << " is not whole";
            ++finished;
        }
    }
    EXPECT_LT(finished, 8) << "the run stopped before the end";
    // Only the files that have an output are reported as made.
    for (int i = 0; i < 8; ++i) {
        const std::string name = "clip " + std::to_string(i) + ".mp4";
        const bool made = fs::exists(out() / "Clips" / name);
        const auto m = log.messages();
        const bool reported = std::any_of(m.begin(), m.end(), [&](const std::string& line) {
            return line.find("Resized/converted video: " + name) != std::string::npos;
        });
        EXPECT_EQ(reported, made) << name;
    }
}

}  // namespace
