// The stack of the calling thread for the crash report, read with the C library's backtrace and
// named with addr2line where the exported symbols do not reach (local functions, cold code).
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/crash_handler.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace zelvo {

namespace {

// "binary(symbol+0x1f) [0xaddr]" -> "symbol (binary+0x1f)"; without a symbol, the line as it is.
std::string readable_frame(const std::string& raw) {
    size_t open = raw.find('('), plus = raw.find('+', open), close = raw.find(')', open);
    if (open == std::string::npos || close == std::string::npos || plus == std::string::npos || plus > close ||
        plus == open + 1)
        return raw;
    std::string binary = raw.substr(0, open);
    if (size_t slash = binary.rfind('/'); slash != std::string::npos) binary = binary.substr(slash + 1);
    std::string symbol = demangle(raw.substr(open + 1, plus - open - 1).c_str());
    return symbol + " (" + binary + raw.substr(plus, close - plus) + ")";
}

struct RawFrame {
    std::string text;    // as backtrace_symbols gives it
    std::string binary;  // the file the code lies in
    std::string offset;  // "+0x1f2e" for a frame without a symbol, else empty
};

RawFrame parse_frame(const std::string& raw) {
    RawFrame f{raw, raw.substr(0, raw.find('(')), ""};
    size_t open = raw.find('('), close = raw.find(')', open);
    if (open != std::string::npos && close != std::string::npos && raw.compare(open + 1, 1, "+") == 0)
        f.offset = raw.substr(open + 1, close - open - 1);
    return f;
}

bool is_runtime(const std::string& binary) {
    return binary.find("libstdc++") != std::string::npos || binary.find("libgcc_s") != std::string::npos;
}

// Names frames of this program that have no exported symbol (local functions, cold code) with
// addr2line when it is installed: "function at file:line".
void name_frames(std::vector<RawFrame>& frames, std::vector<std::string>& out) {
    auto exe = platform::executable_path();
    auto addr2line = platform::find_executable("addr2line");
    std::vector<size_t> which;
    std::vector<std::string> args = {"-C", "-f", "-p", "-e", exe ? *exe : ""};
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i].offset.empty() && exe && frames[i].binary.find(std::filesystem::path(*exe).filename().string()) != std::string::npos) {
            // The return address lies after the call; one byte back is inside it.
            unsigned long long a = std::stoull(frames[i].offset.substr(1), nullptr, 16);
            char buf[32];
            std::snprintf(buf, sizeof buf, "0x%llx", a ? a - 1 : a);
            args.push_back(buf);
            which.push_back(i);
        }
    }
    std::vector<std::string> names;
    if (exe && addr2line && !which.empty()) {
        auto r = platform::run_process(*addr2line, args, {std::chrono::milliseconds(5000)});
        if (r.ok()) {
            std::string text = platform::decode_text(r.out);
            for (size_t pos = 0; pos < text.size();) {
                size_t nl = text.find('\n', pos);
                if (nl == std::string::npos) nl = text.size();
                names.push_back(text.substr(pos, nl - pos));
                pos = nl + 1;
            }
        }
    }
    out.clear();
    size_t k = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (k < which.size() && which[k] == i) {
            std::string n = k < names.size() ? names[k] : "";
            ++k;
            if (!n.empty() && n.rfind("??", 0) != 0) {
                out.push_back(n);
                continue;
            }
        }
        out.push_back(readable_frame(frames[i].text));
    }
}

}  // namespace

std::vector<std::string> current_stack() {
    void* addrs[128];
    int n = backtrace(addrs, 128);
    std::vector<RawFrame> raw;
    if (char** syms = backtrace_symbols(addrs, n)) {
        for (int i = 0; i < n; ++i) raw.push_back(parse_frame(syms[i]));
        std::free(syms);
    }
    // Innermost first. This function and the handler that called it come first, then the runtime's
    // terminate and throw frames when the handler runs for a thrown error: the trace starts after them.
    size_t first = std::min<size_t>(2, raw.size());
    size_t i = first;
    while (i < raw.size() && is_runtime(raw[i].binary)) ++i;
    if (i > first) first = i;
    std::vector<RawFrame> kept;
    for (size_t j = raw.size(); j-- > first;) {
        if (raw[j].binary.find("libc.so") != std::string::npos) continue;  // the C library's start-up
        if (raw[j].text.find("(_start+") != std::string::npos) continue;
        kept.push_back(raw[j]);
    }
    std::vector<std::string> frames;
    name_frames(kept, frames);
    return frames;
}

}  // namespace zelvo
