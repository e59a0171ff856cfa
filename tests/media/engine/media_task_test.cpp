// The frame of the per-file media task: paths, skips, cancel points, the fall-back copy, and bad
// input or a bad output place that must never cost the original or leave a partial file.
#include "media/engine/media_task.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/mount.h>

#include <vips/vips8>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/constants.h"
#include "engine_run_fixture.h"
#include "support/engine_fixtures.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

// A small tmpfs mounted for one test (we may be root in a container that allows it).
class TmpfsMount {
public:
    // A refused mount is not an error here: mounted_ stays false and the test skips itself. The
    // size caps what the folder can hold, which is how a full disk is made.
    TmpfsMount(const fs::path& at, const std::string& size) : at_(at) {
        fs::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) == 0;
    }
    // MNT_DETACH takes the mount out of the tree at once, even if something still has a file open
    // on it. As a local of the test, the mount goes before the fixture does.
    ~TmpfsMount() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // A remount replaces the mount's flags, so the first ones are repeated beside MS_RDONLY.
    // Folders the test needs inside must be made before this call.
    bool make_read_only() {
        return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

private:
    fs::path at_;
    bool mounted_ = false;
};

class MediaTaskTest : public test::EngineRunTest {
protected:
    MediaTaskTest() : EngineRunTest("Camera") {}

    MediaResult run(const std::string& filename) { return process_file_task(job(filename)); }

    // Every picture carries a date, so a job on it has no missing date to report; the staged test
    // below relies on that when it expects no manual check.
    void photo(const std::string& name, int w = 320, int h = 240) {
        test::PhotoSpec spec;
        spec.width = w;
        spec.height = h;
        spec.date = "2021:07:04 15:16:17";
        test::make_photo(in / name, spec);
    }
};

TEST_F(MediaTaskTest, CancelledBeforeItBegins) {
    photo("a.jpg");
    test::LogCapture capture;
    // The cancel question is answered yes from the very first time it is asked.
    MediaResult r = process_file_task(job("a.jpg", [] { return true; }));
    MediaResult want;
    want.status_code = TaskStatus::Cancelled;
    want.filename = "a.jpg";
    // The whole result is compared, so every field other than the status and the name must still
    // have its default value.
    EXPECT_EQ(r, want);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(MediaTaskTest, DuplicateNameAnswerLeavesTheFileOut) {
    photo("IMG_1.JPG");
    const std::string input = (in / "IMG_1.JPG").string();
    // The list holds full input paths, not bare names, so a file of the same name in another
    // folder would not be meant by it.
    settings.conflict_skipped_files = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{input});
    MediaResult r = run("IMG_1.JPG");
    EXPECT_EQ(r.status_code, TaskStatus::SkippedUserSetting);
    EXPECT_EQ(r.osz, 0);
    // A file left out keeps its own extension, capitals included, and its output path is the input
    // itself, because no output was ever planned.
    EXPECT_EQ(r.new_ext, ".JPG");
    EXPECT_EQ(r.output_path, input);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(MediaTaskTest, FileThatVanishedBeforeItsJob) {
    test::LogCapture capture;
    MediaResult r = run("gone.JPG");
    EXPECT_EQ(r.status_code, TaskStatus::Failed);
    EXPECT_EQ(r.input_fault, InputFault::NotRead);
    EXPECT_EQ(r.osz, 0);
    // Unlike a file left out by choice, this one had its output worked out first: gone.JPG is
    // planned as gone.jpg, and that path is reported although not even the folder was made.
    EXPECT_EQ(r.new_ext, ".jpg");
    EXPECT_EQ(r.output_path, (out_sub / "gone.jpg").string());
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"Error reading " + (in / "gone.JPG").string() + ": No such file or directory"});
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(MediaTaskTest, APipeNamedLikeAPhotoIsRefused) {
    // Opening a named pipe blocks until a writer comes: the task must never try.
    ASSERT_EQ(mkfifo((in / "x.jpg").c_str(), 0600), 0);
    test::LogCapture log;
    MediaResult r = run("x.jpg");
    EXPECT_EQ(r.status_code, TaskStatus::Failed);
    EXPECT_EQ(r.nsz, 0);
    EXPECT_TRUE(log.contains("Error processing x.jpg: not a regular file"));
    // Only files are counted here, so an empty output folder may be left behind.
    EXPECT_TRUE(test::files_in(out).empty());
}

TEST_F(MediaTaskTest, OutputFolderThatCannotBeMade) {
    photo("a.jpg");
    // A regular file stands at the root of the output tree, so no folder can be created below it.
    test::write_file(out, "a file where the output folder should be");
    MediaResult r = run("a.jpg");
    EXPECT_EQ(r.status_code, TaskStatus::Failed);
    // The input's size is reported even though the job failed over its output; only the new size
    // stays 0.
    EXPECT_EQ(r.osz, static_cast<std::int64_t>(fs::file_size(in / "a.jpg")));
    EXPECT_EQ(r.nsz, 0);
}

TEST_F(MediaTaskTest, SkipSettingStillMakesTheFolder) {
    photo("a.jpg");
    test::make_video(in / "v.mp4");
    settings.img_s = "skip";
    settings.vid_s = "skip";
    for (const std::string name : {"a.jpg", "v.mp4"}) {
        MediaResult r = run(name);
        EXPECT_EQ(r.status_code, TaskStatus::SkippedUserSetting) << name;
        EXPECT_EQ(r.osz, static_cast<std::int64_t>(fs::file_size(in / name)));
        EXPECT_EQ(r.nsz, 0);
    }
    // The skip comes after the output folder is made, whereas a file left out over a duplicate
    // name leaves no folder at all.
    EXPECT_TRUE(fs::is_directory(out_sub));
    EXPECT_TRUE(test::files_in(out).empty());
}

TEST_F(MediaTaskTest, AnythingAtTheOutputPathIsLeftAlone) {
    photo("file.png");
    photo("folder.png");
    photo("link.png");
    test::write_file(out_sub / "file.jpg", "mine");
    fs::create_directories(out_sub / "folder.jpg");
    // A link that leads nowhere: fs::exists() follows it and says no, so a plain test for
    // existence would take the name as free.
    fs::create_symlink(dir / "nowhere", out_sub / "link.jpg");
    for (const std::string name : {"file.png", "folder.png", "link.png"}) {
        MediaResult r = run(name);
        EXPECT_EQ(r.status_code, TaskStatus::SkippedOutputExists) << name;
        // The planned name was file.jpg, but a skipped job reports the extension of its input.
        EXPECT_EQ(r.new_ext, ".png");
        EXPECT_EQ(r.nsz, 0);
    }
    EXPECT_EQ(test::read_file(out_sub / "file.jpg"), "mine");
    // Had the job written through the dangling link, its target would have appeared here.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(MediaTaskTest, OutputTreeMirrorsTheInput) {
    photo("top.jpg");
    fs::create_directories(in / "2021" / "July");
    test::PhotoSpec spec;
    test::make_photo(in / "2021" / "July" / "deep.jpg", spec);
    FileJob a = job("top.jpg");
    EXPECT_EQ(process_file_task(a).output_path, (out / "Camera" / "top.jpg").string());
    FileJob b = job("deep.jpg");
    // The path of root below top_folder, here 2021/July, is repeated in the output below the top
    // folder's own name, giving Camera/2021/July.
    b.root = (in / "2021" / "July").string();
    EXPECT_EQ(process_file_task(b).output_path, (out / "Camera" / "2021" / "July" / "deep.jpg").string());
    // An input folder given with a trailing separator, like a drive's root, adds no folder of its own.
    fs::remove_all(out);
    FileJob c = job("deep.jpg");
    // With the slash at the end the last part of the path is empty, so the Camera level drops out
    // and the output lies directly in out/2021/July.
    c.top_folder = in.string() + "/";
    c.root = (in / "2021" / "July").string();
    EXPECT_EQ(process_file_task(c).output_path, (out / "2021" / "July" / "deep.jpg").string());
    EXPECT_TRUE(fs::exists(out / "2021" / "July" / "deep.jpg"));
}

TEST_F(MediaTaskTest, FallbackPlaceAlreadyTaken) {
    // These bytes cannot be decoded, so the job turns from text.jpg to an unchanged copy under the
    // input's own name, and that name is taken already.
    test::write_file(in / "text.png", "no picture");
    test::write_file(out_sub / "text.png", "left by an earlier run");
    test::LogCapture capture;
    MediaResult r = run("text.png");
    // Left for the run to tell whether it was made from this file.
    EXPECT_EQ(r.status_code, TaskStatus::SkippedOutputExists);
    EXPECT_FALSE(r.is_fallback);
    // The extension is still that of the planned conversion, while the path below is that of the
    // fall-back copy.
    EXPECT_EQ(r.new_ext, ".jpg");
    EXPECT_EQ(r.output_path, (out_sub / "text.png").string());
    EXPECT_EQ(r.nsz, 0);
    EXPECT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(test::read_file(out_sub / "text.png"), "left by an earlier run");
    EXPECT_EQ(test::files_in(out), std::vector<std::string>{"Camera/text.png"});
}

TEST_F(MediaTaskTest, ReadOnlyOutputFolder) {
    photo("a.png");
    photo("b.png");
    // Mounted before the folders are made, because a mount hides whatever its mount point held
    // until then.
    TmpfsMount mount(out, "1m");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    fs::create_directories(out / "Camera");
    fs::create_directories(out / "Other");
    if (!mount.make_read_only()) GTEST_SKIP() << "cannot make the tmpfs read-only";
    const auto before = test::snapshot_tree(in);

    test::LogCapture capture;
    MediaResult r = run("a.png");  // its folder exists, nothing can be written in it
    EXPECT_EQ(r.status_code, TaskStatus::Failed);
    // The path ends in .png, not .jpg: once the conversion could not be written, the unchanged
    // copy was tried, and the result names its place.
    EXPECT_EQ(r.output_path, (out_sub / "a.png").string());
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].find("Read-only file system"), std::string::npos) << capture.messages()[0];

    FileJob other = job("b.png");  // its folder cannot even be made
    other.out_folder = (out / "Other").string();
    MediaResult o = process_file_task(other);
    EXPECT_EQ(o.status_code, TaskStatus::Failed);
    // Still the one line from the first job: a folder that cannot be made is told by the status
    // alone.
    EXPECT_EQ(capture.messages().size(), 1u);

    EXPECT_TRUE(test::files_in(out).empty());
    EXPECT_EQ(test::snapshot_tree(in), before);
}

TEST_F(MediaTaskTest, FullDiskLeavesNoPartialFile) {
    // Large enough that neither the converted picture nor the unchanged copy of the input fits
    // into 64k, so the fall-back fails too.
    photo("big.png", 1200, 900);
    TmpfsMount mount(out, "64k");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const auto before = test::snapshot_tree(in);
    test::LogCapture capture;
    MediaResult r = run("big.png");
    EXPECT_EQ(r.status_code, TaskStatus::Failed);
    EXPECT_EQ(r.nsz, 0);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].find("No space left on device"), std::string::npos) << capture.messages()[0];
    // Temporary files would be listed as well, so this also shows that the half-written output was
    // removed.
    EXPECT_TRUE(test::files_in(out).empty());
    EXPECT_EQ(test::snapshot_tree(in), before);
}

TEST_F(MediaTaskTest, JobsSharingAnOutputNameNeverOverwriteEachOther) {
    // a.png and a.jpeg both become a.jpg; whichever finishes second finds the name taken.
    for (int round = 0; round < 4; ++round) {
        // Without this the second round would find a.jpg from the first, and both jobs would be
        // skipped.
        fs::remove_all(out);
        photo("a.png", 400, 300);
        // The two pictures differ in shape, so the width of a.jpg tells whose content it holds:
        // 400 for a.png, 300 for a.jpeg.
        photo("a.jpeg", 300, 400);
        MediaResult first, second;
        std::thread t1([&] { first = run("a.png"); });
        std::thread t2([&] { second = run("a.jpeg"); });
        t1.join();
        t2.join();
        const bool png_won = first.status_code == TaskStatus::ResizedConverted;
        // Exactly one of the two may have converted: this fails when both did and when neither
        // did.
        EXPECT_NE(png_won, second.status_code == TaskStatus::ResizedConverted) << round;
        EXPECT_EQ((png_won ? second : first).status_code, TaskStatus::SkippedOutputExists) << round;
        vips::VImage img = vips::VImage::new_from_file((out_sub / "a.jpg").c_str());
        EXPECT_EQ(img.width(), png_won ? 400 : 300) << round;
        EXPECT_EQ(test::files_in(out), std::vector<std::string>{"Camera/a.jpg"});
    }
}

TEST_F(MediaTaskTest, ManyWorkersIntoOneTree) {
    std::vector<FileJob> jobs;
    for (int i = 0; i < 16; ++i) {
        // Four pictures share each folder: p1, p5, p9 and p13 go to d1. Workers 1 and 5 both need
        // that folder, so they may try to make it at the same moment.
        fs::path sub = in / ("d" + std::to_string(i % 4));
        test::PhotoSpec spec;
        spec.width = 200;
        spec.height = 150;
        spec.date = "2021:07:04 15:16:17";
        test::make_photo(sub / ("p" + std::to_string(i) + ".png"), spec);
        FileJob j = job("p" + std::to_string(i) + ".png");
        j.root = sub.string();
        jobs.push_back(j);
    }
    // Sized beforehand, so each worker writes to elements of its own and nothing moves while the
    // others run; no lock is needed.
    std::vector<MediaResult> results(jobs.size());
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&, w] {
            // Worker w takes every eighth job from w on: worker 1 does p1 and p9.
            for (size_t i = w; i < jobs.size(); i += 8) results[i] = process_file_task(jobs[i]);
        });
    for (auto& t : workers) t.join();
    for (const auto& r : results) {
        EXPECT_EQ(r.status_code, TaskStatus::ResizedConverted) << r.filename;
        EXPECT_FALSE(r.need_manual_check) << r.filename;
    }
    EXPECT_EQ(test::files_in(out).size(), 16u);
}

// A copy is offered for a date only when a date can be written into its type: ExifTool cannot
// write BMP, WebM, Matroska or AVI, so such fall-back copies never lead to a question.
TEST_F(MediaTaskTest, FallbackCopiesAreOfferedForADateOnlyWhereOneCanBeWritten) {
    // An ffmpeg that always fails, so each clip ends as an unchanged copy, whatever the settings
    // ask for.
    test::write_script(dir / "tools" / "ffmpeg", "exit 1");
    settings.ffmpeg_path = (dir / "tools" / "ffmpeg").string();
    // None of the clips is an .mp4, so each needs a conversion and therefore meets the failing
    // tool.
    settings.vid_f = ".mp4";
    for (const char* name : {"clip.webm", "clip.mkv", "clip.avi", "clip.mov"}) test::make_video(in / name);
    test::write_file(in / "text.bmp", "no picture");
    test::write_file(in / "text.png", "no picture");
    struct Case { const char* name; bool needs_date; } cases[] = {
        {"clip.webm", false}, {"clip.mkv", false}, {"clip.avi", false}, {"text.bmp", false},
        {"clip.mov", true},   {"text.png", true},
    };
    for (const auto& c : cases) {
        MediaResult r = run(c.name);
        EXPECT_TRUE(r.is_fallback) << c.name;
        EXPECT_EQ(r.output_path, (out_sub / c.name).string());
        EXPECT_EQ(r.need_manual_check, c.needs_date) << c.name;
    }
}

// A path that can be used is kept; one that does not exist, or an empty one, becomes the bare
// name, which is then looked up on the search path.
TEST(ChooseFfmpeg, PathThenSearchPath) {
    EXPECT_EQ(choose_ffmpeg(FFMPEG_PATH()), FFMPEG_PATH());
    EXPECT_EQ(choose_ffmpeg("/nowhere/ffmpeg"), "ffmpeg");
    EXPECT_EQ(choose_ffmpeg(""), "ffmpeg");
}

// In two parts, the output has no real name until the second part; what is left waiting and
// never finished, or finished after a cancel, leaves nothing behind.
TEST_F(MediaTaskTest, AStagedJobNamesItsOutputOnlyWhenFinished) {
    photo("a.jpg");
    photo("b.jpg");
    photo("c.jpg");
    // Declared before the staged jobs, whose cancel questions hold a reference to it, so it
    // outlives them.
    std::atomic<bool> cancel{false};
    auto staged = stage_file_task(job("a.jpg", [&] { return cancel.load(); }));
    // A result at this point would mean that the job ended while staging; otherwise finish is set
    // and must be called to get one.
    ASSERT_FALSE(staged.result);
    ASSERT_TRUE(staged.finish);
    EXPECT_TRUE(fs::exists(staged.temp_path));
    // The waiting file is complete already, so finishing has only to give it its name.
    EXPECT_EQ(test::read_file(staged.temp_path), test::read_file(in / "a.jpg"));
    EXPECT_FALSE(fs::exists(out_sub / "a.jpg"));
    MediaResult r = staged.finish(true);
    EXPECT_EQ(r.status_code, TaskStatus::Copied);
    EXPECT_EQ(r.nsz, static_cast<std::int64_t>(fs::file_size(out_sub / "a.jpg")));
    EXPECT_FALSE(r.need_manual_check);
    EXPECT_EQ(test::read_file(out_sub / "a.jpg"), test::read_file(in / "a.jpg"));
    EXPECT_FALSE(fs::exists(staged.temp_path));

    { auto dropped = stage_file_task(job("b.jpg")); }
    // Staged while the flag is still false, so the cancel can only be noticed by finish itself.
    auto late = stage_file_task(job("c.jpg", [&] { return cancel.load(); }));
    cancel = true;
    EXPECT_EQ(late.finish(true).status_code, TaskStatus::Cancelled);
    // Gone as the result is handed on, not only when the last holder lets go.
    EXPECT_EQ(test::files_in(out), (std::vector<std::string>{"Camera/a.jpg"}));
}

// A photo that grew after its output was made, before that output took its name: nothing is
// published, and the line names the input.
TEST_F(MediaTaskTest, AnOutputOfAnInputThatGrewMeanwhileIsNeverPublished) {
    photo("a.png");
    auto staged = stage_file_task(job("a.png"));
    ASSERT_FALSE(staged.result);
    // Four bytes longer, so the change shows in the size even if the file's time were too coarse
    // to differ.
    test::write_file(in / "a.png", test::read_file(in / "a.png") + "more");
    // Starts after the staging, so only lines logged by finish are compared.
    test::LogCapture capture;
    const MediaResult r = staged.finish(false);
    EXPECT_EQ(r.status_code, TaskStatus::Failed);
    // A separate fault from NotRead, which stands for an input that could not be opened at all.
    EXPECT_EQ(r.input_fault, InputFault::Changed);
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"Not processed: " + (in / "a.png").string() +
                                       " changed while it was being read (is it still being copied?)"});
    // No unchanged copy is made in its place either: the fall-back is for content that cannot be
    // converted, not for an input still in motion.
    EXPECT_TRUE(test::files_in(out).empty());
}

}  // namespace
}  // namespace zelvo
