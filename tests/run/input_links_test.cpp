// A received folder's links: only those whose target lies inside an input folder are followed,
// by the run and by the input page's scan alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "media/engine/folder_composition.h"
#include "run/run_host_fixture.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "ui/report/final_report.h"
#include "ui/report/report_text.h"
#include "ui/selection/input_scan.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {

// Builds the same tree for both tests: two input folders, Camera and Other, a folder beside them
// that is no input, and in Camera links that stay inside, lead out or point at folders. Both input
// folders are handed over together, so a link from one into the other counts as inside.
class InputLinks : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& d : {in / "sub", other, outside}) fs::create_directories(d);
        make_jpeg(in / "photo.jpg");
        make_jpeg(in / "sub" / "inner.jpg");
        make_jpeg(other / "b.jpg");
        make_jpeg(outside / "secret.jpg");
        write_file(outside / "secret.txt", "the user's own file");
        // Has a size of its own, so that following film.mov would show in the scan's vid_size,
        // which must stay 0.
        write_file(outside / "film.mov", std::string(4000, 'v'));
        // A relative target is resolved from the link's own folder, so this one leads to
        // Camera/sub/inner.jpg.
        link("sub/inner.jpg", "link_inside.jpg");
        link(other / "b.jpg", "link_other_input.jpg");
        link(outside / "secret.txt", "link.txt");
        link(outside / "secret.jpg", "secret.jpg");
        link(outside / "film.mov", "film.mov");
        // What /proc/self holds belongs to whichever process opens it, so following these two
        // would copy the run's own environment and command line into the output.
        link("/proc/self/environ", "env.txt");
        link("/proc/self/cmdline", "cmd.mov");
        // chain.jpg points at hop, which lies in Camera, but hop leads on to Private: the end of
        // the chain has to be judged, not its first step.
        link(outside / "secret.jpg", "hop");
        link("hop", "chain.jpg");
        link(outside, "linked_folder");
        link(in / "sub", "linked_inner_folder");
        // A folder beside the input whose name begins with the input's name is still outside it.
        fs::create_directories(sibling);
        make_jpeg(sibling / "secret.jpg");
        link(sibling / "secret.jpg", "sibling.jpg");
    }

    void link(const fs::path& target, const std::string& name) {
        ASSERT_EQ(::symlink(target.c_str(), (in / name).c_str()), 0) << name;
    }

    // Has to stay first: members are initialised in the order they are declared, and the paths
    // below are built from it.
    TempDir dir;
    fs::path in = dir / "Camera";
    fs::path other = dir / "Other";
    fs::path outside = dir / "Private";
    fs::path sibling = dir / "Camera2";
    fs::path out = dir / "out";
    const std::vector<std::string> leading_out = {"link.txt", "secret.jpg", "film.mov", "env.txt",
                                                  "cmd.mov",  "hop",        "chain.jpg", "sibling.jpg"};
};

TEST_F(InputLinks, TheRunCopiesOnlyWhatLinksInsideTheInputsLeadTo) {
    LogCapture log;
    WindowlessRun r;
    r.run(r.inputs({in.string(), other.string()}, out.string(), "copy"));

    ASSERT_EQ(r.host.finishes, 1);
    // A followed link becomes an output under its own name, so the photos inner.jpg and b.jpg each
    // arrive twice. Comparing the whole list also catches a file that should not be there.
    EXPECT_EQ(files_under(out), (std::vector<std::string>{"Camera/link_inside.jpg", "Camera/link_other_input.jpg",
                                                          "Camera/photo.jpg", "Camera/sub/inner.jpg", "Other/b.jpg"}));
    const auto messages = log.messages();
    for (const auto& name : leading_out) {
        const std::string line = "Skipped (link outside the input folders): " + (in / name).string();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 1) << line;
    }
    // Links to folders are not entered, whatever their target: each is named once, and nothing else of them.
    for (const char* name : {"linked_folder", "linked_inner_folder"}) {
        const std::string line = "Skipped (link to a folder): " + (in / name).string();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 1) << line;
    }
    for (const auto& m : messages)
        if (m.rfind("Skipped (link to a folder): ", 0) != 0) EXPECT_EQ(m.find("linked_"), std::string::npos) << m;
    // 8 links leading out and 2 links to folders make 10.
    EXPECT_EQ(r.host.outcome->s.skipped_entry_cnt, static_cast<std::int64_t>(leading_out.size()) + 2);
    // Each link left out is an entry skipped: the summary must not say all is well.
    EXPECT_EQ(ui::summary_headline(ui::report_input_from(*r.host.outcome), scan_folder_composition(out.string())).title,
              "Processing Finished with Skipped Files");
}

TEST_F(InputLinks, TheScanCountsThemAsTheRunDoes) {
    const ui::ScanResult r = ui::scan_inputs({in.string(), other.string()}, {});
    EXPECT_EQ(r.unsupported_count, 0);
    EXPECT_EQ(r.vid_size, 0u);
    // file_size follows links, so the bytes of inner.jpg and b.jpg count twice, once as the file
    // and once through the link, matching the two outputs the run makes of each.
    std::uint64_t photos = 0;
    for (const char* p : {"photo.jpg", "sub/inner.jpg", "link_inside.jpg", "link_other_input.jpg"})
        photos += fs::file_size(in / p);
    photos += fs::file_size(other / "b.jpg");
    EXPECT_EQ(r.img_size, photos);
}

}  // namespace
