// What the program needs of the operating system, behind one header. platform_posix.cpp is the
// implementation built here; platform_win.cpp is the Windows one.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::platform {

// Full path of the running executable, if the system can tell.
std::optional<std::string> executable_path();

// True for a path that names the same place whatever the current folder is: "/..." here,
// "C:\..." or "\\server\share\..." on Windows.
bool is_absolute_path(std::string_view path);

// Looks a bare program name up on the executable search path and returns its absolute path.
// The current folder is never searched, also not through an empty or relative entry of the path.
// A name holding a separator is returned as it is when it names an executable file.
std::optional<std::string> find_executable(std::string_view name);

}  // namespace zelvo::platform

namespace zelvo::platform {

// The system's temporary folder ($TMPDIR, else /tmp).
std::string system_temp_dir();

// A per-user folder with owner-only rights inside the system's temporary folder, for argument
// files and the icon file. An existing entry of that name is used only when it is a real folder
// (not a link) owned by this user with no rights for others; otherwise a fresh private folder is
// made. None when no such folder can be had.
std::optional<std::string> private_temp_dir();

// Renames `from` to `to`, replacing a file already at `to` (Windows' plain rename refuses that).
// On failure `error` says why and both files stay as they were.
bool replace_file(const std::string& from, const std::string& to, std::string* error = nullptr);

// Creates `path` exclusively (never through an existing file or link) with owner-only rights and
// writes `data` to it. False when the file exists or cannot be written; a half-written file is removed.
bool write_new_private_file(const std::string& path, std::string_view data);

}  // namespace zelvo::platform

namespace zelvo::platform {

// ---- Single instance ----

enum class InstanceLock {
    held,            // this process now holds the lock until it ends
    already_exists,  // another process holds it
    error,           // the lock could not be taken for another reason
};

// Takes the program-wide lock called `name` and holds it until the process ends. Windows: a named
// mutex. Elsewhere: `flock` on a file named after `name` in runtime_dir().
InstanceLock acquire_instance_lock(std::string_view name);

// The lock file's name for a lock name: characters other than letters, digits, '.', '_' and '-'
// become '_', and ".lock" is appended ("Global\App" -> "Global_App.lock").
std::string instance_lock_file_name(std::string_view name);

// The per-user runtime folder: $XDG_RUNTIME_DIR when it is a private folder of this user,
// else private_temp_dir().
std::optional<std::string> runtime_dir();

// ---- Message box without a main window ----

enum class MessageIcon { info, warning, error };

// Shows a modal message with one OK button and returns when it is closed. Usable before any window
// exists. The default writes the title and text to standard error (Windows: MessageBoxW); the
// toolkit layer replaces it with set_message_box_hook.
void show_message_box(std::string_view title, std::string_view text, MessageIcon icon);
using MessageBoxHook = void (*)(std::string_view title, std::string_view text, MessageIcon icon);
// nullptr restores the default.
void set_message_box_hook(MessageBoxHook hook);
// The default box itself, whatever hook is set.
void show_default_message_box(std::string_view title, std::string_view text, MessageIcon icon);

// The system's own message box where the system has one (Windows: MessageBoxW, whatever hook is
// set); elsewhere the same as show_message_box.
void show_native_message_box(std::string_view title, std::string_view text, MessageIcon icon);

// ---- Process set-up ----

// A write to a pipe whose reader has gone must come back as an error instead of ending the
// process (SIGPIPE elsewhere; Windows has no such signal).
void ignore_broken_pipe_signal();

// The calendar time of `t` in the local time zone (all zero when the system cannot tell).
std::tm local_time(std::time_t t);

// ---- Display scale ----

// Makes the process aware of the display scale before any window exists. Windows: system DPI
// awareness; elsewhere there is nothing to do. True when done or not needed.
bool make_process_dpi_aware();

// The system's logical pixels per inch, none when the system cannot tell. Windows asks the system;
// elsewhere the answer comes from the hook the toolkit layer installs.
std::optional<double> system_dpi();
using SystemDpiHook = std::optional<double> (*)();
void set_system_dpi_hook(SystemDpiHook hook);

// ---- Memory and disk space ----

// Total physical memory in bytes; 0 when the system does not tell.
std::uint64_t total_physical_memory();

// Makes large blocks (a megabyte and up: decoded pictures) come from the system and go back to it
// as soon as they are freed. Left to itself, the C library here starts serving such blocks from
// its per-thread pools after the first one is freed, and each worker's pool then keeps the
// largest picture it has seen.
void return_large_blocks_to_system();

struct DiskSpace {
    std::uint64_t total = 0;
    std::uint64_t free = 0;  // available to this user
};
// Size and free space of the volume holding `path`; none when the volume cannot be asked.
// With a time-out the question runs on a thread of its own, so a dead network mount costs the
// caller no more than the time-out (none when it passes).
std::optional<DiskSpace> disk_space(const std::string& path,
                                    std::optional<std::chrono::milliseconds> timeout = std::nullopt);
// The same question asked on the calling thread, with no time-out.
std::optional<DiskSpace> disk_space_now(const std::string& path);

// ---- Folders ----

// The user's home folder; none when it cannot be found.
std::optional<std::string> home_dir();

// The base folder for the program's local state (the diagnostic log goes into a sub-folder).
// Windows: %LOCALAPPDATA%, else the home folder. Elsewhere: $XDG_STATE_HOME when absolute, else
// ~/.local/state. None when neither can be found.
std::optional<std::string> local_app_data_dir();

// ---- Drives for the folder tree ----

struct Drive {
    std::string path;      // "C:\" on Windows; an absolute folder elsewhere
    bool network = false;  // on a network file system: reading it may be slow or hang
};

// The roots of the folder tree, read without touching any mounted file system, so a dead network
// mount never blocks. Windows: the drive letters. Elsewhere: "/", the home folder, then the mount
// points under /media, /mnt and /run/media. A root may be gone by the time it is read.
std::vector<Drive> list_drives();

// The real file systems mounted under /media, /mnt and /run/media in a mounts table (the text of
// /proc/self/mounts), sorted by path, each once; pseudo file systems are left out.
std::vector<Drive> removable_mounts(std::string_view mounts_text);

// Mount points of pseudo file systems (proc, sysfs, devtmpfs, tmpfs, cgroup, overlay ...) in a
// mounts table, sorted: folders that hold no files of the user, which the folder tree does not
// list and the folder walks do not enter. The root itself is never one.
std::vector<std::string> pseudo_mount_points(std::string_view mounts_text);
// The same for this system's mounts as they are now; none on Windows.
std::vector<std::string> pseudo_file_system_mounts();

// ---- Opening a link ----

// True for an http:// or https:// address (scheme in any case) without blanks or control characters.
bool is_openable_link(std::string_view url);

// Hands the address to the system's handler for web links (Windows: ShellExecute; elsewhere
// xdg-open with the address as its one argument). Anything but an openable link is refused.
// Waits a few seconds at most: true when the handler succeeded or is still busy opening it.
bool open_link(const std::string& url);

// ---- System description for the start-up report ----

struct TextResult {
    bool ok = false;
    std::string text;
    std::string error;  // why it failed, when !ok
};

// Names of the graphics adapters, one a line. Windows: PowerShell's list of video controllers.
// Elsewhere: the display controllers under /sys/bus/pci/devices, named by their maker.
TextResult graphics_adapter_names();
// The display controllers (PCI class 0x03....) under `sysfs_root`/bus/pci/devices, sorted by
// device: "NVIDIA", "AMD" or "Intel" for the three makers' vendor ids, each followed by the ids.
std::vector<std::string> pci_display_adapters(const std::string& sysfs_root);

struct SystemNames {
    std::string os_name;     // "Linux", "Windows"
    std::string os_release;  // "6.1.0-18-amd64", "10"
    std::string os_version;  // the kernel's build text, "10.0.19045"
    std::string machine;     // "x86_64", "AMD64"
    std::string processor;   // the processor's own name
    int word_bits = static_cast<int>(sizeof(void*) * 8);
};
// None when the operating system's name cannot be found.
std::optional<SystemNames> system_names();

// The first "model name" (or, on ARM, "Hardware"/"Processor" text) of a /proc/cpuinfo text.
std::optional<std::string> cpu_model_name(std::string_view cpuinfo);

}  // namespace zelvo::platform
