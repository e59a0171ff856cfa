// A recording stand-in at the program's ExifTool path for the test program that includes this
// header: it writes down every call (its arguments and a copy of its argument file) and then runs
// the real ExifTool with the same arguments. It moves the install folder to a fresh temporary
// folder before main() starts, so EXIFTOOL_PATH() names the stand-in.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/constants.h"
#include "media/metadata/exiftool_session.h"
#include "platform/platform.h"
#include "support/engine_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo::test {

class ExifToolSpy {
public:
    struct Call {
        std::vector<std::string> args;        // the arguments after the program
        std::optional<std::string> arg_file;  // the bytes of the argument file given with "-@"

        // The arguments as ExifTool reads them from the argument file (C-string lines decoded).
        std::vector<std::string> arg_file_args() const {
            std::vector<std::string> out;
            if (!arg_file) return out;
            std::string_view rest = *arg_file;
            while (true) {
                size_t end = rest.find("\r\n");
                std::string line(rest.substr(0, end));
                if (line.rfind("#[CSTR]", 0) == 0) {
                    std::string decoded;
                    for (size_t i = 7; i < line.size(); ++i) {
                        if (line[i] == '\\' && i + 1 < line.size()) {
                            char e = line[++i];
                            decoded += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                        } else {
                            decoded += line[i];
                        }
                    }
                    line = decoded;
                }
                out.push_back(line);
                if (end == std::string_view::npos) break;
                rest.remove_prefix(end + 2);
            }
            return out;
        }

        // The tag assignments ("-TAG=value") among the arguments, in their order.
        std::vector<std::string> assignments() const {
            std::vector<std::string> out;
            for (const auto& a : args)
                if (a.find('=') != std::string::npos && a[0] == '-') out.push_back(a);
            return out;
        }

        // The file ExifTool acts on: the last argument, or the last line of the argument file.
        std::string file() const {
            if (arg_file) return arg_file_args().back();
            return args.empty() ? std::string() : args.back();
        }
    };

    static ExifToolSpy& get() {
        static ExifToolSpy spy;
        return spy;
    }

    // Every call since the last clear(), oldest first.
    std::vector<Call> calls() const {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(calls_dir_))
            if (e.path().extension() == ".args") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<Call> out;
        for (const auto& f : files) {
            Call c;
            std::string raw = read_file(f);
            size_t start = 0;
            for (size_t i = 0; i < raw.size(); ++i)
                if (raw[i] == '\0') c.args.push_back(raw.substr(start, i - start)), start = i + 1;
            auto af = std::filesystem::path(f).replace_extension(".argfile");
            if (std::filesystem::exists(af)) c.arg_file = read_file(af);
            out.push_back(std::move(c));
        }
        return out;
    }

    void clear() {
        for (const auto& e : std::filesystem::directory_iterator(calls_dir_)) std::filesystem::remove(e.path());
    }

    // Takes the stand-in away (ExifTool "not installed") or puts it back.
    void set_installed(bool installed) {
        std::error_code ec;
        if (installed)
            std::filesystem::rename(parked_, EXIFTOOL_PATH(), ec);
        else
            std::filesystem::rename(EXIFTOOL_PATH(), parked_, ec);
    }

    // The argument files and links to originals left in the private temporary folder by this
    // process (names start "exiftool_args_" or "exiftool_src_", then the process id).
    static std::vector<std::string> leftover_arg_files() {
        std::vector<std::string> out;
        auto dir = platform::private_temp_dir();
        if (!dir) return out;
        const std::string pid = std::to_string(::getpid()) + "_";
        for (const auto& e : std::filesystem::directory_iterator(*dir)) {
            std::string name = e.path().filename().string();
            if (name.rfind("exiftool_args_" + pid, 0) == 0 || name.rfind("exiftool_src_" + pid, 0) == 0)
                out.push_back(e.path().string());
        }
        return out;
    }

    const std::filesystem::path& base() const { return base_.path(); }

private:
    ExifToolSpy() : calls_dir_(base_ / "calls"), parked_(base_ / "exiftool.parked") {
        std::filesystem::create_directories(calls_dir_);
        std::filesystem::create_directories(base_ / "Tools" / "Exiftool");
        std::filesystem::create_directories(base_ / "Tools" / "FFmpeg");
        auto real = platform::find_executable("exiftool");
        if (!real) throw std::runtime_error("exiftool is not installed");
        for (const char* tool : {"ffmpeg", "ffprobe"})
            if (auto p = platform::find_executable(tool))
                std::filesystem::create_symlink(*p, base_ / "Tools" / "FFmpeg" / tool);
        std::string script = "f='" + calls_dir_.string() + "'/$(date +%s%N)-$$\n"
                             ": > \"$f.tmp\"\n"
                             "prev=\n"
                             "for a in \"$@\"; do\n"
                             "  printf '%s\\0' \"$a\" >> \"$f.tmp\"\n"
                             "  if [ \"$prev\" = \"-@\" ]; then cp -- \"$a\" \"$f.argfile\"; fi\n"
                             "  prev=$a\n"
                             "done\n"
                             "mv \"$f.tmp\" \"$f.args\"\n"
                             "exec '" + *real + "' \"$@\"";
        write_script(base_ / "Tools" / "Exiftool" / "exiftool", script);
        ::setenv(LAUNCHER_ENV, (base_ / "zelvorant").c_str(), 1);
        // Each call must reach the stand-in as a process of its own to be recorded.
        set_exiftool_sessions(false);
    }

    TempDir base_;
    std::filesystem::path calls_dir_, parked_;
};

// A test that starts with no calls recorded and leaves the stand-in installed and the extension
// sets as the program has them.
class ExifToolSpyTest : public ::testing::Test {
protected:
    void SetUp() override { ExifToolSpy::get().clear(); }
    void TearDown() override {
        ExifToolSpy::get().set_installed(true);
        reset_extension_sets_for_tests();
    }
};

// Installs the stand-in before main() so the install folder is fixed on it from the first use.
inline const bool EXIFTOOL_SPY_INSTALLED = (ExifToolSpy::get(), true);

}  // namespace zelvo::test
