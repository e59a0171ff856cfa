// The runner's parts that are plain text rules, the same on every system.
#include "platform/process.h"

namespace zelvo::platform {

namespace {
thread_local ChildCancelScope* innermost_scope = nullptr;
}

ChildCancelScope::ChildCancelScope(std::function<bool()> cancel)
    : cancel_(std::move(cancel)), outer_(innermost_scope) {
    innermost_scope = this;
}

ChildCancelScope::~ChildCancelScope() { innermost_scope = outer_; }

bool ChildCancelScope::requested() {
    const ChildCancelScope* s = innermost_scope;
    return s && s->cancel_ && s->cancel_();
}

std::string decode_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if (c == '\r') {
                out += '\n';
                if (i + 1 < n && bytes[i + 1] == '\n') ++i;
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // Length and smallest code point of a well-formed sequence starting with c.
        size_t len = 0;
        unsigned cp = 0, min = 0;
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
        bool valid = len > 0 && i + len <= n;
        for (size_t k = 1; valid && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) valid = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (valid) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            ++i;  // drop the byte that starts no valid sequence
        }
    }
    return out;
}

std::string windows_command_line(const std::vector<std::string>& argv) {
    std::string line;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (i) line += ' ';
        if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += arg;
            continue;
        }
        line += '"';
        size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes count only before a quote: double them there and escape the quote.
            if (c == '"') line.append(backslashes * 2 + 1, '\\');
            else line.append(backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        // Before the closing quote, too.
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

void append_tail(std::string& tail, std::string_view bytes, std::size_t most) {
    if (bytes.size() >= most) {
        tail.assign(bytes.substr(bytes.size() - most));
        return;
    }
    if (tail.size() + bytes.size() > most) tail.erase(0, tail.size() + bytes.size() - most);
    tail.append(bytes);
}

bool tells_out_of_memory(std::string_view err) {
    // FFmpeg ("Cannot allocate memory", "Failed to allocate packet of size ..."), Perl ("Out of
    // memory!"), x264 ("malloc of size ... failed"), and a C++ program that aborts on bad_alloc.
    static constexpr std::string_view SIGNS[] = {"Cannot allocate memory", "Out of memory", "out of memory",
                                                 "Failed to allocate",     "failed to allocate", "malloc of size",
                                                 "bad_alloc"};
    for (std::string_view sign : SIGNS)
        if (err.find(sign) != std::string_view::npos) return true;
    return false;
}

bool ProcessResult::out_of_memory() const {
    return started && !ok() && !timed_out && !cancelled && !output_capped && tells_out_of_memory(err);
}

std::string memory_text(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

std::string last_output_line(std::string_view bytes) {
    std::string t = decode_text(bytes);
    size_t end = t.find_last_not_of(" \t\n");
    if (end == std::string::npos) return "";
    size_t start = t.rfind('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    return t.substr(start, end - start + 1);
}

}  // namespace zelvo::platform
