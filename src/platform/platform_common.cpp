// The parts of the platform layer that are plain text rules, the same on every system.
#include <algorithm>
#include <atomic>
#include <map>

#include "platform/answer_within.h"
#include "platform/platform.h"

namespace zelvo::platform {

// Each byte maps to one character, so no path separator survives and the result can be joined to a
// folder as a single name. Names that differ only in replaced characters share a file: "a/b" and
// "a_b" both give "a_b.lock".
std::string instance_lock_file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 5);
    for (char c : name) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
        out += keep ? c : '_';
    }
    // Never a hidden name or one of dots alone.
    if (out.empty() || out.front() == '.') out.insert(0, "lock");
    // Added last, so an empty name ends as "lock.lock" and ".x" as "lock.x.lock".
    out += ".lock";
    return out;
}

bool is_openable_link(std::string_view url) {
    // `prefix` must be given in lower case: only the address side is folded, and only its ASCII
    // letters.
    auto starts_with_nocase = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    size_t rest;
    if (starts_with_nocase("https://")) rest = 8;
    else if (starts_with_nocase("http://")) rest = 7;
    else return false;
    if (url.size() == rest) return false;  // no host
    for (char c : url) {
        // Where plain char is signed, bytes from 0x80 up would be negative and get refused below;
        // as unsigned they pass, so UTF-8 text is let through.
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

namespace {

// Mount tables write blanks, tabs, line feeds and backslashes in paths as octal escapes.
std::string unescape_mount_field(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        auto octal = [](char c) { return c >= '0' && c <= '7'; };
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A backslash without three octal digits
        // after it is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
            out += static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += s[i];
    }
    return out;
}

// The type must match an entry exactly. A type not listed counts as a real file system, so its
// mounts can become roots of the folder tree.
bool is_pseudo_fs(std::string_view type) {
    static constexpr std::string_view PSEUDO[] = {
        "proc",     "sysfs",     "devtmpfs", "devpts",      "tmpfs",    "ramfs",      "cgroup",
        "cgroup2",  "overlay",   "securityfs", "debugfs",   "tracefs",  "configfs",   "fusectl",
        "mqueue",   "hugetlbfs", "pstore",   "bpf",         "binfmt_misc", "efivarfs", "autofs",
        "rpc_pipefs", "nsfs",    "nfsd",     "selinuxfs",   "devfs",    "usbfs",      "functionfs",
        "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "fuse.xdg-document-portal",
    };
    return std::find(std::begin(PSEUDO), std::end(PSEUDO), type) != std::end(PSEUDO);
}

bool is_network_fs(std::string_view type) {
    static constexpr std::string_view NETWORK[] = {
        "nfs",  "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "9p", "glusterfs", "lustre",
        "davfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.glusterfs", "fuse.davfs2", "fuse.curlftpfs",
    };
    return std::find(std::begin(NETWORK), std::end(NETWORK), type) != std::end(NETWORK);
}

// The match must end at a whole path component: "/mnt" and "/mnt/usb" pass, while "/mnt2" starts
// with "/mnt" but goes on with '2' and fails.
bool under_removable_root(std::string_view path) {
    for (std::string_view root : {"/media", "/mnt", "/run/media"}) {
        if (path.substr(0, root.size()) != root) continue;
        if (path.size() == root.size() || path[root.size()] == '/') return true;
    }
    return false;
}

}  // namespace

namespace {

// Calls `fn(path, type)` for each line of a mounts table, the path unescaped.
template <class F>
void for_each_mount(std::string_view mounts_text, F fn) {
    while (!mounts_text.empty()) {
        size_t nl = mounts_text.find('\n');
        // Without a final line feed `nl` is npos, and the whole remainder is taken as the last
        // line.
        std::string_view line = mounts_text.substr(0, nl);
        mounts_text = nl == std::string_view::npos ? std::string_view{} : mounts_text.substr(nl + 1);

        // Device, mount point and type, in that order; the options after them are not read. The
        // views point into the caller's text.
        std::string_view fields[3];
        size_t n = 0;
        size_t pos = 0;
        while (n < 3 && pos < line.size()) {
            size_t start = line.find_first_not_of(" \t", pos);
            if (start == std::string_view::npos) break;
            size_t end = line.find_first_of(" \t", start);
            if (end == std::string_view::npos) end = line.size();
            fields[n++] = line.substr(start, end - start);
            pos = end;
        }
        if (n < 3) continue;
        fn(unescape_mount_field(fields[1]), fields[2]);
    }
}

}  // namespace

std::vector<Drive> removable_mounts(std::string_view mounts_text) {
    std::vector<Drive> out;
    for_each_mount(mounts_text, [&](std::string path, std::string_view type) {
        if (is_pseudo_fs(type) || !under_removable_root(path)) return;
        out.push_back({std::move(path), is_network_fs(type)});
    });
    // The sort must be stable: mounts on the same path keep their table order, which lets the pass
    // below take the last of them.
    std::stable_sort(out.begin(), out.end(), [](const Drive& a, const Drive& b) { return a.path < b.path; });
    // A folder mounted over twice is one root; the last mount is the one visible.
    std::vector<Drive> unique;
    for (auto& d : out) {
        if (!unique.empty() && unique.back().path == d.path) unique.back() = std::move(d);
        else unique.push_back(std::move(d));
    }
    return unique;
}

std::vector<std::string> pseudo_mount_points(std::string_view mounts_text) {
    // The last mount on a path is the one visible there.
    std::map<std::string, bool> pseudo_at;
    // A later line overwrites the flag of an earlier one: tmpfs and then ext4 on the same path
    // leaves false, and the path is not listed. The map also supplies the sorted order.
    for_each_mount(mounts_text, [&](std::string path, std::string_view type) { pseudo_at[std::move(path)] = is_pseudo_fs(type); });
    std::vector<std::string> out;
    for (auto& [path, pseudo] : pseudo_at)
        if (pseudo && path != "/") out.push_back(path);
    return out;
}

// A "model name" line ends the search at once, while the first fallback key found is returned only
// after the whole text has been read without one.
std::optional<std::string> cpu_model_name(std::string_view cpuinfo) {
    std::optional<std::string> fallback;
    while (!cpuinfo.empty()) {
        size_t nl = cpuinfo.find('\n');
        std::string_view line = cpuinfo.substr(0, nl);
        cpuinfo = nl == std::string_view::npos ? std::string_view{} : cpuinfo.substr(nl + 1);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // Keys are padded before the colon, as in "model name\t: ...", so they must be trimmed
        // before they are compared.
        std::string_view key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\t')) value.remove_suffix(1);
        if (value.empty()) continue;
        if (key == "model name") return std::string(value);
        if (!fallback && (key == "Hardware" || key == "Processor" || key == "cpu model")) fallback = std::string(value);
    }
    return fallback;
}

std::optional<DiskSpace> disk_space(const std::string& path, std::optional<std::chrono::milliseconds> timeout) {
    if (!timeout) return disk_space_now(path);
    try {
        // The lambda owns a copy of `path` because it may still be running after the time-out,
        // when the caller's string can be gone. A time-out and a volume that cannot be asked both
        // come out as none.
        return answer_within(*timeout, [path] { return disk_space_now(path); }).value_or(std::nullopt);
    } catch (...) {
        return std::nullopt;
    }
}

namespace {
// Atomic, so the hook can be changed on one thread while another shows a message.
std::atomic<MessageBoxHook> message_box_hook{nullptr};
}  // namespace

void set_message_box_hook(MessageBoxHook hook) { message_box_hook.store(hook); }

void show_message_box(std::string_view title, std::string_view text, MessageIcon icon) {
    // Loaded once: a reset to nullptr between the test and the call cannot lead to a call through
    // null.
    if (auto hook = message_box_hook.load()) {
        hook(title, text, icon);
        return;
    }
    show_default_message_box(title, text, icon);
}

}  // namespace zelvo::platform
