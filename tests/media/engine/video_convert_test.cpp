// The video step, driven through the per-file media task with the real FFmpeg on tiny clips.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "base/constants.h"
#include "media/engine/h264_encoders.h"
#include "media/engine/media_task.h"
#include "media/engine/video_probe.h"
#include "engine_run_fixture.h"
#include "support/engine_fixtures.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

// Each test puts its input into `in`, adjusts `settings`, calls run() and then judges both the
// returned MediaResult and the files on disk. The converted or copied file lands in `out_sub`, the
// "Clips" folder under `out`; `dir` holds tools and clips that must not count as input or output.
class VideoTest : public test::EngineRunTest {
protected:
    VideoTest() : EngineRunTest("Clips") {}
    // One test plants its own graphics card answer through this same function. The plain call
    // after a test drops that answer, so a later test does not choose its encoder by it.
    void TearDown() override { reset_best_encoder_cache_for_tests(); }

    // Runs the whole task on the calling thread and returns when it is done, so settings must be
    // in place before the call. The default `cancel` answers false, which lets the task run to its
    // end.
    MediaResult run(const std::string& filename, std::function<bool()> cancel = [] { return false; }) {
        return process_file_task(job(filename, std::move(cancel)));
    }

    // The fixed creation time gives the metadata step a known date to carry over;
    // ConvertedClipKeepsItsCaptureDate reads it back as "2021:03:15 10:20:30".
    static test::VideoSpec clip(int w, int h) {
        test::VideoSpec s;
        s.width = w;
        s.height = h;
        s.creation_time = "2021-03-15T10:20:30Z";
        return s;
    }
};

// At 320x240 the clip is below the size setting and already an MP4, so nothing calls for an
// encode. The copy still goes through the metadata step, which is why meta_status is Success
// rather than absent.
TEST_F(VideoTest, SmallClipIsCopiedAndGetsItsMetadata) {
    test::make_video(in / "small.MP4", clip(320, 240));
    const auto before = test::snapshot_tree(in);
    MediaResult r = run("small.MP4");
    EXPECT_EQ(r.status_code, TaskStatus::Copied);
    EXPECT_FALSE(r.is_fallback);
    EXPECT_EQ(r.new_ext, ".mp4");
    // The name keeps its stem, but the extension comes out in lower case: small.MP4 becomes
    // small.mp4.
    EXPECT_EQ(r.output_path, (out_sub / "small.mp4").string());
    EXPECT_EQ(r.meta_status, MetaStatus::Success);
    EXPECT_EQ(r.encoder_used, std::nullopt);
    EXPECT_FALSE(r.need_manual_check);
    EXPECT_EQ(r.nsz, static_cast<std::int64_t>(fs::file_size(out_sub / "small.mp4")));
    // Writing metadata changes a file's modification time, so equality here means that the time is
    // set again from the input after that step.
    EXPECT_EQ(fs::last_write_time(out_sub / "small.mp4"), fs::last_write_time(in / "small.MP4"));
    EXPECT_EQ(test::files_in(out), std::vector<std::string>{"Clips/small.mp4"});
    // The snapshot taken before the run must still match: the task may read the input folder but
    // must leave nothing changed or added there.
    EXPECT_EQ(test::snapshot_tree(in), before);
}

// The clip is small enough to be left alone, yet an AVI has to become an MP4, and that change
// alone forces an encode. The size therefore stays 320x240, and the audio track must come through
// as well.
TEST_F(VideoTest, OtherContainerIsReencodedWithTheDefaultEncoder) {
    test::VideoSpec spec = clip(320, 240);
    spec.with_audio = true;
    test::make_video(in / "old.avi", spec);
    MediaResult r = run("old.avi");
    ASSERT_EQ(r.status_code, TaskStatus::ResizedConverted);
    EXPECT_EQ(r.new_ext, ".mp4");
    EXPECT_EQ(r.encoder_used, std::string(DEFAULT_H264_ENCODER));
    EXPECT_EQ(r.meta_status, MetaStatus::Success);
    const fs::path o = out_sub / "old.mp4";
    VideoMetadata m = get_video_metadata(o.string());
    EXPECT_EQ(m.width, 320);
    EXPECT_EQ(m.height, 240);
    EXPECT_NE(test::exiftool_dump(o).find("AudioFormat"), std::string::npos);
    EXPECT_EQ(fs::last_write_time(o), fs::last_write_time(in / "old.avi"));
    EXPECT_EQ(test::files_in(out), std::vector<std::string>{"Clips/old.mp4"});
}

TEST_F(VideoTest, ConvertedClipKeepsItsCaptureDate) {
    test::make_video(in / "dated.mov", clip(320, 240));
    // With the fixture's own format setting a MOV would stay a MOV; naming .mp4 forces the
    // conversion whose effect on the date is tested here.
    settings.vid_f = ".mp4";
    MediaResult r = run("dated.mov");
    ASSERT_EQ(r.status_code, TaskStatus::ResizedConverted);
    EXPECT_EQ(r.meta_status, MetaStatus::Success);
    EXPECT_FALSE(r.need_manual_check);
    EXPECT_EQ(test::exiftool_read(out_sub / "dated.mp4", "QuickTime:CreateDate"), "2021:03:15 10:20:30");
}

TEST_F(VideoTest, LargeClipIsScaledToTheShortEdge) {
    test::make_video(in / "big.mov", clip(1280, 720));
    settings.vid_s = "480";
    MediaResult r = run("big.mov");
    ASSERT_EQ(r.status_code, TaskStatus::ResizedConverted);
    EXPECT_EQ(r.new_ext, ".mov");  // "Mixed (+mp4)" keeps a MOV a MOV
    VideoMetadata m = get_video_metadata((out_sub / "big.mov").string());
    EXPECT_EQ(m.height, 480);
    // The short edge goes from 720 to 480, so the width would be 1280 * 480 / 720 = 853.3. The
    // filter's -2 asks for an even number, which gives 854.
    EXPECT_EQ(m.width, 854);
}

TEST_F(VideoTest, WebmKeepsItsContainerAndIsNotDateTested) {
    test::make_video(in / "web.webm", clip(1280, 720));
    settings.vid_s = "480";
    settings.vid_f = "as original";
    MediaResult r = run("web.webm");
    ASSERT_EQ(r.status_code, TaskStatus::ResizedConverted);
    EXPECT_EQ(r.encoder_used, "libvpx-vp9");
    // Unsupported is an expected outcome for WebM, not a failure, so the clip must not be flagged
    // for a manual check on the next line.
    EXPECT_EQ(r.meta_status, MetaStatus::Unsupported);
    EXPECT_FALSE(r.need_manual_check);
    EXPECT_EQ(get_video_metadata((out_sub / "web.webm").string()).height, 480);
}

TEST_F(VideoTest, MissingHardwareEncoderEndsInAFallbackCopy) {
    test::make_video(in / "clip.mp4", clip(1280, 720));
    settings.vid_s = "480";
    settings.use_advanced_encoders = true;
    // The planted answer names an NVIDIA card whatever the machine holds, which steers the
    // advanced choice to a hardware encoder. It has to be planted before run(), where the choice
    // is made.
    reset_best_encoder_cache_for_tests([] { return platform::TextResult{true, "NVIDIA GeForce RTX 3060", ""}; });
    test::LogCapture capture;
    MediaResult r = run("clip.mp4");
    EXPECT_EQ(r.status_code, TaskStatus::Copied);
    EXPECT_TRUE(r.is_fallback);
    EXPECT_EQ(r.output_path, (out_sub / "clip.mp4").string());
    // A fallback copy is the input byte for byte. Metadata is not written to it, so meta_status
    // stays empty, and no encoder is reported although one was tried.
    EXPECT_EQ(test::read_file(out_sub / "clip.mp4"), test::read_file(in / "clip.mp4"));
    EXPECT_EQ(r.meta_status, std::nullopt);
    EXPECT_EQ(r.encoder_used, std::nullopt);
    // The exit code differs between FFmpeg builds, so the message is matched by its beginning
    // only, and other messages may stand beside it.
    bool logged = false;
    for (const auto& m : capture.messages())
        logged |= m.rfind("Error processing clip.mp4: FFmpeg exited with code", 0) == 0;
    EXPECT_TRUE(logged);
    EXPECT_EQ(test::files_in(out), std::vector<std::string>{"Clips/clip.mp4"});
}

// Three kinds of damage fail at different points, yet all must end the same way: a copy under the
// original name, the fallback flag, one log message and an untouched input folder.
TEST_F(VideoTest, CorruptVideos) {
    test::write_file(in / "junk.mp4", std::string(4096, 'x'));  // ffprobe cannot read it: fall-back copy
    test::write_file(in / "other.avi", std::string(4096, 'y'));  // FFmpeg cannot convert it: fall-back copy
    std::string good;
    // The intact clip is made in `dir`, outside the input folder, so that neither the snapshot nor
    // the list of outputs contains it.
    test::make_video(dir / "good.mp4", clip(320, 240));
    good = test::read_file(dir / "good.mp4");
    test::write_file(in / "cut.mkv", good.substr(0, good.size() / 3));  // MP4 cut short, under another name
    const auto before = test::snapshot_tree(in);

    {
        test::LogCapture capture;
        MediaResult junk = run("junk.mp4");
        EXPECT_EQ(junk.status_code, TaskStatus::Copied);
        EXPECT_TRUE(junk.is_fallback);
        EXPECT_TRUE(junk.need_manual_check);
        // This is an ASSERT because the next check reads element 0, which an empty list does not
        // have.
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].rfind("Error processing junk.mp4: ffprobe cannot read it (exit code 1): ", 0), 0u)
            << capture.messages()[0];
    }

    // The capture lives inside the loop body, so the count of one message applies to that file
    // alone.
    for (const std::string name : {"other.avi", "cut.mkv"}) {
        test::LogCapture capture;
        MediaResult r = run(name);
        EXPECT_EQ(r.status_code, TaskStatus::Copied) << name;
        EXPECT_TRUE(r.is_fallback) << name;
        // new_ext names the type that was planned, .mp4, even though the fallback copy keeps its
        // own extension, as output_path on the next line shows.
        EXPECT_EQ(r.new_ext, ".mp4") << name;
        EXPECT_EQ(r.output_path, (out_sub / name).string()) << name;
        EXPECT_EQ(capture.messages().size(), 1u) << name;
    }
    EXPECT_EQ(test::files_in(out), (std::vector<std::string>{"Clips/cut.mkv", "Clips/junk.mp4", "Clips/other.avi"}));
    EXPECT_EQ(test::snapshot_tree(in), before);
}

// A cancel while FFmpeg encodes ends it at once: no waiting for the encode, no output, and not
// even the half-written temporary file is left.
TEST_F(VideoTest, CancelWhileFfmpegRunsEndsItAndLeavesNoOutput) {
    const fs::path tools = dir / "tools";
    const fs::path pid_file = dir / "ffmpeg.pid";
    test::write_script(tools / "ffprobe", "echo 1920x1080x12000000");
    // The empty loop leaves the last argument, the output path, in `last`. The process number is
    // written after the half-made output, so once it can be read, there is a partial file to clean
    // up. exec makes sleep take over the shell's process, so the number stays right.
    test::write_script(tools / "ffmpeg", "for last; do :; done\nprintf 'half' > \"$last\"\necho $$ > '" +
                                             pid_file.string() + "'\nexec sleep 600");
    // The ffprobe beside this ffmpeg is picked up with it, so one setting switches both tools to
    // the scripts.
    settings.ffmpeg_path = (tools / "ffmpeg").string();
    test::make_video(in / "old.avi", clip(320, 240));
    // Atomic because the task's thread polls it while the test's thread sets it.
    std::atomic<bool> cancel{false};
    auto task = std::async(std::launch::async, [&] { return run("old.avi", [&] { return cancel.load(); }); });
    // The wait of 10 ms also serves as the pause of the polling loop below, which therefore has an
    // empty body.
    const auto running = [&] { return task.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; };
    // The shell creates the file before echo fills it, so existence alone is not enough and the
    // size is checked too. If the task ends early, running() turns false and the loop stops
    // instead of spinning for ever.
    while (running() && (!fs::exists(pid_file) || fs::file_size(pid_file) == 0)) {
    }
    cancel = true;
    // A cancel ends the tools at once; the stand-in would run for ten minutes. Should the cancel
    // not reach it, the test ends it itself rather than wait. (The limit is wide: a loaded
    // machine may take its time to run down a killed process.)
    if (task.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "FFmpeg still ran a minute after the cancel";
        // stoi stops at the line break that echo adds. Killing the process lets task.get() below
        // return.
        if (fs::exists(pid_file)) ::kill(std::stoi(test::read_file(pid_file)), SIGKILL);
    }
    MediaResult r = task.get();
    EXPECT_EQ(r.status_code, TaskStatus::Cancelled);
    // A cancelled result still reports the input's size and its own extension, with an output size
    // of zero.
    EXPECT_EQ(r.osz, static_cast<std::int64_t>(fs::file_size(in / "old.avi")));
    EXPECT_EQ(r.nsz, 0);
    EXPECT_EQ(r.new_ext, ".avi");
    EXPECT_TRUE(test::files_in(out).empty());
    const pid_t ffmpeg = std::stoi(test::read_file(pid_file));
    // Signal 0 delivers nothing and just asks whether the process exists. A killed child that
    // nobody has waited for still exists, so this also demands that it was reaped.
    EXPECT_NE(::kill(ffmpeg, 0), 0) << "FFmpeg still runs";
}

TEST_F(VideoTest, CommandLineAsBuiltAndTheOutputPlacedWhenDone) {
    // Stand-ins: an ffprobe that reports a 1080p clip at 12 Mbit/s, an FFmpeg that records its
    // arguments and writes something to the path it is given last.
    const fs::path tools = dir / "tools";
    // The script tells two questions apart by their arguments: a request for packet fields gets
    // one video packet, anything else gets the size and rate. Without the packet line, the check
    // of the finished output would have nothing to go on.
    test::write_script(tools / "ffprobe", "case \"$*\" in\n"
                                          "  *packet=*) echo 'codec_type=video|pts_time=0.0|dts_time=0.0|duration_time=0.1' ;;\n"
                                          "  *) echo 1920x1080x12000000 ;;\n"
                                          "esac");
    // Arguments are recorded one to a line. $3 is the input, after -y and -i; cmp compares its
    // bytes with the original, and "same" is written only if they match.
    test::write_script(tools / "ffmpeg", "printf '%s\\n' \"$@\" > '" + (dir / "args.txt").string() +
                                             "'\ncmp -s \"$3\" '" + (in / "clip.mp4").string() + "' && echo same > '" +
                                             (dir / "input.txt").string() +
                                             "'\nfor last; do :; done\nprintf 'encoded' > \"$last\"");
    settings.ffmpeg_path = (tools / "ffmpeg").string();
    // The real clip is 64x48, but the plan follows the probe's answer of 1920x1080, which is why
    // the scale filter appears in the expected arguments.
    test::make_video(in / "clip.mp4", clip(64, 48));
    MediaResult r = run("clip.mp4");
    ASSERT_EQ(r.status_code, TaskStatus::ResizedConverted);
    EXPECT_EQ(test::read_file(out_sub / "clip.mp4"), "encoded");

    std::vector<std::string> args;
    std::string all = test::read_file(dir / "args.txt");
    // printf ends each argument with a line break, so cutting at every break loses nothing, not
    // even the last one.
    for (size_t start = 0, nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
        args.push_back(all.substr(start, nl - start));
    // Fifteen arguments known beforehand plus the output path. It is an ASSERT because the
    // indexing below relies on the count.
    ASSERT_EQ(args.size(), 16u);
    // FFmpeg reads the input the job opened, by a path that leads to no other file.
    EXPECT_EQ(test::read_file(dir / "input.txt"), "same\n");
    // The recorded path is not the plain one, so it is replaced before the comparison; its
    // contents were checked just above.
    args[2] = (in / "clip.mp4").string();
    const std::vector<std::string> head = {"-y", "-i", (in / "clip.mp4").string(), "-vf",
                                           "scale=w='if(lt(iw,ih),720,-2)':h='if(lt(iw,ih),-2,720)'",
                                           "-c:v", std::string(DEFAULT_H264_ENCODER), "-pix_fmt", "yuv420p",
                                           "-b:v", "3500k", "-maxrate", "5250k", "-bufsize", "10500k"};
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 15), head);
    // FFmpeg writes a temporary file beside the output, with the output's extension.
    const fs::path written = args.back();
    EXPECT_EQ(written.parent_path(), out_sub);
    EXPECT_EQ(written.extension(), ".mp4");
    EXPECT_NE(written.filename(), "clip.mp4");
    // The temporary file must be gone once its contents, "encoded", are found under the final
    // name.
    EXPECT_FALSE(fs::exists(written));
}

// Each size setting's target rate, as FFmpeg is given it for a 4K clip at 60 Mbit/s, which every
// setting re-encodes: the rate, its peak at one and a half times it, and a buffer of three times it.
TEST_F(VideoTest, EverySizeSettingPassesItsBitRate) {
    const fs::path tools = dir / "tools";
    test::write_script(tools / "ffprobe", "case \"$*\" in\n"
                                          "  *packet=*) echo 'codec_type=video|pts_time=0.0|dts_time=0.0|duration_time=0.1' ;;\n"
                                          "  *) echo 3840x2160x60000000 ;;\n"
                                          "esac");
    test::write_script(tools / "ffmpeg", "printf '%s\\n' \"$@\" > '" + (dir / "args.txt").string() +
                                             "'\nfor last; do :; done\nprintf 'encoded' > \"$last\"");
    settings.ffmpeg_path = (tools / "ffmpeg").string();
    test::make_video(in / "clip.mp4", clip(64, 48));
    struct Case {
        std::string vid_s, rate, peak, buffer;
    };
    // The highest target is 20000k, and 1.4 times that is 28000k, still below the clip's 60000k.
    // So even "2160", where the clip needs no scaling, is re-encoded on account of its rate.
    for (const Case& c : {Case{"480", "1250k", "1875k", "3750k"}, Case{"576", "1750k", "2625k", "5250k"},
                          Case{"600", "2400k", "3600k", "7200k"}, Case{"720", "3500k", "5250k", "10500k"},
                          Case{"900", "5000k", "7500k", "15000k"}, Case{"1080", "7250k", "10875k", "21750k"},
                          Case{"1440", "10000k", "15000k", "30000k"}, Case{"2160", "20000k", "30000k", "60000k"}}) {
        settings.vid_s = c.vid_s;
        // Both removals keep the rounds apart: a leftover output could get in the way of the next
        // one, and an old args.txt would let a round pass on the previous round's arguments.
        fs::remove_all(out);
        fs::remove(dir / "args.txt");
        MediaResult r = run("clip.mp4");
        ASSERT_EQ(r.status_code, TaskStatus::ResizedConverted) << c.vid_s;
        std::vector<std::string> args;
        std::string all = test::read_file(dir / "args.txt");
        for (size_t start = 0, nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
            args.push_back(all.substr(start, nl - start));
        // Gives the value that follows an option, or "(none)" if the option is absent or comes
        // last, so a missing option shows up as a failed comparison instead of a read past the
        // end.
        auto after = [&](const std::string& option) {
            auto it = std::find(args.begin(), args.end(), option);
            return it == args.end() || it + 1 == args.end() ? std::string("(none)") : *(it + 1);
        };
        EXPECT_EQ(after("-b:v"), c.rate) << c.vid_s;
        EXPECT_EQ(after("-maxrate"), c.peak) << c.vid_s;
        EXPECT_EQ(after("-bufsize"), c.buffer) << c.vid_s;
        // Scaled to the setting's short edge, except where the clip is no larger.
        const std::string filter = c.vid_s == "2160" ? std::string("(none)")
                                                     : "scale=w='if(lt(iw,ih)," + c.vid_s + ",-2)':h='if(lt(iw,ih),-2," +
                                                           c.vid_s + ")'";
        EXPECT_EQ(after("-vf"), filter) << c.vid_s;
    }
}

// The scripts exit with 0 but leave a cut file or report a write error, so the exit code proves
// nothing. The task must notice, drop the output and copy the original instead.
TEST_F(VideoTest, BrokenOutputOfAnFfmpegThatSaysItSucceededIsNeverPublished) {
    test::VideoSpec spec = clip(160, 120);
    spec.seconds = 4;
    test::make_video(in / "clip.avi", spec);
    test::make_video(dir / "whole.mp4", spec);
    test::make_video(dir / "whole.mkv", spec);
    const auto before = test::snapshot_tree(in);
    const fs::path tools = dir / "tools";  // FFmpeg alone: the real ffprobe probes and checks
    // A script line that writes the first half of `whole` to FFmpeg's last argument.
    auto half_of = [&](const fs::path& whole) {
        return "head -c " + std::to_string(fs::file_size(whole) / 2) + " '" + whole.string() + "' > \"$last\"\n";
    };
    const std::string to_last = "for last; do :; done\n";
    // Imitates the line in which FFmpeg states the input's length, sent to the error stream as the
    // real tool does.
    const std::string duration = "echo '  Duration: 00:00:04.00, start: 0.000000, bitrate: 300 kb/s' >&2\n";
    struct Case {
        std::string what, vid_f, script, logged;
    };
    for (const Case& c : {
             Case{"half an MP4", ".mp4", to_last + half_of(dir / "whole.mp4"),
                  "the encoded video is not whole: ffprobe cannot read it"},
             Case{"half a Matroska file", ".mkv", to_last + duration + half_of(dir / "whole.mkv"),
                  "the encoded video is not whole: "},
             Case{"a write error in the log", ".mp4",
                  to_last + "cat '" + (dir / "whole.mp4").string() + "' > \"$last\"\n" +
                      "echo \"Error closing file $last: No space left on device\" >&2\n",
                  "FFmpeg could not write the output (Error closing file "},
         }) {
        // The script is rewritten for each case under the same path; the explicit exit 0 makes it
        // claim success whatever came before.
        test::write_script(tools / "ffmpeg", c.script + "exit 0");
        settings.ffmpeg_path = (tools / "ffmpeg").string();
        settings.vid_f = c.vid_f;
        test::LogCapture capture;
        MediaResult r = run("clip.avi");
        EXPECT_EQ(r.status_code, TaskStatus::Copied) << c.what;
        EXPECT_TRUE(r.is_fallback) << c.what;
        EXPECT_EQ(r.output_path, (out_sub / "clip.avi").string()) << c.what;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole videos into the
        // test log.
        EXPECT_TRUE(test::read_file(out_sub / "clip.avi") == test::read_file(in / "clip.avi")) << c.what;
        EXPECT_EQ(test::files_in(out), std::vector<std::string>{"Clips/clip.avi"}) << c.what;
        ASSERT_EQ(capture.messages().size(), 1u) << c.what;
        EXPECT_EQ(capture.messages()[0].rfind("Error processing clip.avi: " + c.logged, 0), 0u) << capture.messages()[0];
        fs::remove_all(out);
    }
    EXPECT_EQ(test::snapshot_tree(in), before);
}

// An encode cut short is caught by the input's length as the container gives it, whatever the
// input's name says: FFmpeg prints the name before its "Duration:" line.
TEST_F(VideoTest, ANameThatReadsLikeADurationCannotHideACutEncode) {
    // The real FFmpeg, stopped after one second of output.
    const fs::path tools = dir / "tools";
    // Each pass takes the first argument off the front and appends it at the back, so after n
    // passes the order is restored. Before the last one, -t 1 is slipped in: "-y -i in out"
    // becomes "-y -i in -t 1 out", which limits the output and not the input.
    test::write_script(tools / "ffmpeg", "n=$#\ni=0\nfor a do\n  i=$((i+1))\n  shift\n"
                                         "  [ $i -eq $n ] && set -- \"$@\" -t 1\n  set -- \"$@\" \"$a\"\ndone\n"
                                         "exec '" + FFMPEG_PATH() + "' \"$@\"");
    fs::create_symlink(FFPROBE_PATH(), tools / "ffprobe");
    test::VideoSpec spec = clip(160, 120);
    spec.seconds = 4;
    // The second name imitates a length of 0.5 s. Were it believed, one second of output would
    // look more than complete and the cut would go unnoticed.
    for (const std::string name : {"plain.avi", "clip Duration: 00:00:00.50, start: 0.000000.avi"}) {
        test::make_video(in / name, spec);
        settings.ffmpeg_path = (tools / "ffmpeg").string();
        test::LogCapture capture;
        MediaResult r = run(name);
        EXPECT_EQ(r.status_code, TaskStatus::Copied) << name;
        EXPECT_TRUE(r.is_fallback) << name;
        ASSERT_EQ(capture.messages().size(), 1u) << name;
        EXPECT_EQ(capture.messages()[0],
                  "Error processing " + name +
                      ": the encoded video is not whole: it lasts 1.0 s of the input's 4.0 s. Attempting fallback copy.")
            << name;
        fs::remove_all(out);
    }
    // Uncut, the same name converts.
    settings.ffmpeg_path = FFMPEG_PATH();
    const std::string name = "clip Duration: 00:00:00.50, start: 0.000000.avi";
    // Shows that the earlier failure came from the cut and not from the spaces, colons and commas
    // in the name.
    EXPECT_EQ(run(name).status_code, TaskStatus::ResizedConverted);
}

// Unmounts the small file system a test mounted, whatever the test's outcome.
struct Mounted {
    explicit Mounted(fs::path at) : at(std::move(at)) {}
    // MNT_DETACH takes the mount out of the tree even if a file on it is still open. As a local of
    // the test, the object is destroyed before the fixture clears its folders.
    ~Mounted() { ::umount2(at.c_str(), MNT_DETACH); }
    fs::path at;
};

TEST_F(VideoTest, FullOutputFileSystemGivesNoConvertedVideo) {
    test::VideoSpec spec = clip(320, 240);
    spec.seconds = 4;
    // Noise, which no encoder makes small; in Matroska, whose streams state no bit rate, so the
    // re-encoding gets the full 3500k.
    spec.extra_args = {"-vf", "noise=alls=60:allf=t+u", "-c:v", "mpeg4"};
    test::make_video(in / "clip.mkv", spec);
    const auto input_kb = fs::file_size(in / "clip.mkv") / 1024;
    // Bounds the file system made below: at most 1023 + 256 = 1279 KB, clearly less than the
    // re-encoding needs.
    ASSERT_LT(input_kb, 1024u);
    // Room for the original, not for its re-encoding at 3500k (about 1.7 MB).
    fs::create_directories(out);
    const std::string size = "size=" + std::to_string(input_kb + 256) + "k";
    // Mounting needs privileges that many test environments withhold, so a refusal skips the test
    // rather than failing it. The guard comes after this, so it never unmounts something that was
    // not mounted here.
    if (::mount("tmpfs", out.c_str(), "tmpfs", 0, size.c_str()) != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    Mounted mounted(out);
    test::LogCapture capture;
    MediaResult r = run("clip.mkv");
    // The original fits where its conversion did not: it stands in for it.
    EXPECT_EQ(r.status_code, TaskStatus::Copied);
    EXPECT_TRUE(r.is_fallback);
    EXPECT_TRUE(test::read_file(out_sub / "clip.mkv") == test::read_file(in / "clip.mkv"));
    EXPECT_EQ(test::files_in(out), std::vector<std::string>{"Clips/clip.mkv"});
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].find("No space left on device"), std::string::npos) << capture.messages()[0];
}

// The probe's "1920x" yields a width and no height, which the plan rejects as an error. The real
// FFmpeg is linked in, so the fallback can be put down to the probe alone.
TEST_F(VideoTest, ProbeWithWidthButNoHeightFallsBack) {
    const fs::path tools = dir / "tools";
    test::write_script(tools / "ffprobe", "echo 1920x");
    fs::create_symlink(FFMPEG_PATH(), tools / "ffmpeg");
    settings.ffmpeg_path = (tools / "ffmpeg").string();
    test::make_video(in / "clip.mp4", clip(64, 48));
    MediaResult r = run("clip.mp4");
    EXPECT_EQ(r.status_code, TaskStatus::Copied);
    EXPECT_TRUE(r.is_fallback);
}

}  // namespace
}  // namespace zelvo
