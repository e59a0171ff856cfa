#include "media/metadata/metadata_transfer.h"

#include <filesystem>
#include <optional>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/log.h"
#include "media/metadata/exiftool.h"
#include "media/metadata/path_extension.h"
#include "media/metadata/picture_metadata.h"
#include "media/metadata/webm_tags.h"

namespace zelvo {

namespace {

constexpr const char* GPS_TARGET_TAGS[] = {"UserData:GPSCoordinates", "Keys:GPSCoordinates"};

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Reads the Matroska date and location of a WebM original as assignments for the copy; none when
// they could not be read, and the copy would go without them.
std::optional<std::vector<std::string>> webm_pass(const std::string& input_path, bool webm_copy) {
    ExifToolRun read = run_exiftool_safe({EXIFTOOL_PATH(), "-s", "-G1", "-a"}, input_path);
    if (!read.ran()) {
        log::logger().error("WebM Meta Error: " + *read.error);
        return std::nullopt;
    }
    if (auto why = read.tags_too_large()) {
        log::logger().error("WebM Meta Error: " + *why);
        return std::nullopt;
    }
    if (read.exit_code != 0) return std::vector<std::string>{};
    WebmAssignments a = webm_assignments(find_webm_tags(read.out), webm_copy);
    if (a.error) log::logger().error("WebM Meta Error: " + *a.error);
    return a.args;
}

std::string describe(const std::vector<std::string>& cmd) {
    std::string s;
    for (const std::string& a : cmd) {
        if (!s.empty()) s += ' ';
        s += a;
    }
    return s;
}

// One run: `head` is the program and the options that stay on the command line; `rest` holds the
// arguments that go into the argument file when a path needs one, else follow `head` directly.
ExifToolRun run_split(std::vector<std::string> head, const std::vector<std::string>& rest, bool use_arg_file,
                      std::vector<std::string>* ran) {
    if (use_arg_file) {
        if (ran) *ran = head, ran->push_back("-@"), ran->push_back("<argument file>");
        return run_exiftool_with_arg_file(head, rest);
    }
    head.insert(head.end(), rest.begin(), rest.end());
    if (ran) *ran = head;
    return run_exiftool(head);
}

}  // namespace

bool transfer_metadata(const std::string& input_path, const std::string& output_path, const std::string& ext,
                       platform::FileTime atime, platform::FileTime mtime, bool reset_orientation) {
    std::error_code ec;
    if (!std::filesystem::exists(EXIFTOOL_PATH(), ec)) return false;

    std::string out_ext = path_extension(output_path);
    bool is_webm_out = out_ext == ".webm";
    std::vector<std::string> extra_args;
    if (lower(ext) == ".webm") {
        auto pass = webm_pass(input_path, is_webm_out);
        if (!pass) return false;
        extra_args = std::move(*pass);
    }

    if (has_ext(IMAGE_EXTS, lower(ext)))
        if (auto why = picture_metadata_over_limit(input_path)) {
            log::logger().error("Transfer Metadata Error: " + *why);
            return false;
        }

    TagsSource source(input_path);
    if (source.error()) {
        log::logger().error("Transfer Metadata Error: " + *source.error());
        return false;
    }
    const std::string& input = source.arg();
    const std::string output = exiftool_file_arg(output_path);
    const bool use_arg_file = is_non_ascii(input_path) || is_non_ascii(output_path);

    // Main run: all tags of the original, then the explicit assignments, then the orientation.
    std::vector<std::string> main_rest;
    if (!is_webm_out) main_rest = {"-tagsFromFile", input, "-all:all", "-icc_profile", "-ExifTool:AllDates"};
    main_rest.insert(main_rest.end(), extra_args.begin(), extra_args.end());
    if (reset_orientation && !is_webm_out) main_rest.insert(main_rest.end(), {"-Orientation=1", "-n"});
    main_rest.push_back(output);

    std::vector<std::string> ran;
    ExifToolRun main_run = run_split({EXIFTOOL_PATH(), "-overwrite_original", "-P"}, main_rest, use_arg_file, &ran);
    if (!main_run.ran()) {
        log::logger().error("Transfer Metadata Error: " + *main_run.error);
        return false;
    }
    if (main_run.exit_code != 0) {
        std::string message = "Command '" + describe(ran) + "' returned non-zero exit status " +
                              std::to_string(main_run.exit_code) + ".";
        std::string detail = main_run.err;
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
        if (!detail.empty()) message += " " + detail;
        log::logger().error("Transfer Metadata Error: " + message);
        return false;
    }

    // QuickTime players read the GPS position from these tags; fill each one that the copy lacks
    // from the composite position. A run whose condition does not hold ends non-zero: no failure.
    if (out_ext == ".mov" || out_ext == ".mp4") {
        for (const char* tag : GPS_TARGET_TAGS) {
            std::vector<std::string> rest = {"-tagsFromFile", input,
                                             "-q", "-P", "-overwrite_original", "-if",
                                             std::string("$Composite:GPSPosition and not $") + tag,
                                             std::string("-") + tag + "<Composite:GPSPosition", output};
            ExifToolRun gps = run_split({EXIFTOOL_PATH()}, rest, use_arg_file, nullptr);
            if (!gps.ran()) {
                log::logger().error("Transfer Metadata Error: " + *gps.error);
                return false;
            }
        }
    }

    std::string why;
    if (!platform::set_file_times(output_path, atime, mtime, &why)) {
        log::logger().error("Transfer Metadata Error: " + why);
        return false;
    }
    return true;
}

}  // namespace zelvo
