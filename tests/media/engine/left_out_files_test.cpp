/*
 * Checks that the lookup for inputs the user chose to leave out answers from the list in the
 * settings it is handed, whether lists alternate, are freed and rebuilt, are missing, or are read
 * by eight threads at once.
 */
#include "media/engine/left_out_files.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelvo {
namespace {

RunSettings with(std::vector<std::string> paths) {
    RunSettings s;
    s.conflict_skipped_files = std::make_shared<const std::vector<std::string>>(std::move(paths));
    return s;
}

// Each run's list answers for itself, also when runs take turns or a list is made anew in the
// place of a freed one.
TEST(LeftOutFiles, EachListAnswersForItself) {
    const RunSettings a = with({"/p/IMG_1.HEIC", "/p/IMG_2.MOV"});
    const RunSettings b = with({"/q/IMG_1.JPG"});
    for (int turn = 0; turn < 2; ++turn) {
        EXPECT_TRUE(left_out_by_choice(a, "/p/IMG_2.MOV"));
        EXPECT_FALSE(left_out_by_choice(a, "/q/IMG_1.JPG"));
        EXPECT_TRUE(left_out_by_choice(b, "/q/IMG_1.JPG"));
        EXPECT_FALSE(left_out_by_choice(b, "/p/IMG_1.HEIC"));
    }
    // Each pass frees its list at the end of the body, so the next may land at the same address.
    // An answer remembered by address alone would go wrong here: with i = 3 it would still hold
    // "/r/2".
    for (int i = 0; i < 20; ++i) {
        const std::string name = "/r/" + std::to_string(i);
        const RunSettings fresh = with({name});
        EXPECT_TRUE(left_out_by_choice(fresh, name)) << i;
        EXPECT_FALSE(left_out_by_choice(fresh, "/r/" + std::to_string(i + 1))) << i;
    }
    RunSettings none;
    none.conflict_skipped_files = nullptr;
    EXPECT_FALSE(left_out_by_choice(none, "/p/IMG_2.MOV"));
    EXPECT_FALSE(left_out_by_choice(RunSettings{}, "/p/IMG_2.MOV"));
}

TEST(LeftOutFiles, ManyJobsAskAtOnce) {
    std::vector<std::string> paths;
    // Even numbers only, 0 to 4998, so the right answer for any number is its parity.
    for (int i = 0; i < 5000; i += 2) paths.push_back("/p/" + std::to_string(i));
    const RunSettings s = with(paths);
    std::vector<std::thread> jobs;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        jobs.emplace_back([&, t] {
            for (int i = t; i < 5000; i += 8)
                if (left_out_by_choice(s, "/p/" + std::to_string(i)) != (i % 2 == 0)) ++wrong;
        });
    for (auto& j : jobs) j.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zelvo
