// One input folder of a run below a temporary folder, the output folder beside it, and the
// settings a run takes unless a test changes them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "media/engine/media_task.h"
#include "support/temp_dir.h"

namespace zelvo::test {

class EngineRunTest : public ::testing::Test {
protected:
    explicit EngineRunTest(const std::string& folder) : in(dir / "in" / folder), out_sub(out / folder) {
        settings.img_s = "1080";
        settings.vid_s = "720";
        settings.vid_f = "Mixed (+mp4)";
    }
    void SetUp() override { std::filesystem::create_directories(in); }

    // The job for a file straight in the input folder.
    FileJob job(const std::string& filename, std::function<bool()> cancel = [] { return false; }) const {
        return FileJob{in.string(), in.string(), filename, settings, out.string(), std::move(cancel)};
    }

    TempDir dir;
    std::filesystem::path in;
    std::filesystem::path out = dir / "out";
    std::filesystem::path out_sub;  // where the input folder's copies go
    RunSettings settings;
};

}  // namespace zelvo::test
