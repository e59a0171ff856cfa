// The image library's one start: a program that drives the engine without starting libvips first
// (a tool, a bench, a test) may have several workers ask for it at the same moment, each through
// another part of the program.
#include "base/image_library.h"

#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "media/engine/picture_frames.h"
#include "media/metadata/capture_date.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "support/media_fixtures.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

// Set in the programs this test starts: the folder that holds their pictures.
constexpr const char* PICTURES = "ZELVO_TEST_IMAGE_LIBRARY_PICTURES";
constexpr int STARTS = 20;
constexpr int WORKERS = 16;

// In a program of its own, where nothing has started libvips yet: the workers are let go
// together, half of them reading a photo's date, half counting a scan's pages, and each checks
// what it got.
void workers_ask_at_once(const fs::path& pictures) {
    const std::string dated = (pictures / "dated.png").string(), scan = (pictures / "scan.tif").string();
    std::barrier together(WORKERS);
    std::vector<int> pages(WORKERS, 0);
    std::vector<char> needs_date(WORKERS, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < WORKERS; ++i)
        workers.emplace_back([&, i] {
            together.arrive_and_wait();
            if (i % 2)
                needs_date[i] = check_file_metadata(dated);
            else
                pages[i] = picture_frames(scan, ".tif");
        });
    for (auto& w : workers) w.join();
    for (int i = 0; i < WORKERS; ++i) {
        if (i % 2)
            EXPECT_FALSE(needs_date[i]) << "worker " << i << " found no date in the photo";
        else
            EXPECT_EQ(pages[i], 3) << "worker " << i;
    }
}

TEST(ImageLibrary, StartsOnceForWorkersThatAskAtTheSameMoment) {
    if (const char* pictures = std::getenv(PICTURES)) {
        workers_ask_at_once(pictures);
        return;
    }
    test::TempDir dir;
    test::make_image(dir / "dated.png", {.date_time_original = "2021:03:15 10:20:30"});
    test::make_frames(dir / "scan.tif", 3);
    const auto self = platform::executable_path();
    ASSERT_TRUE(self.has_value());
    test::ScopedEnv env;
    env.set(PICTURES, dir.path().string());
    // Each start is a program of its own: libvips starts once per process.
    int failed = 0;
    std::string first_failure;
    for (int i = 0; i < STARTS; ++i) {
        auto r = platform::run_process(
            *self, {"--gtest_filter=ImageLibrary.StartsOnceForWorkersThatAskAtTheSameMoment"},
            {.timeout = std::chrono::minutes(2), .memory_limit = platform::NO_MEMORY_LIMIT});
        if (!r.ok() && failed++ == 0) first_failure = r.error + "\n" + r.out + r.err;
    }
    EXPECT_EQ(failed, 0) << "of " << STARTS << " programs; the first:\n" << first_failure;
}

}  // namespace
}  // namespace zelvo
