// What the metadata-transfer tests share: fixed times, the GPS run's arguments, small videos,
// and a fixture with a fresh folder, a log capture and the recording ExifTool stand-in.
#pragma once

#include <gtest/gtest.h>

#include "base/constants.h"
#include "exiftool_spy.h"
#include "media/metadata/metadata_transfer.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo::test {

using Args = std::vector<std::string>;
using platform::FileTime;

inline const FileTime ATIME = FileTime(std::chrono::seconds(1600000000) + std::chrono::nanoseconds(111222333));
inline const FileTime MTIME = FileTime(std::chrono::seconds(1500000000) + std::chrono::nanoseconds(444555666));

// Checked right after the call: any later read of the file may move its access time.
inline bool has_times(const std::filesystem::path& p, FileTime atime, FileTime mtime) {
    auto t = platform::get_file_times(p.string());
    return t && t->atime == atime && t->mtime == mtime;
}

inline bool has_mtime(const std::filesystem::path& p, FileTime mtime) {
    auto t = platform::get_file_times(p.string());
    return t && t->mtime == mtime;
}

inline Args gps_rest(const std::string& input, const std::string& tag, const std::string& output) {
    return {"-tagsFromFile", input, "-q", "-P", "-overwrite_original", "-if",
            "$Composite:GPSPosition and not $" + tag, "-" + tag + "<Composite:GPSPosition", output};
}

inline Args concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline VideoSpec video(std::string creation_time, std::vector<std::string> extra = {}) {
    test::VideoSpec v;
    v.creation_time = std::move(creation_time);
    v.extra_args = std::move(extra);
    return v;
}

class MetadataTransfer : public ExifToolSpyTest {
protected:

    // Keeps the copy's times at a known old value so a step that must not touch them can be seen.
    void age(const std::filesystem::path& p) { ASSERT_TRUE(platform::set_file_times(p.string(), OLD, OLD)); }
    const FileTime OLD = FileTime(std::chrono::seconds(1000000000));

    TempDir dir;
    LogCapture log;
};


}  // namespace zelvo::test
