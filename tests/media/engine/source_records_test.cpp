// The ZelvoFolder's record of which input each output was made from, and the decision "made from
// this input" that it and the files' bytes make: never by the files' times alone.
#include "media/engine/source_records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <functional>
#include <optional>

#include "platform/file_times.h"
#include "support/disk_event_log.h"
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

SourceIdentity sampled(const fs::path& p) {
    const auto id = source_identity(p.string());
    EXPECT_TRUE(id) << p;
    return id.value_or(SourceIdentity{});
}

// What the program records of an input: read whole, with its time.
InputIdentity identity(const fs::path& p) {
    const auto t = platform::get_file_times(p.string());
    EXPECT_TRUE(t) << p;
    const auto id = t ? input_identity(p.string(), t->mtime) : std::nullopt;
    EXPECT_TRUE(id) << p;
    return id.value_or(InputIdentity{});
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
        {"an earlier version's output that records this input in itself, with its input's time",
         [&](Place& p, SourceRecords&) {
             fs::copy_file(p.dir / "converted.jpg", p.out);
             with_old_record(p.out, sampled(p.input));
             set_time(p.out, T);
         },
         true, true, true},
        // Such a record holds the input's samples only: without the time, nothing tells the input
        // from another file of its size that differs between the samples.
        {"an earlier version's output that records this input in itself, an hour apart",
         [&](Place& p, SourceRecords&) {
             fs::copy_file(p.dir / "converted.jpg", p.out);
             with_old_record(p.out, sampled(p.input));
             set_time(p.out, T + 3600);
         },
         false, false},
        {"an earlier version's output that records another file in itself",
         [&](Place& p, SourceRecords&) {
             fs::copy_file(p.dir / "converted.jpg", p.out);
             with_old_record(p.out, sampled(p.other));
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
            EXPECT_EQ(fit->id.sampled, sampled(p.input));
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

// A line damaged on the disk in a way that leaves every field readable (a digit of the output's
// size or time changed, a line cut inside a name that leaves another output's name) speaks for no
// output, even for one that now fits what the damaged line says. The lines are made by the
// program and damaged where their values stand, whatever the rest of the line holds.
TEST(SourceRecords, ADamagedLineWhoseFieldsStillReadIsPassedOver) {
    // Values that stand only once in a line: the output's size, and its time's nanoseconds.
    const std::string bytes(4321, 'o');
    const std::int64_t nanos = 123456789;
    struct Case {
        const char* what;
        const char* damaged;  // the output whose record is damaged
        const char* asked;    // the output then looked up, fitting what the damaged line says
        const char* from;     // the text in the damaged line that is changed
        const char* to;       // what it becomes; empty: the file ends there, cut before the rest
        std::int64_t asked_size;
        std::int64_t asked_nanos;
    };
    const Case cases[] = {
        {"a digit of the size", "Camera/IMG_0001.jpg", "Camera/IMG_0001.jpg", " 4321 ", " 4329 ", 4329, nanos},
        {"a digit of the time", "Camera/IMG_0001.jpg", "Camera/IMG_0001.jpg", ".123456789 ", ".123456780 ", 4321,
         123456780},
        {"cut inside the name", "Camera/IMG_0001.jpg.jpg", "Camera/IMG_0001.jpg", "IMG_0001.jpg.jpg", "", 4321, nanos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path zelvo = dir / "Zelvo";
        const fs::path records_file = zelvo / std::string(SOURCE_RECORDS_NAME);
        const fs::path damaged = zelvo / c.damaged, asked = zelvo / c.asked;
        fs::create_directories(damaged.parent_path());
        write_file(damaged, bytes);
        set_time(damaged, T, nanos);
        ASSERT_TRUE(SourceRecords(zelvo.string()).record_now(damaged.string(), {100, 0x1234567890abcdefull}));
        ASSERT_TRUE(SourceRecords(zelvo.string()).recorded_for(damaged.string()));

        std::string text = read_file(records_file);
        const size_t line = text.rfind('\n', text.size() - 2) + 1;
        const size_t at = text.find(c.from, line);
        ASSERT_NE(at, std::string::npos) << text.substr(line);
        if (*c.to) {
            text.replace(at, std::string_view(c.from).size(), c.to);
        } else {
            // A power cut in the middle of the line; the next run starts its own line after it.
            text.resize(at + std::string_view(c.asked).substr(std::string_view(c.asked).rfind('/') + 1).size());
            const fs::path later = zelvo / "Camera" / "later.jpg";
            write_file(later, "later");
            write_file(records_file, text);
            ASSERT_TRUE(SourceRecords(zelvo.string()).record_now(later.string(), {5, 6}));
            text = read_file(records_file);
        }
        write_file(records_file, text);
        write_file(asked, std::string(static_cast<size_t>(c.asked_size), 'o'));
        set_time(asked, T, c.asked_nanos);

        EXPECT_FALSE(SourceRecords(zelvo.string()).recorded_for(asked.string())) << text;
    }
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


// An output whose tags could not be copied from its input is the program's own unfinished output
// of that input: it stays so through a date written into it, and only a record of the finished
// output made again ends that.
TEST(SourceRecords, AnOutputLeftWithoutItsTagsIsRecordedAsUnfinished) {
    Place p;
    set_time(p.input, T);
    fs::copy_file(p.dir / "converted.jpg", p.out);
    set_time(p.out, T);
    const InputIdentity id = identity(p.input);
    ASSERT_TRUE(id.whole);
    EXPECT_EQ(id.whole->mtime, platform::FileTime::from_parts(T, 0));
    {
        SourceRecords records(p.zelvo.string());
        ASSERT_TRUE(records.record_now(p.out.string(), id, SourceRecords::Output::Unfinished));
    }
    SourceRecords records(p.zelvo.string());
    const auto fit = records.recorded_for(p.out.string());
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->state, SourceRecords::Output::Unfinished);
    EXPECT_EQ(fit->id, id);
    EXPECT_EQ(output_origin(p.input.string(), p.out.string(), &records), Origin::Unfinished);
    EXPECT_FALSE(made_from_input(p.input.string(), p.out.string(), &records));
    set_time(p.other, T);
    EXPECT_EQ(output_origin(p.other.string(), p.out.string(), &records), Origin::Other);
    const auto input_state = platform::file_state(p.input.string());
    const auto found = unfinished_output_of(p.input.string(), *input_state, p.out.string(), records);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, *platform::file_state(p.out.string()));
    EXPECT_FALSE(unfinished_output_of(p.other.string(), *platform::file_state(p.other.string()), p.out.string(), records));

    // A date written into it, as the run's date question does: still unfinished, read afresh too.
    ASSERT_TRUE(inject_date_recorded(p.out.string(), "2019:07:14 12:00:00", &records).success);
    EXPECT_EQ(SourceRecords(p.zelvo.string()).recorded_for(p.out.string())->state, SourceRecords::Output::Unfinished);
    EXPECT_TRUE(unfinished_output_of(p.input.string(), *input_state, p.out.string(), SourceRecords(p.zelvo.string())));

    // Made again with its tags, by a later run: finished.
    ASSERT_TRUE(SourceRecords(p.zelvo.string()).record_now(p.out.string(), id));
    SourceRecords last(p.zelvo.string());
    EXPECT_EQ(output_origin(p.input.string(), p.out.string(), &last), Origin::ThisInput);
    EXPECT_FALSE(unfinished_output_of(p.input.string(), *input_state, p.out.string(), last));
}

// A fall-back copy holds its input's bytes as they were when it was made: while they are still the
// input's, a later run reports it as a fall-back, with its reason; once the input has grown from
// where the copy ends (the rest of an interrupted copy came since), it may be made again. Any other
// file at the input's name, or another file at the copy's, leaves it alone.
TEST(SourceRecords, AFallbackCopyIsToldAsOneAndMadeAgainOnlyOnceItsInputHasGrown) {
    const std::string reason = "VipsJpeg: Premature end of JPEG file";
    struct Case {
        const char* what;
        int input_percent;       // how much of the whole photo stands at the input's name
        bool other_input;        // another photo stands there instead
        bool copy_rewritten;     // another program rewrote the copy since
        Origin origin;
        bool made_again;
    };
    const Case cases[] = {
        {"the input as it was copied", 60, false, false, Origin::ThisInput, false},
        {"the input copied whole since", 100, false, false, Origin::Unknown, true},
        {"more of the input copied since, still not all", 80, false, false, Origin::Unknown, true},
        {"less of the input than was copied", 30, false, false, Origin::Unknown, false},
        {"another, longer photo at the input's name", 0, true, false, Origin::Unknown, false},
        {"the input copied whole since, the copy rewritten by another program", 100, false, true, Origin::Unknown,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Place p;
        const std::string whole = read_file(p.input);
        const auto part = [&](int percent) { return whole.substr(0, whole.size() * static_cast<size_t>(percent) / 100); };
        write_file(p.input, part(60));
        set_time(p.input, T);
        fs::copy_file(p.input, p.out);
        set_time(p.out, T);
        ASSERT_TRUE(SourceRecords(p.zelvo.string())
                        .record_now(p.out.string(), InputIdentity{sampled(p.input)},
                                    SourceRecords::How{SourceRecords::Output::Fallback, reason}));
        if (c.other_input)
            fs::copy_file(p.other, p.input, fs::copy_options::overwrite_existing);
        else
            write_file(p.input, part(c.input_percent));
        if (c.copy_rewritten) {
            write_file(p.out, part(60) + "more");
            set_time(p.out, T);
        }

        SourceRecords records(p.zelvo.string());
        std::optional<SourceRecords::How> how;
        EXPECT_EQ(output_origin(p.input.string(), p.out.string(), &records, false, &how), c.origin);
        EXPECT_EQ(how.has_value(), c.origin == Origin::ThisInput);
        if (how) {
            EXPECT_EQ(how->state, SourceRecords::Output::Fallback);
            EXPECT_EQ(how->reason, reason);
        }
        const auto input_state = platform::file_state(p.input.string());
        const auto found = grown_fallback_of(p.input.string(), *input_state, p.out.string(), records);
        EXPECT_EQ(found.has_value(), c.made_again);
        if (found) EXPECT_EQ(*found, *platform::file_state(p.out.string()));
    }

    // A date written into it, as the run's date question does: still a fall-back of its input.
    Place p;
    set_time(p.input, T);
    fs::copy_file(p.input, p.out);
    set_time(p.out, T);
    SourceRecords records(p.zelvo.string());
    ASSERT_TRUE(records.record_now(p.out.string(), InputIdentity{sampled(p.input)},
                                   SourceRecords::How{SourceRecords::Output::Fallback, reason}));
    ASSERT_TRUE(inject_date_recorded(p.out.string(), "2019:07:14 12:00:00", &records).success);
    SourceRecords later(p.zelvo.string());
    const auto fit = later.recorded_for(p.out.string());
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->state, SourceRecords::Output::Fallback);
    EXPECT_EQ(fit->reason, reason);
    EXPECT_EQ(fit->id, identity(p.input));
    std::optional<SourceRecords::How> how;
    EXPECT_EQ(output_origin(p.input.string(), p.out.string(), &later, false, &how), Origin::ThisInput);
    ASSERT_TRUE(how);
    EXPECT_EQ(how->state, SourceRecords::Output::Fallback);
}

// An input of 400 KiB and files that differ from it in one byte: between the three samples, in the
// middle one, or by their size.
struct Pages {
    TempDir dir;
    fs::path zelvo = dir / "Zelvo";
    fs::path out = zelvo / "Scans" / "Scan_001.jpg";
    fs::path input = dir / "Scans" / "Scan_001.tif";
    static constexpr size_t SIZE = 400 * 1024;
    Pages() {
        fs::create_directories(out.parent_path());
        fs::create_directories(input.parent_path());
        write_file(input, page(std::nullopt));
        set_time(input, T);
        make_jpeg(out, "", 32, 24);
        set_time(out, T);
    }
    // The page, its byte at `changed` flipped, its size changed by `grown`.
    static std::string page(std::optional<size_t> changed, size_t grown = 0) {
        std::string bytes(SIZE + grown, '\xFF');
        for (size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(i / 4096);
        if (changed) bytes[*changed] ^= 1;
        return bytes;
    }
};

// The sampled check counts only when the input's size and time are those recorded; otherwise the
// input's whole content is compared. A file touched only stays "already there", and the record
// takes its new time.
TEST(SourceRecords, TheSampledCheckCountsOnlyWithTheRecordedSizeAndTime) {
    struct Case {
        const char* what;
        std::optional<size_t> changed;
        size_t grown;
        std::int64_t time;
        Origin origin;
    };
    // The samples: [0, 64 KiB), 64 KiB about the middle, and the last 64 KiB.
    const size_t between = 120 * 1024, middle = Pages::SIZE / 2;
    const Case cases[] = {
        {"the same file", std::nullopt, 0, T, Origin::ThisInput},
        {"the same bytes, touched since", std::nullopt, 0, T + 86400, Origin::ThisInput},
        {"another page of the same size, other bytes between the samples, a time of its own", between, 0, T + 86400,
         Origin::Other},
        {"another page of the same size, other bytes in a sample, the same time", middle, 0, T, Origin::Other},
        {"another page of another size, the same time", std::nullopt, 10, T, Origin::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pages p;
        {
            SourceRecords records(p.zelvo.string());
            ASSERT_TRUE(records.record_now(p.out.string(), identity(p.input)));
        }
        write_file(p.input, Pages::page(c.changed, c.grown));
        set_time(p.input, c.time);
        SourceRecords records(p.zelvo.string());
        EXPECT_EQ(output_origin(p.input.string(), p.out.string(), &records), c.origin);
        // The next run takes the sampled check again: the record holds the input's new time.
        const auto fit = SourceRecords(p.zelvo.string()).recorded_for(p.out.string());
        ASSERT_TRUE(fit);
        if (c.origin == Origin::ThisInput) EXPECT_EQ(fit->id, identity(p.input));
    }
}

// A line as the program wrote it before records held the whole digest: "{checksum} {kind}
// {output size} {output time} {input size} {sampled digest} {name}".
std::string old_line(const std::string& kind, std::int64_t out_size, std::int64_t out_seconds, const SourceIdentity& id,
                     const std::string& name) {
    const auto hex = [](std::uint64_t v) {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
        return std::string(buf);
    };
    const std::string body = kind + ' ' + std::to_string(out_size) + ' ' + std::to_string(out_seconds) + ".000000000 " +
                             std::to_string(id.size) + ' ' + hex(id.digest) + ' ' + name;
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char ch : body) {
        h ^= ch;
        h *= 0x100000001b3ull;
    }
    return hex(h) + ' ' + body + '\n';
}

// Record files of earlier versions are still read. Their lines hold the input's size and samples
// only; an output is given its input's time, so the output's time a line holds stands for the
// input's: with it the samples count as in a line of today; without it nothing shows which file
// of that size the output was made from.
TEST(SourceRecords, LinesOfEarlierVersionsAreStillRead) {
    struct Case {
        const char* what;
        const char* kind;
        std::optional<size_t> changed;
        std::int64_t time;
        Origin origin;
    };
    const size_t between = 120 * 1024, middle = Pages::SIZE / 2;
    const Case cases[] = {
        {"its input, with the time its output was given", "made", std::nullopt, T, Origin::ThisInput},
        {"its input, touched since", "made", std::nullopt, T + 86400, Origin::Unknown},
        {"another page with other bytes between the samples, a time of its own", "made", between, T + 86400,
         Origin::Unknown},
        {"another page with other bytes in a sample", "made", middle, T, Origin::Other},
        {"its input, recorded before a date was written into its output", "rewriting", std::nullopt, T,
         Origin::ThisInput},
        {"its input, touched since, recorded before a date write", "rewriting", std::nullopt, T + 86400,
         Origin::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pages p;
        const auto out_size = static_cast<std::int64_t>(fs::file_size(p.out));
        write_file(p.zelvo / std::string(SOURCE_RECORDS_NAME),
                   "Zelvorant: which input each output in this folder was made from. Kept by the program.\n" +
                       old_line(c.kind, out_size, T, sampled(p.input), "Scans/Scan_001.jpg"));
        write_file(p.input, Pages::page(c.changed));
        set_time(p.input, c.time);
        SourceRecords records(p.zelvo.string());
        const auto fit = records.recorded_for(p.out.string());
        ASSERT_TRUE(fit);
        EXPECT_FALSE(fit->id.whole);
        EXPECT_EQ(fit->exact, std::string(c.kind) == "made");
        EXPECT_EQ(fit->state, SourceRecords::Output::Finished);
        EXPECT_EQ(output_origin(p.input.string(), p.out.string(), &records), c.origin);
    }
    // Beside lines of today, and among lines of kinds it does not know.
    Pages p;
    const auto out_size = static_cast<std::int64_t>(fs::file_size(p.out));
    const fs::path other_out = p.zelvo / "Scans" / "Scan_002.jpg";
    fs::copy_file(p.out, other_out);
    set_time(other_out, T);
    write_file(p.zelvo / std::string(SOURCE_RECORDS_NAME),
               "Zelvorant: which input each output in this folder was made from. Kept by the program.\n" +
                   old_line("made", out_size, T, sampled(p.input), "Scans/Scan_001.jpg") +
                   old_line("kept", out_size, T, sampled(p.input), "Scans/Scan_002.jpg"));
    EXPECT_FALSE(SourceRecords(p.zelvo.string()).recorded_for(other_out.string()));
    ASSERT_TRUE(SourceRecords(p.zelvo.string()).record_now(other_out.string(), identity(p.input)));
    SourceRecords both(p.zelvo.string());
    EXPECT_FALSE(both.recorded_for(p.out.string())->id.whole);
    EXPECT_EQ(both.recorded_for(other_out.string())->id, identity(p.input));
    EXPECT_EQ(output_origin(p.input.string(), other_out.string(), &both), Origin::ThisInput);
}


// The record that lets a dated output go on standing for its input is on the disk before the
// date is written into it: a power cut in the middle of the write leaves it recorded.
TEST(SourceRecords, TheRecordIsOnTheDiskBeforeADateIsWrittenIntoTheOutput) {
    for (const bool converted : {false, true}) {
        SCOPED_TRACE(converted ? "a conversion, recorded when it was made" : "a copy, its bytes its input's");
        Place p;
        fs::copy_file(converted ? p.dir / "converted.jpg" : p.input, p.out);
        set_time(p.out, T);
        SourceRecords records(p.zelvo.string());
        if (converted) ASSERT_TRUE(records.record_now(p.out.string(), identity(p.input)));
        test::DiskEventLog log;
        ASSERT_TRUE(inject_date_recorded(p.out.string(), "2019:07:14 12:00:00", &records).success);
        const int synced = log.first("synced", records.file_path()), rewriting = log.first("rewriting", p.out.string());
        EXPECT_NE(rewriting, -1);
        EXPECT_NE(synced, -1) << "the record was put on the disk";
        EXPECT_LT(synced, rewriting);
    }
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
// ends) however many pieces it goes on for after it was found too long, the record after it is
// read whole, and the records of files that are gone are not kept.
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
    append_raw(zelvo, std::string(4 * MAX_RECORD_LINE, 'x') + "\n");
    ASSERT_TRUE(SourceRecords(zelvo.string()).record_now(out(0).string(), {7, 7}));
    append_raw(zelvo, std::string(MAX_RECORD_LINE + 5, 'y'));
    fs::remove(out(N - 1));

    SourceRecords records(zelvo.string());
    EXPECT_EQ(records.problem(), "");
    ASSERT_TRUE(records.recorded_for(out(0).string()));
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
