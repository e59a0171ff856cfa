// The ZelvoFolder's record of which input each output was made from, and the decision "made from
// this input" that it and the files' bytes make: never by the files' times.
#include "media/engine/source_records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/file_times.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {

const std::int64_t T = 1615802400;      // 2021-03-15 10:00:00
const std::int64_t LATER = 10428093296;  // 2300-06-15 12:34:56, past where 64-bit nanoseconds end

void set_time(const fs::path& p, std::int64_t seconds, std::int64_t nanos = 0) {
    const auto t = platform::FileTime::from_parts(seconds, nanos);
    ASSERT_TRUE(platform::set_file_times(p.string(), t, t));
}

SourceIdentity identity(const fs::path& p) {
    const auto id = source_identity(p.string());
    EXPECT_TRUE(id) << p;
    return id.value_or(SourceIdentity{});
}

// An output as an earlier version of the program left it: its JPEG bytes with an APP15 record.
void with_old_record(const fs::path& jpeg, const SourceIdentity& id) {
    const auto be = [](std::uint64_t v, int n) {
        std::string out;
        for (int i = n - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    const std::string data = std::string("ZelvoSource\0", 12) + '\1' + be(static_cast<std::uint64_t>(id.size), 8) +
                             be(id.digest, 8);
    const std::string bytes = read_file(jpeg);
    write_file(jpeg, bytes.substr(0, 2) + "\xFF\xEF" + be(data.size() + 2, 2) + data + bytes.substr(2));
}

struct Place {
    TempDir dir;
    fs::path zelvo = dir / "Zelvo";
    fs::path out = zelvo / "Camera" / "IMG_0001.jpg";
    fs::path input = dir / "Phone" / "IMG_0001.jpg";
    fs::path other = dir / "Other" / "IMG_0001.jpg";
    Place() {
        fs::create_directories(out.parent_path());
        fs::create_directories(input.parent_path());
        fs::create_directories(other.parent_path());
        make_jpeg(input, "2021:03:15 10:00:00", 64, 48);
        make_jpeg(other, "2021:03:15 10:00:00", 80, 60);
        make_jpeg(dir / "converted.jpg", "2021:03:15 10:00:00", 32, 24);  // what a conversion made
    }
};

// "Already there" for each kind of output. The input's time is T; the output's is set apart from
// it or equal to it to show that times count for nothing.
TEST(SourceRecords, AnOutputCountsAsMadeFromItsInputOnlyWhenItsBytesOrARecordMadeWithItSaySo) {
    struct Case {
        const char* what;
        std::function<void(Place&, SourceRecords&)> make;  // leaves the output at `out`
        bool made_from;
        bool by_bytes_or_itself;       // so also without any record kept in the ZelvoFolder
        bool fits_afterwards = false;  // a record made with the output as it is now fits it afterwards
    };
    const auto copy = [](const fs::path& from, const fs::path& to, std::int64_t apart) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        set_time(to, T + apart);
    };
    const Case cases[] = {
        {"a copy, its input copied again an hour later",
         [&](Place& p, SourceRecords&) { copy(p.input, p.out, -3600); }, true, true},
        {"another file, same time", [&](Place& p, SourceRecords&) { copy(p.other, p.out, 0); }, false, false},
        {"another file, 1 s apart (FAT)", [&](Place& p, SourceRecords&) { copy(p.other, p.out, 1); }, false, false},
        {"a copy equal to its input in the first 64 KiB and not after",
         [&](Place& p, SourceRecords&) {
             std::string bytes = read_file(p.input) + std::string(200 * 1024, 'x');
             write_file(p.input, bytes);
             set_time(p.input, T);
             bytes[bytes.size() - 1000] = 'y';
             write_file(p.out, bytes);
             set_time(p.out, T);
         },
         false, false},
        {"a conversion recorded from this input, an hour apart",
         [&](Place& p, SourceRecords& r) {
             copy(p.dir / "converted.jpg", p.out, 3600);
             ASSERT_TRUE(r.record_now(p.out.string(), identity(p.input)));
         },
         true, false, true},
        {"a conversion recorded from this input, its time past 2262 to the nanosecond",
         [&](Place& p, SourceRecords& r) {
             copy(p.dir / "converted.jpg", p.out, 0);
             set_time(p.out, LATER, 123456789);
             ASSERT_TRUE(r.record_now(p.out.string(), identity(p.input)));
         },
         true, false, true},
        {"a conversion recorded from this input past 2262, its time moved by a nanosecond since",
         [&](Place& p, SourceRecords& r) {
             copy(p.dir / "converted.jpg", p.out, 0);
             set_time(p.out, LATER, 123456789);
             ASSERT_TRUE(r.record_now(p.out.string(), identity(p.input)));
             set_time(p.out, LATER, 123456790);
         },
         false, false},
        {"a conversion recorded from another file, same time",
         [&](Place& p, SourceRecords& r) {
             copy(p.dir / "converted.jpg", p.out, 0);
             ASSERT_TRUE(r.record_now(p.out.string(), identity(p.other)));
         },
         false, false},
        {"a conversion recorded from this input, then replaced by another file of another size",
         [&](Place& p, SourceRecords& r) {
             copy(p.dir / "converted.jpg", p.out, 0);
             ASSERT_TRUE(r.record_now(p.out.string(), identity(p.input)));
             copy(p.other, p.out, 0);
         },
         false, false},
        {"a conversion recorded from this input, then rewritten by another program that kept its size",
         [&](Place& p, SourceRecords& r) {
             copy(p.dir / "converted.jpg", p.out, 0);
             ASSERT_TRUE(r.record_now(p.out.string(), identity(p.input)));
             std::string bytes = read_file(p.out);
             bytes[bytes.size() - 3] ^= 1;
             write_file(p.out, bytes);
             set_time(p.out, T + 7);
         },
         false, false},
        {"recorded from this input before a date write that a killed program never recorded after",
         [&](Place& p, SourceRecords& r) {
             copy(p.input, p.out, 0);
             ASSERT_TRUE(r.record_rewriting(p.out.string(), identity(p.input)));
             exiftool_write(p.out, {"-P", "-ExifIFD:DateTimeOriginal=2019:07:14 12:00:00", "-Artist=someone"});
         },
         true, false, true},
        {"recorded from this input before a date write, the output's time moved since",
         [&](Place& p, SourceRecords& r) {
             copy(p.input, p.out, 0);
             ASSERT_TRUE(r.record_rewriting(p.out.string(), identity(p.input)));
             exiftool_write(p.out, {"-ExifIFD:DateTimeOriginal=2019:07:14 12:00:00"});
             set_time(p.out, T + 5);
         },
         false, false},
        {"an earlier version's output that records this input in itself",
         [&](Place& p, SourceRecords&) {
             fs::copy_file(p.dir / "converted.jpg", p.out);
             with_old_record(p.out, identity(p.input));
             set_time(p.out, T + 3600);
         },
         true, true, true},
        {"an earlier version's output that records another file in itself",
         [&](Place& p, SourceRecords&) {
             fs::copy_file(p.dir / "converted.jpg", p.out);
             with_old_record(p.out, identity(p.other));
             set_time(p.out, T);
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Place p;
        set_time(p.input, T);
        {
            SourceRecords records(p.zelvo.string());
            c.make(p, records);
            if (HasFatalFailure()) return;
        }
        // Without any record kept, the bytes and what the output holds alone.
        EXPECT_EQ(made_from_input(p.input.string(), p.out.string(), nullptr), c.by_bytes_or_itself) << "no records";
        // Read afresh, as the next run reads them.
        SourceRecords records(p.zelvo.string());
        EXPECT_EQ(made_from_input(p.input.string(), p.out.string(), &records), c.made_from);
        const auto fit = SourceRecords(p.zelvo.string()).recorded_for(p.out.string());
        if (c.fits_afterwards) {
            ASSERT_TRUE(fit);
            EXPECT_TRUE(fit->exact);
            EXPECT_EQ(fit->id, identity(p.input));
        }
    }
}

// Each record speaks for its own output: outputs of the same name in other folders, names with
// any byte in them, a line cut short by a power cut, and text that only looks like a record.
TEST(SourceRecords, EachOutputKeepsItsOwnRecordWhateverItsName) {
    TempDir dir;
    const fs::path zelvo = dir / "Zelvo";
    const std::vector<std::string> names = {
        "Camera/IMG_0001.jpg",  "Screenshots/IMG_0001.jpg", "IMG_0001.jpg/IMG_0001.jpg", "Camera/IMG_0001.jpg.jpg",
        "Camera/line\nfeed.jpg", "Camera/100% sure.jpg",     "Camera/tab\tand\rcr.jpg",   "Camera/\x01\x7f\xff.jpg",
        "Camera/ spaces .jpg",  "Camera/%0A.jpg"};
    std::vector<SourceIdentity> ids;
    {
        SourceRecords records(zelvo.string());
        for (size_t i = 0; i < names.size(); ++i) {
            const fs::path out = zelvo / names[i];
            fs::create_directories(out.parent_path());
            // Alike in all but their place: only the name can tell their records apart.
            write_file(out, "output");
            set_time(out, T);
            ids.push_back({static_cast<std::int64_t>(100 + i), 0x1234567890abcdefull + i});
            ASSERT_TRUE(records.record_now(out.string(), ids.back())) << names[i];
        }
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(records.recorded_for((zelvo / names[i]).string())->id, ids[i]) << names[i];
    }
    SourceRecords again(zelvo.string());
    for (size_t i = 0; i < names.size(); ++i) {
        const auto fit = again.recorded_for((zelvo / names[i]).string());
        ASSERT_TRUE(fit) << names[i];
        EXPECT_EQ(fit->id, ids[i]) << names[i];
    }
    EXPECT_EQ(read_file(zelvo / std::string(SOURCE_RECORDS_NAME)).find("line\nfeed"), std::string::npos);
    EXPECT_FALSE(again.recorded_for((dir / "Elsewhere" / "IMG_0001.jpg").string()));
    EXPECT_FALSE(again.recorded_for((zelvo / "Camera" / "IMG_0002.jpg").string()));

    // A name that holds a whole record line of another output, as it would be written, speaks
    // for no other output.
    const fs::path target = zelvo / "Camera" / "IMG_0001.jpg";
    TempDir scratch;
    {
        const fs::path look_alike = scratch / "Zelvo" / "Camera" / "IMG_0001.jpg";
        fs::create_directories(look_alike.parent_path());
        fs::copy_file(target, look_alike);
        const auto t = platform::get_file_times(target.string());
        ASSERT_TRUE(platform::set_file_times(look_alike.string(), t->atime, t->mtime));
        SourceRecords forged((scratch / "Zelvo").string());
        ASSERT_TRUE(forged.record_now(look_alike.string(), {1, 2}));
    }
    const std::string text = read_file(scratch / "Zelvo" / std::string(SOURCE_RECORDS_NAME));
    const std::string forged_line = text.substr(text.rfind('\n', text.size() - 2) + 1);
    const fs::path sly = zelvo / "Camera" / ("sly\n" + forged_line);
    write_file(sly, "sly");
    ASSERT_TRUE(SourceRecords(zelvo.string()).record_now(sly.string(), {3, 4}));
    EXPECT_EQ(SourceRecords(zelvo.string()).recorded_for(target.string())->id, ids[0]);
    EXPECT_EQ(SourceRecords(zelvo.string()).recorded_for(sly.string())->id, (SourceIdentity{3, 4}));

    // A line cut short, and lines that are no records, are passed over; the next record stands on
    // a line of its own.
    {
        std::ofstream f(zelvo / std::string(SOURCE_RECORDS_NAME), std::ios::app | std::ios::binary);
        f << "not a record\n0123456789abcdef made 1 2 3 0123456789abcdef Camera/IMG_0001.jpg\n" << forged_line.substr(0, 40);
    }
    const fs::path later = zelvo / "Camera" / "later.jpg";
    write_file(later, "later");
    ASSERT_TRUE(SourceRecords(zelvo.string()).record_now(later.string(), {5, 6}));
    SourceRecords last(zelvo.string());
    EXPECT_EQ(last.recorded_for(later.string())->id, (SourceIdentity{5, 6}));
    EXPECT_EQ(last.recorded_for(target.string())->id, ids[0]);
}

// A date written into a copy: the copy goes on counting as made from its input, also once the
// input was copied again with new times, and never from another file.
TEST(SourceRecords, ACopyGivenADateStaysMadeFromItsInput) {
    Place p;
    fs::copy_file(p.input, p.out);
    set_time(p.input, T);
    set_time(p.out, T);
    {
        SourceRecords records(p.zelvo.string());
        ASSERT_TRUE(inject_date_recorded(p.out.string(), "2019:07:14 12:00:00", &records).success);
    }
    EXPECT_EQ(exiftool_read(p.out, "DateTimeOriginal"), "2019:07:14 12:00:00");
    EXPECT_NE(read_file(p.out), read_file(p.input));
    EXPECT_EQ(platform::get_file_times(p.out.string())->mtime, platform::get_file_times(p.input.string())->mtime);
    SourceRecords records(p.zelvo.string());
    EXPECT_TRUE(made_from_input(p.input.string(), p.out.string(), &records));
    set_time(p.input, T + 30 * 3600);
    EXPECT_TRUE(made_from_input(p.input.string(), p.out.string(), &records));
    set_time(p.other, T);
    EXPECT_FALSE(made_from_input(p.other.string(), p.out.string(), &records));

    // Once more: the record follows the second date too.
    ASSERT_TRUE(inject_date_recorded(p.out.string(), "2018:01:02 03:04:05", &records).success);
    EXPECT_TRUE(made_from_input(p.input.string(), p.out.string(), &records));
    EXPECT_TRUE(SourceRecords(p.zelvo.string()).recorded_for(p.out.string())->exact);
}

}  // namespace

namespace {

// Appends `bytes` to the record file of `zelvo` as they are.
void append_raw(const fs::path& zelvo, const std::string& bytes) {
    std::ofstream f(zelvo / std::string(SOURCE_RECORDS_NAME), std::ios::app | std::ios::binary);
    f << bytes;
}

}  // namespace

// The file is read as a stream, in pieces that end anywhere in a line: every record of the files
// present is read, a line longer than any record is passed over (also the last one, which never
// ends), and the records of files that are gone are not kept.
TEST(SourceRecords, OnlyTheRecordsOfTheFilesPresentAreKept) {
    TempDir dir;
    const fs::path zelvo = dir / "Zelvo";
    const auto out = [&](int i) { return zelvo / "Camera" / ("IMG_" + std::to_string(i) + ".jpg"); };
    constexpr int N = 2000;  // some 200 KB of lines
    {
        SourceRecords records(zelvo.string());
        for (int i = 0; i < N; ++i) {
            fs::create_directories(out(i).parent_path());
            write_file(out(i), "output " + std::to_string(i));
            set_time(out(i), T);
            ASSERT_TRUE(records.record_now(out(i).string(), {i, static_cast<std::uint64_t>(i)}));
        }
    }
    append_raw(zelvo, std::string(MAX_RECORD_LINE + 1, 'x') + "\n");
    ASSERT_TRUE(SourceRecords(zelvo.string()).record_now(out(0).string(), {7, 7}));
    append_raw(zelvo, std::string(MAX_RECORD_LINE + 5, 'y'));
    fs::remove(out(N - 1));

    SourceRecords records(zelvo.string());
    EXPECT_EQ(records.problem(), "");
    EXPECT_EQ(records.recorded_for(out(0).string())->id, (SourceIdentity{7, 7}));
    for (int i = 1; i < N - 1; ++i) {
        const auto fit = records.recorded_for(out(i).string());
        ASSERT_TRUE(fit) << i;
        EXPECT_EQ(fit->id, (SourceIdentity{i, static_cast<std::uint64_t>(i)})) << i;
    }
    // Back as it was, after the records were read: they had passed over it.
    write_file(out(N - 1), "output " + std::to_string(N - 1));
    set_time(out(N - 1), T);
    EXPECT_FALSE(records.recorded_for(out(N - 1).string()));
    EXPECT_EQ(SourceRecords(zelvo.string()).recorded_for(out(N - 1).string())->id,
              (SourceIdentity{N - 1, static_cast<std::uint64_t>(N - 1)}));
    // A record after the line that never ended stands on a line of its own.
    const fs::path later = zelvo / "later.jpg";
    write_file(later, "later");
    ASSERT_TRUE(records.record_now(later.string(), {5, 6}));
    EXPECT_EQ(SourceRecords(zelvo.string()).recorded_for(later.string())->id, (SourceIdentity{5, 6}));
}

// A record file larger than the records of the files in the folder can need is not read, and none
// is written into it: the records say why.
TEST(SourceRecords, ARecordFilePastItsBoundIsNotUsed) {
    TempDir dir;
    const fs::path zelvo = dir / "Zelvo";
    const fs::path out = zelvo / "Camera" / "IMG_0001.jpg";
    write_file(out, "output");
    const fs::path file = zelvo / std::string(SOURCE_RECORDS_NAME);
    write_file(file, "");
    const std::int64_t bound = RECORDS_FLOOR_BYTES + RECORDS_PER_FILE_BYTES;
    fs::resize_file(file, static_cast<std::uintmax_t>(bound));
    EXPECT_EQ(SourceRecords(zelvo.string()).problem(), "");
    EXPECT_FALSE(record_file_problem(zelvo.string()));

    fs::resize_file(file, static_cast<std::uintmax_t>(bound + 1));
    const std::string why = "The ZelvoFolder's record file cannot be used: " + file.string() + ": it holds " +
                            std::to_string(bound + 1) + " bytes, more than the records of the 1 file in the ZelvoFolder can need";
    SourceRecords records(zelvo.string());
    EXPECT_EQ(records.problem(), why);
    EXPECT_EQ(record_file_problem(zelvo.string()), why);
    std::string error;
    EXPECT_FALSE(records.record_now(out.string(), {1, 2}, &error));
    EXPECT_EQ(error, why);
    EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(bound + 1));
}
