// An input's identity, the records of their input that earlier versions of the program put into
// their JPEG and ISO media outputs (still read, through ExifTool's later writes), and the byte
// comparison of two files.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "media/metadata/source_mark.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {

std::string big_endian(std::uint64_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

std::string payload(const SourceIdentity& id) {
    return std::string(1, '\1') + big_endian(static_cast<std::uint64_t>(id.size), 8) + big_endian(id.digest, 8);
}

// A JPEG output as earlier versions left it: an APP15 segment of theirs after the start marker.
std::string with_old_jpeg_record(const std::string& jpeg, const SourceIdentity& id) {
    const std::string data = std::string("ZelvoSource\0", 12) + payload(id);
    return jpeg.substr(0, 2) + "\xFF\xEF" + big_endian(data.size() + 2, 2) + data + jpeg.substr(2);
}

// An ISO media output as earlier versions left it: a "uuid" box of theirs after the last box.
std::string with_old_iso_record(const std::string& video, const SourceIdentity& id) {
    static const std::array<unsigned char, 16> uuid = {0x5a, 0x65, 0x6c, 0x76, 0x6f, 0x53, 0x72, 0x63,
                                                       0x9e, 0x41, 0x4b, 0x0d, 0xa7, 0x31, 0x22, 0xc8};
    const std::string body = std::string(reinterpret_cast<const char*>(uuid.data()), uuid.size()) + payload(id);
    return video + big_endian(8 + body.size(), 4) + "uuid" + body;
}

TEST(SourceMark, AnEarlierVersionsRecordInItsOutputIsReadThroughExifToolWrites) {
    TempDir dir;
    struct Form {
        const char* input;
        const char* output;
        std::vector<std::string> later_write;  // what a date written afterwards writes
    };
    for (const Form& f : {Form{"in.jpg", "out.jpg", {"-ExifIFD:DateTimeOriginal=2019:07:14 12:00:00"}},
                          Form{"in.mp4", "out.mp4", {"-QuickTime:CreateDate=2019:07:14 12:00:00"}},
                          Form{"in.mov", "out.mov", {"-QuickTime:CreateDate=2019:07:14 12:00:00"}}}) {
        SCOPED_TRACE(f.input);
        const fs::path in = dir / f.input, out = dir / f.output;
        const bool jpeg = fs::path(f.input).extension() == ".jpg";
        if (jpeg) {
            make_jpeg(in);
            make_jpeg(out, "2021:03:15 10:00:00", 80, 60);
        } else {
            make_video(in);
            make_video(out, {.width = 80, .height = 60});
        }
        EXPECT_FALSE(recorded_source(out.string()));
        const auto id = source_identity(in.string());
        ASSERT_TRUE(id);
        const std::string bare = read_file(out);
        write_file(out, jpeg ? with_old_jpeg_record(bare, *id) : with_old_iso_record(bare, *id));
        EXPECT_EQ(recorded_source(out.string()), id);
        exiftool_write(out, f.later_write);
        EXPECT_EQ(recorded_source(out.string()), id);
        EXPECT_EQ(exiftool_read(out, "ImageWidth"), "80");  // still a whole file of its kind
    }
    // Other forms hold none.
    make_image(dir / "pic.png");
    write_file(dir / "notes.txt", "notes");
    for (const char* name : {"pic.png", "notes.txt", "missing"}) EXPECT_FALSE(recorded_source((dir / name).string())) << name;
}

TEST(SourceMark, TheIdentityTellsFilesApartBySizeAndByBytesAtEitherEnd) {
    TempDir dir;
    const std::string big(400 * 1024, 'x');
    write_file(dir / "a", big);
    std::string end_differs = big, start_differs = big, middle_differs = big;
    end_differs.back() = 'y';
    start_differs.front() = 'y';
    middle_differs[big.size() / 2] = 'y';
    write_file(dir / "end", end_differs);
    write_file(dir / "start", start_differs);
    write_file(dir / "middle", middle_differs);
    write_file(dir / "longer", big + "x");
    write_file(dir / "same", big);
    const auto a = source_identity((dir / "a").string());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size, static_cast<std::int64_t>(big.size()));
    for (const char* other : {"end", "start", "middle", "longer"}) EXPECT_NE(source_identity((dir / other).string()), a) << other;
    EXPECT_EQ(source_identity((dir / "same").string()), a);
    EXPECT_FALSE(source_identity((dir / "missing").string()));
}

// The whole digest is read with the same samples in one pass: it agrees with source_identity for
// files of every size, and tells apart files that differ only between the samples.
TEST(SourceMark, TheWholeDigestTakesTheSamplesOnTheWayAndSeesEveryByte) {
    TempDir dir;
    for (size_t size : {size_t{0}, size_t{1}, size_t{3 * 64 * 1024}, size_t{3 * 64 * 1024 + 1}, size_t{5 << 20}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 5);
        write_file(dir / "a", bytes);
        const auto whole = whole_identity((dir / "a").string());
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->sampled, source_identity((dir / "a").string()));
        if (size < 200 * 1024) continue;
        bytes[100 * 1024] ^= 1;  // between the first and the middle sample
        write_file(dir / "b", bytes);
        const auto other = whole_identity((dir / "b").string());
        ASSERT_TRUE(other);
        EXPECT_EQ(other->sampled, whole->sampled);
        EXPECT_NE(other->whole, whole->whole);
    }
    EXPECT_FALSE(whole_identity((dir / "missing").string()));
}

// Copies are compared whole: files that agree in their first blocks and differ after, or only in
// their very last byte, are not the same.
TEST(SourceMark, SameBytesComparesEveryByte) {
    TempDir dir;
    const std::string a(300 * 1024 + 17, 'a');
    const auto changed_at = [&](size_t at) {
        std::string s = a;
        s[at] = 'b';
        return s;
    };
    write_file(dir / "a", a);
    write_file(dir / "copy", a);
    write_file(dir / "second block", changed_at(64 * 1024 + 5));
    write_file(dir / "last byte", changed_at(a.size() - 1));
    write_file(dir / "first byte", changed_at(0));
    write_file(dir / "shorter", a.substr(0, a.size() - 1));
    write_file(dir / "empty", "");
    write_file(dir / "empty too", "");
    EXPECT_TRUE(same_bytes((dir / "a").string(), (dir / "copy").string()));
    EXPECT_TRUE(same_bytes((dir / "empty").string(), (dir / "empty too").string()));
    for (const char* other : {"second block", "last byte", "first byte", "shorter", "empty", "missing"})
        EXPECT_FALSE(same_bytes((dir / "a").string(), (dir / other).string())) << other;
}

}  // namespace
