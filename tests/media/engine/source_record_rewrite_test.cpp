// The record file kept to the outputs present: rewritten, in one step that a killed program or a
// power cut leaves done or not done, when the lines that speak for nothing build up.
#include "media/engine/source_records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/engine/flush_calls.h"
#include "media/engine/output_file.h"
#include "media/engine/source_record_format.h"
#include "platform/file_times.h"
#include "support/disk_event_log.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {

const std::int64_t T = 1615802400;  // 2021-03-15 10:00:00

void set_time(const fs::path& p, std::int64_t seconds) {
    const auto t = platform::FileTime::from_parts(seconds, 0);
    ASSERT_TRUE(platform::set_file_times(p.string(), t, t));
}

std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A ZelvoFolder whose record file holds, beside the lines of outputs that are there, the lines of
// `gone` outputs moved off since.
struct Folder {
    TempDir dir;
    fs::path zelvo = dir / "Zelvo";
    fs::path file = zelvo / std::string(SOURCE_RECORDS_NAME);
    fs::path kept = zelvo / "Camera" / "kept.jpg";          // one record that fits
    fs::path dated = zelvo / "Camera" / "dated.jpg";        // a date written into it: two lines
    fs::path interrupted = zelvo / "Camera" / "cut.jpg";    // a date write that never ended
    fs::path changed = zelvo / "Camera" / "changed.jpg";    // another program rewrote it since

    explicit Folder(int gone) {
        fs::create_directories(zelvo / "Camera");
        SourceRecords records(zelvo.string());
        for (int i = 0; i < gone; ++i) {
            const fs::path out = zelvo / "Moved" / ("IMG_" + std::to_string(i) + ".jpg");
            fs::create_directories(out.parent_path());
            write_file(out, "moved off " + std::to_string(i));
            EXPECT_TRUE(records.record_now(out.string(), {i, 1}));
            fs::remove(out);
        }
        for (const auto& [out, n] : {std::pair{kept, 1}, std::pair{dated, 2}, std::pair{interrupted, 3},
                                     std::pair{changed, 4}}) {
            write_file(out, "output " + std::to_string(n));
            set_time(out, T);
            EXPECT_TRUE(records.record_now(out.string(), {n, static_cast<std::uint64_t>(n)}));
        }
        for (const auto& out : {dated, interrupted}) {
            EXPECT_TRUE(records.record_rewriting(out.string(), {7, 7}));
            write_file(out, "output with its date, longer");
            set_time(out, T);
        }
        EXPECT_TRUE(records.record_now(dated.string(), {7, 7}));
        write_file(changed, "another program's");
        set_time(changed, T);
    }
};

// What the records say of each output of the folder, as one text.
std::string verdicts(const Folder& f) {
    SourceRecords records(f.zelvo.string());
    std::string text = records.problem();
    for (const auto& out : {f.kept, f.dated, f.interrupted, f.changed}) {
        const auto fit = records.recorded_for(out.string());
        text += "\n" + out.filename().string() + ": " +
                (fit ? std::to_string(fit->id.sampled.size) + (fit->exact ? " exact" : " before a rewrite") : "none");
    }
    return text;
}

const std::string VERDICTS = "\nkept.jpg: 1 exact\ndated.jpg: 7 exact\ncut.jpg: 7 before a rewrite\nchanged.jpg: none";

}  // namespace

// More lines that cannot speak for an output present (one at most can for each) than lines that
// may: only the line that speaks for each output present is kept, and every output keeps its
// verdict. Fewer: the file is left as it is.
TEST(SourceRecordRewrite, TheFileKeepsOnlyTheLineThatSpeaksForEachOutputPresent) {
    struct Case {
        int gone;
        bool rewritten;
    };
    // Four outputs present with seven lines: three lines of theirs are spent, and `gone` more.
    for (const Case c : {Case{0, false}, Case{2, true}, Case{200, true}}) {
        SCOPED_TRACE(c.gone);
        Folder f(c.gone);
        const std::string before = read_file(f.file);
        EXPECT_EQ(verdicts(f), VERDICTS);
        if (!c.rewritten) {
            EXPECT_EQ(read_file(f.file), before);
            continue;
        }
        const auto lines = lines_of(f.file);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], std::string(RECORD_FILE_HEADER));
        EXPECT_NE(lines[1].find("Camera/cut.jpg"), std::string::npos);
        EXPECT_NE(lines[2].find("Camera/dated.jpg"), std::string::npos);
        EXPECT_NE(lines[3].find("Camera/kept.jpg"), std::string::npos);
        // Appended to as before, and read again as it was left.
        const fs::path later = f.zelvo / "later.jpg";
        write_file(later, "later");
        {
            SourceRecords records(f.zelvo.string());
            ASSERT_TRUE(records.record_now(later.string(), {5, 6}));
        }
        EXPECT_EQ(lines_of(f.file).size(), 5u);
        EXPECT_EQ(SourceRecords(f.zelvo.string()).recorded_for(later.string())->id, (SourceIdentity{5, 6}));
        EXPECT_EQ(verdicts(f), VERDICTS);
        for (const auto& e : fs::directory_iterator(f.zelvo))
            EXPECT_FALSE(is_our_temporary_name(e.path().filename().string())) << e.path();
    }
}

namespace {

std::vector<std::string>* steps = nullptr;

int watched_fsync(int fd) {
    struct stat st {};
    if (steps && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) steps->push_back("folder flushed");
    return ::fsync(fd);
}

}  // namespace

// The new file is whole on the disk before it takes the record file's name, and the name is put on
// the disk after: a power cut at any step leaves the old file or the new one at the name, never a
// part of either. A file changed between its reading and the move is left as it is.
TEST(SourceRecordRewrite, AKillAtAnyStepLeavesTheOldFileOrTheNewOne) {
    Folder f(20);
    const std::string old_bytes = read_file(f.file);
    std::vector<std::string> seen;
    std::string temp;
    {
        steps = &seen;
        const auto old_fsync = flush_calls::fsync;
        flush_calls::fsync = watched_fsync;
        DiskEventLog log([&](const std::string& event) {
            std::string at_name = read_file(f.file);
            seen.push_back(event + (at_name == old_bytes ? " (old file)" : " (other file)"));
            if (event.rfind("synced " + f.zelvo.string() + "/.zelvo-", 0) == 0) temp = event.substr(7);
        });
        SourceRecords records(f.zelvo.string());
        flush_calls::fsync = old_fsync;
        steps = nullptr;
    }
    const std::string new_bytes = read_file(f.file);
    EXPECT_EQ(lines_of(f.file).size(), 4u);
    ASSERT_FALSE(temp.empty()) << ::testing::PrintToString(seen);
    const std::vector<std::string> want = {"synced " + temp + " (old file)", "replacing " + f.file.string() + " (old file)",
                                           "named " + f.file.string() + " (other file)", "folder flushed"};
    EXPECT_EQ(seen, want);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(verdicts(f), VERDICTS);

    // Another writer appends while the new file is being made: its line is not lost.
    Folder g(20);
    const fs::path extra = g.zelvo / "extra.jpg";
    write_file(extra, "extra");
    set_time(extra, T);
    const std::string line =
        record_line("extra.jpg", SourceRecord{SourceRecord::Kind::Made, OutputState::Finished, 5,
                                              platform::FileTime::from_parts(T, 0), {9, 9}}) + "\n";
    const std::vector<std::string> old_lines = lines_of(g.file);
    std::string g_temp;
    {
        DiskEventLog log([&](const std::string& event) {
            if (event.rfind("synced " + g.zelvo.string() + "/.zelvo-", 0) != 0) return;
            g_temp = event.substr(7);
            std::ofstream(g.file, std::ios::app | std::ios::binary) << line;
        });
        SourceRecords records(g.zelvo.string());
        EXPECT_EQ(records.problem(), "");
    }
    ASSERT_FALSE(g_temp.empty());
    EXPECT_FALSE(fs::exists(g_temp));
    std::vector<std::string> want_lines = old_lines;
    want_lines.push_back(line.substr(0, line.size() - 1));
    EXPECT_EQ(lines_of(g.file), want_lines);
    const auto fit = SourceRecords(g.zelvo.string()).recorded_for(extra.string());
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->id, (SourceIdentity{9, 9}));
}
