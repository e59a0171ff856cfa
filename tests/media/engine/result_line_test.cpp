/*
 * Pins the exact text that format_file_status builds for a processed file, from its status, new
 * extension, fallback flag, metadata result and encoder. One table covers the statuses without a
 * date; further tests add the injected date, the flag for lost tags and the independence from the
 * folder. The logging test then shows that log_file_status passes such a line on at Info level and
 * logs nothing when the text is empty. The last test covers the conversion between MetaStatus
 * values and their words.
 */
#include "media/engine/result_line.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace zelvo {
namespace {

using S = TaskStatus;
using M = MetaStatus;
using std::nullopt;

// One call and the line it must give. Rows often set fields that the status has no use for, such
// as an encoder on a skipped file, to show that they leave no trace in the text.
struct LineCase {
    TaskStatus status;
    std::optional<std::string> new_ext;
    bool is_fallback;
    std::optional<MetaStatus> meta;
    std::optional<std::string> encoder;
    std::string expected;
};

TEST(ResultLine, EveryStatusAndSuffix) {
    // The suffix for M::Unsupported, shared by the copied and the converted rows. When an encoder
    // is shown, its bracket comes before this suffix.
    const std::string U = " + Failed Injection/ Skipped (Metadata transfer not available for this type of file)";
    // The word image or video follows new_ext, not the name: a.JPG with .mp4 is a video, and a
    // missing or empty extension also gives video. The encoder shows only on converted lines, and
    // not for h264_mf or an empty name. Fallback copies drop the metadata suffix, even for
    // M::Injected. Status values 7 and -1 give an empty text.
    const std::vector<LineCase> cases = {
        {S::SkippedUserSetting, ".jpg", false, M::Success, "libx264", "Skipped (User setting): a.JPG"},
        {S::SkippedOutputExists, ".mp4", false, nullopt, nullopt, "Skipped (Output exists): a.JPG"},
        {S::Copied, ".jpg", false, nullopt, nullopt, "Copied image: a.JPG"},
        {S::Copied, ".mp4", false, M::Success, "libx264", "Copied video: a.JPG + Metadata"},
        {S::Copied, ".mov", false, M::Failed, nullopt, "Copied video: a.JPG + Metadata Failed"},
        {S::Copied, ".mkv", false, M::Unsupported, nullopt, "Copied video: a.JPG" + U},
        {S::Copied, ".heic", true, M::Injected, nullopt, "Copied as Fallback - Could not be read or converted as an image, copied as it is; check it before "
         "deleting its original: a.JPG"},
        {S::Copied, ".mp4", true, M::Success, "h264_nvenc", "Copied as Fallback - Could not be read or converted as a video, copied as it is; check it before "
         "deleting its original: a.JPG"},
        {S::ResizedConverted, ".jpg", false, M::Success, nullopt, "Resized/converted image: a.JPG to .jpg + Metadata"},
        {S::ResizedConverted, ".mp4", false, M::Success, "h264_mf", "Resized/converted video: a.JPG to .mp4 + Metadata"},
        {S::ResizedConverted, ".mp4", false, M::Success, "libx264",
         "Resized/converted video: a.JPG to .mp4 [Encoder: libx264] + Metadata"},
        {S::ResizedConverted, ".mp4", false, nullopt, "", "Resized/converted video: a.JPG to .mp4"},
        {S::ResizedConverted, ".webm", false, M::Unsupported, "libvpx-vp9",
         "Resized/converted video: a.JPG to .webm [Encoder: libvpx-vp9]" + U},
        {S::ResizedConverted, ".jpg", false, M::InjectFailed, nullopt,
         "Resized/converted image: a.JPG to .jpg + Date Injection Failed"},
        {S::ResizedConverted, ".jpg", false, M::Ignored, nullopt,
         "Resized/converted image: a.JPG to .jpg + Date Missing (Ignored)"},
        {S::Copied, ".jpg", false, M::Skipped, nullopt, "Copied image: a.JPG + Skipped (No Date)"},
        {S::Copied, ".jpg", false, M::RawCopy, nullopt, "Copied image: a.JPG"},
        // The kind word compares exactly: a capitalised extension is no photo extension.
        {S::ResizedConverted, ".JPG", false, nullopt, nullopt, "Resized/converted video: a.JPG to .JPG"},
        {S::Failed, ".jpg", false, M::Success, "libx264", "Failed processing image: a.JPG (Check error log)"},
        {S::Failed, nullopt, false, nullopt, nullopt, "Failed processing video: a.JPG (Check error log)"},
        {S::Failed, "", false, nullopt, nullopt, "Failed processing video: a.JPG (Check error log)"},
        {S::SkippedMetadataPolicy, ".jpg", false, M::Skipped, nullopt, "Skipped (Metadata Policy): a.JPG"},
        {S::UnsupportedCopied, nullopt, false, M::RawCopy, nullopt, "Copied (Unsupported type): a.JPG"},
        {S::Cancelled, ".jpg", false, nullopt, nullopt, "Cancelled: a.JPG"},
        {S::UnsupportedExists, nullopt, false, M::RawCopy, nullopt, "Skipped (Unsupported file - Already Exists): a.JPG"},
        {static_cast<TaskStatus>(7), ".jpg", false, nullopt, nullopt, ""},
        {static_cast<TaskStatus>(-1), ".jpg", false, nullopt, nullopt, ""},
    };
    for (const auto& c : cases) {
        // The two nullopt arguments before the encoder are the date and its method. The table
        // therefore uses M::Injected only on a fallback row, where no date is printed; the next
        // test supplies both.
        EXPECT_EQ(format_file_status("/in/folder", "a.JPG", c.status, c.new_ext, c.is_fallback, c.meta, nullopt, nullopt,
                                     c.encoder),
                  c.expected)
            << "status " << static_cast<int>(c.status);
    }
}

TEST(ResultLine, InjectedDateCarriesDateAndMethod) {
    EXPECT_EQ(format_file_status("/in", "v.mp4", S::Copied, ".mp4", false, M::Injected, "2021:03:15 10:20:30",
                                 "Folder Name", nullopt),
              "Copied video: v.mp4 + Date Injected (Auto) -> 2021:03:15 10:20:30 [Folder Name]");
}

// Tags that could not be carried over stay named after the date handling has given its word.
TEST(ResultLine, LostTagsStayOnTheLineBesideWhatTheDateHandlingDid) {
    // The last argument of the call below, true, says that tags were lost. It puts Metadata Failed
    // ahead of the date's own suffix, and with M::Failed the words still appear once, not twice.
    // The date is passed for each row but printed only for M::Injected.
    const struct {
        MetaStatus meta;
        const char* expected;
    } cases[] = {
        {M::Injected, "Resized/converted image: p.heic to .jpg + Metadata Failed + Date Injected (Auto) -> 2021:03:15 "
                      "12:00:00 [File Name]"},
        {M::InjectFailed, "Resized/converted image: p.heic to .jpg + Metadata Failed + Date Injection Failed"},
        {M::Ignored, "Resized/converted image: p.heic to .jpg + Metadata Failed + Date Missing (Ignored)"},
        {M::Failed, "Resized/converted image: p.heic to .jpg + Metadata Failed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_file_status("/in", "p.heic", S::ResizedConverted, ".jpg", false, c.meta, "2021:03:15 12:00:00",
                                     "File Name", nullopt, true),
                  c.expected);
}

TEST(ResultLine, FolderIsNeverShown) {
    // Comparing two calls that differ only in the folder shows that the text does not depend on
    // it, without repeating the wording here.
    EXPECT_EQ(format_file_status("/one", "x.jpg", S::Copied, ".jpg"), format_file_status("/two", "x.jpg", S::Copied, ".jpg"));
}

TEST(ResultLine, LogsOneInfoLineOrNothing) {
    test::LogCapture capture;
    log_file_status("/in", "x.jpg", S::Copied, ".jpg");
    // This status formats to an empty text, so the capture must hold one record and not two. A
    // blank line in the log would fail the size check below.
    log_file_status("/in", "y.jpg", static_cast<TaskStatus>(7), ".jpg");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Copied image: x.jpg");
    EXPECT_EQ(records[0].level, log::Level::Info);
}

TEST(MetaStatusWords, RoundTrip) {
    for (auto m : {M::Success, M::Failed, M::Unsupported, M::Injected, M::InjectFailed, M::Ignored, M::Skipped, M::RawCopy})
        EXPECT_EQ(meta_status_from_word(meta_status_word(m)), m);
    // The round trip alone would pass with any set of distinct words, so one spelling is fixed
    // here as well. A word outside the set gives nullopt rather than a default status.
    EXPECT_EQ(meta_status_word(M::InjectFailed), "inject_failed");
    EXPECT_EQ(meta_status_from_word("other"), std::nullopt);
}

}  // namespace
}  // namespace zelvo
