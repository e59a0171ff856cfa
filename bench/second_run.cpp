#include "second_run.h"

#include <vips/vips8>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "base/constants.h"
#include "bench_run.h"
#include "platform/process.h"

namespace zelvo::bench {

namespace fs = std::filesystem;

namespace {

constexpr int FOLDERS = 10, PER_FOLDER = 1000;

// 10 folders of 1,000 dated 64 x 48 JPEGs, each file its own bytes' copy of one photo.
fs::path make_photos(const fs::path& root) {
    const fs::path top = root / "second-run" / "DCIM";
    const fs::path last = top / std::to_string(FOLDERS - 1) / (std::to_string(PER_FOLDER - 1) + ".jpg");
    if (fs::exists(last)) return top;
    fs::remove_all(top);
    fs::create_directories(top);
    const fs::path model = root / "second-run" / "model.jpg";
    vips::VImage::gaussnoise(64, 48).cast(VIPS_FORMAT_UCHAR).jpegsave(model.c_str());
    auto r = platform::run_process(EXIFTOOL_PATH(), {"-q", "-overwrite_original", "-DateTimeOriginal=2023:06:01 12:00:00",
                                                     model.string()});
    if (!r.ok()) throw std::runtime_error("exiftool failed: " + r.error + r.err);
    for (int f = 0; f < FOLDERS; ++f) {
        fs::create_directories(top / std::to_string(f));
        for (int i = 0; i < PER_FOLDER; ++i)
            fs::copy_file(model, top / std::to_string(f) / (std::to_string(i) + ".jpg"));
    }
    return top;
}

run::RunOutcome run_once(const fs::path& in, const fs::path& out) {
    std::atomic<bool> cancel{false}, paused{false};
    run::RememberedAnswer remembered;
    run::PathList failed;
    run::RunState state(cancel, paused, remembered, failed);
    AnsweringHost host("ignore");
    run::RunInputs inputs = bench_run_inputs({in.string()}, out.string());
    auto settings = std::make_shared<RunSettings>(*inputs.settings);
    settings->img_s = "as original";
    inputs.settings = settings;
    inputs.workers = 4;
    run::run_processing(inputs, state, host);
    return host.outcome;
}

}  // namespace

void measure_second_run(const std::string& root) {
    const fs::path in = make_photos(root);
    const fs::path out = fs::path(root) / "second-run" / "out";
    fs::remove_all(out);
    const run::RunOutcome first = run_once(in, out);
    if (first.s.direct_copy_cnt + first.s.resized_cnt != FOLDERS * PER_FOLDER) throw std::runtime_error("the first run did not copy every photo");

    const auto t0 = std::chrono::steady_clock::now();
    const run::RunOutcome second = run_once(in, out);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (second.s.exist_cnt != FOLDERS * PER_FOLDER)
        throw std::runtime_error("the second run found " + std::to_string(second.s.exist_cnt) +
                                 " photos already done, not " + std::to_string(FOLDERS * PER_FOLDER));
    std::printf("\nsecond run over %d photos already in the output folder, 4 workers\n", FOLDERS * PER_FOLDER);
    std::printf("second_run_skip_10k_s=%.2f\n", secs);
}

}  // namespace zelvo::bench
