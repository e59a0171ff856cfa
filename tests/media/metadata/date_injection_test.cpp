/*
 * Checks that inject_date_metadata writes a capture date through ExifTool into the tags of the
 * file's type, keeping the file's modification time and leaving no backup. Some tests make real
 * files and read the tags back; others look at the arguments the spy recorded, for which the file
 * need not exist. can_write_capture_date is held against what ExifTool manages with real files.
 * The call log is shared state, so it has to be cleared between two injections whose arguments are
 * inspected.
 */
#include "media/metadata/date_injection.h"

#include <gtest/gtest.h>

#include <future>

#include "base/constants.h"
#include "base/helpers.h"
#include "exiftool_spy.h"
#include "platform/file_times.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

using namespace zelvo;
using zelvo::test::ExifToolSpy;
using zelvo::test::TempDir;

namespace {

using Args = std::vector<std::string>;
const std::string DATE = "2021:03:15 12:00:00";

class DateInjection : public test::ExifToolSpyTest {
protected:
    TempDir dir;
};

// The tag assignments of the single recorded call.
Args assignments() {
    // Expects exactly one call since the log was last cleared. The EXPECT does not stop the test,
    // so an empty log must be caught before front() is reached.
    auto calls = ExifToolSpy::get().calls();
    EXPECT_EQ(calls.size(), 1u);
    if (calls.empty()) return {};
    return calls.front().assignments();
}

TEST_F(DateInjection, PhotosAndVideosGetTheirTagsWrittenAndKeepTheirTime) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> expected_tags;  // tag read back -> value
    };
    const std::string photo_day = "2021:03:15 12:00:00";
    // In the last two names the text after the newline would set Artist if the path were split in
    // two. The empty value says that no such tag may be found.
    const std::vector<Case> cases = {
        {"photo.jpg", {{"ExifIFD:CreateDate", photo_day}, {"ExifIFD:DateTimeOriginal", photo_day}}},
        {"PHOTO.JPG", {{"ExifIFD:CreateDate", photo_day}, {"ExifIFD:DateTimeOriginal", photo_day}}},
        {"image.png", {{"ExifIFD:CreateDate", photo_day}, {"ExifIFD:DateTimeOriginal", photo_day}}},
        {"image.heic", {{"ExifIFD:CreateDate", photo_day}, {"ExifIFD:DateTimeOriginal", photo_day}}},
        {"clip.mp4", {{"QuickTime:CreateDate", photo_day}}},
        {"CLIP.MOV", {{"QuickTime:CreateDate", photo_day}}},
        {"\xe6\x97\xa5\xe6\x9c\xac/\xf0\x9f\x8e\x89 caf\xc3\xa9.jpg", {{"ExifIFD:DateTimeOriginal", photo_day}}},
        {"-dash folder/with space.mov", {{"QuickTime:CreateDate", photo_day}}},
        {"feeds/\xc3\xa9\n-Artist=Injected.jpg", {{"ExifIFD:DateTimeOriginal", photo_day}, {"IFD0:Artist", ""}}},
        {"feeds/plain\n-Artist=Injected.jpg", {{"ExifIFD:DateTimeOriginal", photo_day}, {"IFD0:Artist", ""}}},
    };
    const auto old_time = platform::FileTime(std::chrono::seconds(1500000000) + std::chrono::nanoseconds(123456789));
    for (const auto& c : cases) {
        auto p = dir / c.name;
        std::filesystem::create_directories(p.parent_path());
        std::string ext = file_extension(c.name);
        if (ext == ".mp4" || ext == ".mov")
            test::make_video(p);
        else
            test::make_image(p);
        // Set last, since making the file gives it a new time. The comparison below is in whole
        // seconds, so of 1500000000.123456789 only 1500000000 has to survive the write.
        ASSERT_TRUE(platform::set_file_times(p.string(), old_time, old_time));
    }
    std::vector<std::future<DateInjectionResult>> writes;
    for (const auto& c : cases) {
        std::string p = (dir / c.name).string();
        writes.push_back(std::async(std::launch::async, [p] { return inject_date_metadata(p, DATE); }));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        DateInjectionResult r = writes[i].get();
        EXPECT_TRUE(r.success) << cases[i].name << ": " << r.message;
        // Only a success is tested here: a failure's message is compared with itself, as the line
        // above has already reported it.
        EXPECT_EQ(r.message, r.success ? "OK" : r.message);
    }
    std::vector<std::future<std::string>> reads;
    // Reads are queued case by case and tag by tag. The loop below takes them with next in the
    // same order, so both loops must change together.
    for (const auto& c : cases)
        for (const auto& tv : c.expected_tags) {
            auto p = dir / c.name;
            std::string tag = tv.first;
            reads.push_back(std::async(std::launch::async, [p, tag] { return test::exiftool_read(p, tag); }));
        }
    size_t next = 0;
    for (const auto& c : cases) {
        auto p = dir / c.name;
        for (const auto& [tag, value] : c.expected_tags) EXPECT_EQ(reads[next++].get(), value) << c.name << " " << tag;
        auto times = platform::get_file_times(p.string());
        ASSERT_TRUE(times);
        EXPECT_EQ(times->mtime.floor_seconds(), old_time.floor_seconds()) << c.name;
        // _original is the suffix of the copy ExifTool keeps unless told to overwrite the file in
        // place.
        EXPECT_FALSE(std::filesystem::exists(p.string() + "_original")) << "no backup copy beside " << c.name;
    }
    EXPECT_EQ(ExifToolSpy::leftover_arg_files(), std::vector<std::string>{});
}

TEST_F(DateInjection, TheTagsFollowTheType) {
    // The arguments are recorded even though the write fails, so a name alone is enough to test
    // the choice of tags.
    EXPECT_EQ(inject_date_metadata((dir / "a.JPEG").string(), DATE).success, false);  // no such file
    EXPECT_EQ(assignments(), (Args{"-ExifIFD:CreateDate=" + DATE, "-ExifIFD:DateTimeOriginal=" + DATE}));
    ExifToolSpy::get().clear();
    inject_date_metadata((dir / "a.m4v").string(), DATE);
    EXPECT_EQ(assignments(), (Args{"-QuickTime:CreateDate=" + DATE}));
    ExifToolSpy::get().clear();
    // ExifTool cannot write Matroska files: the write fails and the file stays as it was.
    test::make_video(dir / "clip.webm");
    std::string before = test::read_file(dir / "clip.webm");
    ExifToolSpy::get().clear();
    DateInjectionResult webm = inject_date_metadata((dir / "clip.webm").string(), DATE);
    EXPECT_EQ(assignments(), (Args{"-Matroska:DateUTC=" + DATE}));
    EXPECT_FALSE(webm.success);
    EXPECT_EQ(webm.message.rfind("ExifTool failed: ", 0), 0u) << webm.message;
    EXPECT_EQ(test::read_file(dir / "clip.webm"), before);
}

// Which types can take a date is what ExifTool does with real files of every media type.
TEST_F(DateInjection, WritableTypesAreThoseExifToolWrites) {
    // Without this, a type such as .flv is refused as unsupported before ExifTool is run, and its
    // result would say nothing about ExifTool.
    widen_extension_sets();
    const Args mpeg2 = {"-c:v", "mpeg2video"}, wmv = {"-c:v", "wmv2"};
    const std::vector<std::pair<std::string, Args>> videos = {
        {".mp4", {}},   {".mov", {}},    {".m4v", {}},   {".3gp", {}},   {".mkv", {}},    {".webm", {}},
        {".avi", {}},   {".ts", {}},     {".flv", {}},   {".mpg", mpeg2}, {".mpeg", mpeg2}, {".vob", mpeg2},
        {".wmv", wmv},  {".asf", wmv},   {".ogv", {"-c:v", "libtheora"}}, {".swf", {"-c:v", "flv1"}},
        {".rm", {"-c:v", "rv10"}},
    };
    std::vector<std::string> names;
    for (const auto& [ext, args] : videos) {
        test::VideoSpec spec;
        spec.extra_args = args;
        test::make_video(dir / ("clip" + ext), spec);
        names.push_back("clip" + ext);
    }
    for (const char* ext : {".jpg", ".jpeg", ".png", ".webp", ".tif", ".tiff", ".heic", ".heif"}) {
        test::make_image(dir / (std::string("photo") + ext));
        names.push_back(std::string("photo") + ext);
    }
    // libvips writes BMP only through ImageMagick: FFmpeg makes this one.
    test::VideoSpec bmp;
    // One frame sent to the image2 muxer gives a single still picture instead of a video.
    bmp.extra_args = {"-frames:v", "1", "-c:v", "bmp", "-pix_fmt", "bgr24", "-f", "image2"};
    test::make_video(dir / "photo.bmp", bmp);
    names.push_back("photo.bmp");

    std::vector<std::future<DateInjectionResult>> writes;
    for (const auto& n : names) {
        std::string p = (dir / n).string();
        writes.push_back(std::async(std::launch::async, [p] { return inject_date_metadata(p, DATE); }));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        DateInjectionResult r = writes[i].get();
        // Both directions count: a type said to be writable that ExifTool refuses fails the test,
        // and so does one that ExifTool writes but the function denies.
        EXPECT_EQ(can_write_capture_date(file_extension(names[i])), r.success) << names[i] << ": " << r.message;
    }
    // These are fixed points: if no write succeeded and the function said no to every type, the
    // loop above would still pass.
    EXPECT_TRUE(can_write_capture_date(".jpg"));
    EXPECT_FALSE(can_write_capture_date(".webm"));
    EXPECT_FALSE(can_write_capture_date(".txt"));
}

TEST_F(DateInjection, WidenedVideoTypesAreVideosOnlyOnceWidened) {
    std::string flv = (dir / "clip.flv").string();
    // The refusal comes before ExifTool is run, so the log is still empty and assignments() below
    // sees a single call without a clear.
    EXPECT_EQ(inject_date_metadata(flv, DATE).message, "Unsupported file type");
    EXPECT_TRUE(ExifToolSpy::get().calls().empty());
    widen_extension_sets();
    inject_date_metadata(flv, DATE);
    EXPECT_EQ(assignments(), (Args{"-QuickTime:CreateDate=" + DATE}));
}

TEST_F(DateInjection, FailuresComeBackAsMessages) {
    // The name .jpg is a dot file with no extension, not a JPEG.
    for (const char* name : {"notes.txt", "noextension", ".jpg"}) {
        DateInjectionResult r = inject_date_metadata((dir / name).string(), DATE);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, "Unsupported file type") << name;
    }
    DateInjectionResult missing = inject_date_metadata((dir / "missing.jpg").string(), DATE);
    EXPECT_FALSE(missing.success);
    EXPECT_EQ(missing.message.rfind("ExifTool failed: ", 0), 0u);
    EXPECT_NE(missing.message.find("File not found"), std::string::npos) << missing.message;

    test::make_image(dir / "photo.jpg");
    // The date text is not refused up front: the message prefix shows that the failure came from
    // ExifTool.
    DateInjectionResult bad = inject_date_metadata((dir / "photo.jpg").string(), "not a date");
    EXPECT_FALSE(bad.success);
    EXPECT_EQ(bad.message.rfind("ExifTool failed: ", 0), 0u);

    // notes.txt now gets this message instead of the one about its type, so a missing ExifTool is
    // reported ahead of an unsupported type.
    ExifToolSpy::get().set_installed(false);
    for (const char* name : {"photo.jpg", "notes.txt", "clip.mp4"})
        EXPECT_EQ(inject_date_metadata((dir / name).string(), DATE).message, "ExifTool not found") << name;
}

}  // namespace
