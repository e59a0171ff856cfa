/*
 * Answers the program's questions to the system on Windows: where programs and folders are, how
 * files are created and replaced, which drives, displays and system version there are. Text comes
 * in as narrow strings, goes through widen to the wide system calls, and results come back through
 * narrow. Failures are told by the return value, mostly an empty optional or false. Functions lean
 * on each other in chains: runtime_dir takes private_temp_dir, which builds on system_temp_dir,
 * and graphics_adapter_names goes through run_process.
 */
#include "platform/platform.h"

#include "platform/win_text.h"  // windows.h, before the other system headers

#include <shellapi.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "platform/process.h"

namespace zelvo::platform {

namespace {

bool is_sep(wchar_t c) { return c == L'\\' || c == L'/'; }

DWORD attributes_of(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

// A path that is missing or cannot be queried counts as no file. Anything that is not a directory
// passes; whether it can be run is not tested.
bool is_file(const std::wstring& path) {
    DWORD a = attributes_of(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// "C:\..." or "\\server\share\...": anything else is relative to some current folder.
bool is_absolute(std::wstring_view p) {
    // "C:\tools" passes, while "C:tools" does not: it depends on the current folder of drive C.
    if (p.size() >= 3 && p[1] == L':' && is_sep(p[2])) return true;
    // A single leading separator, as in "\tools", is refused because it depends on the current
    // drive.
    return p.size() >= 2 && is_sep(p[0]) && is_sep(p[1]);
}

// Keeps "no dialog box for a drive without a medium" for the life of one query.
struct QuietDriveErrors {
    DWORD old = 0;
    // The call replaces the thread's whole error mode and hands back the old one for the
    // destructor. The mode belongs to the thread, so the object must end on the thread that made
    // it.
    QuietDriveErrors() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old); }
    ~QuietDriveErrors() { SetThreadErrorMode(old, nullptr); }
};

}  // namespace

std::optional<std::string> executable_path() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        // When the path does not fit, the call fills the buffer and returns its full size, so only
        // n below the size means a complete path. A long path makes the buffer grow from 260 to
        // 520 characters and so on.
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::nullopt;
        if (n < buf.size()) {
            buf.resize(n);
            return narrow(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

bool is_absolute_path(std::string_view path) { return is_absolute(widen(path)); }

// A name with a separator is not searched for: it is checked as it stands and given back
// unchanged. A bare name is tried in each absolute PATH entry in order, and the first file found
// wins.
std::optional<std::string> find_executable(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::wstring wname = widen(name);
    if (wname.find_first_of(L"\\/") != std::wstring::npos) {
        if (is_file(wname)) return std::string(name);
        return std::nullopt;
    }
    // Only programs proper: a .bat or .cmd file would be run through the command interpreter.
    auto ends_with_nocase = [&](std::wstring_view ext) {
        // Keeps the subtraction below from wrapping around when the name is shorter than the
        // extension.
        if (wname.size() < ext.size()) return false;
        return CompareStringOrdinal(wname.c_str() + wname.size() - ext.size(), static_cast<int>(ext.size()),
                                    ext.data(), static_cast<int>(ext.size()), TRUE) == CSTR_EQUAL;
    };
    // Decides which candidates are tried: "tool.exe" is looked up as it is, "tool" as "tool.exe"
    // and then "tool.com". Another ending does not count, so "tool.v2" becomes "tool.v2.exe".
    bool has_ext = ends_with_nocase(L".exe") || ends_with_nocase(L".com");
    auto path = env_utf8(L"PATH");
    std::wstring list = path ? widen(*path) : L"";
    size_t pos = 0;
    // For "C:\a;C:\b", nine characters long, pos goes 0, 5, 10 and the loop ends. An unset PATH
    // gives one empty entry, which is skipped as not absolute.
    while (pos <= list.size()) {
        size_t end = list.find(L';', pos);
        if (end == std::wstring::npos) end = list.size();
        std::wstring dir = list.substr(pos, end - pos);
        pos = end + 1;
        if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
        // Only absolute entries: an empty or relative one would mean the current folder.
        if (!is_absolute(dir)) continue;
        // back() needs a non-empty string, which the is_absolute test before it ensures.
        if (!is_sep(dir.back())) dir += L'\\';
        for (const wchar_t* ext : {L"", L".exe", L".com"}) {
            if (*ext && has_ext) break;
            if (!*ext && !has_ext) continue;
            std::wstring candidate = dir + wname + ext;
            if (is_file(candidate)) return narrow(candidate);
        }
    }
    return std::nullopt;
}

std::string system_temp_dir() {
    wchar_t buf[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    // On success n leaves out the terminator; for a buffer that is too small it is the size
    // needed, so a large n means that buf holds no path.
    if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
    // Trailing separators come off next, so "C:\Temp\" becomes "C:\Temp". The limit of three
    // characters keeps "C:\" whole, since "C:" alone would mean that drive's current folder.
    std::wstring dir(buf, n);
    while (dir.size() > 3 && is_sep(dir.back())) dir.pop_back();
    return narrow(dir);
}

std::optional<std::string> private_temp_dir() {
    // The user's temporary folder is already private to the user; a sub-folder keeps our files together.
    static std::mutex mutex;
    // Threads of this process take turns here; another process is not held off, which is why the
    // folder is created first and examined only if that fails.
    std::lock_guard lock(mutex);
    std::wstring base = widen(system_temp_dir());
    if (!is_sep(base.back())) base += L'\\';
    std::wstring dir = base + L"Zelvorant";
    // A reparse point, such as a junction or a symbolic link, is refused because files put there
    // would land in some other folder.
    auto usable = [](const std::wstring& d) {
        DWORD a = attributes_of(d);
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    if (CreateDirectoryW(dir.c_str(), nullptr) || usable(dir)) return narrow(dir);
    std::random_device rd;
    for (int i = 0; i < 10; ++i) {
        std::wstring fresh = dir + L"-" + std::to_wstring(rd());
        // Here only a folder created by this very call is accepted. A name that exists already is
        // passed over for another random number, ten tries in all.
        if (CreateDirectoryW(fresh.c_str(), nullptr)) return narrow(fresh);
    }
    return std::nullopt;
}

bool replace_file(const std::string& from, const std::string& to, std::string* error) {
    // Without the flag that allows copying, a move to another volume fails instead of turning into
    // a copy that could be seen half done. Write-through makes the call wait until the move has
    // reached the disk.
    if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error) *error = "system error " + std::to_string(GetLastError());
    return false;
}

// Either the whole of data ends up in a new file, or false is returned and the partial file is
// removed. A file that was there before is left alone, because that failure returns ahead of the
// deletion.
bool write_new_private_file(const std::string& path, std::string_view data) {
    std::wstring wpath = widen(path);
    // CREATE_NEW fails on anything already there, links included.
    HANDLE h = CreateFileW(wpath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < data.size()) {
        // WriteFile takes a 32-bit count, so the data goes out in pieces of at most 1 GiB: 2.5 GiB
        // makes pieces of 1, 1 and 0.5.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
        DWORD written = 0;
        // A write that succeeds with zero bytes counts as a failure; otherwise the loop would
        // never end.
        ok = WriteFile(h, data.data() + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    // CloseHandle stands first so that it runs even when ok is false already. It must also come
    // before the deletion, which the handle, opened without sharing, would block.
    ok = CloseHandle(h) && ok;
    if (!ok) DeleteFileW(wpath.c_str());
    return ok;
}

// ---- Single instance ----

std::optional<std::string> runtime_dir() { return private_temp_dir(); }

InstanceLock acquire_instance_lock(std::string_view name) {
    // The existence of the name is the lock; the mutex is neither owned nor waited for. A valid
    // handle comes back even when the name exists already, so the error code has to be looked at
    // before the handle.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, widen(name).c_str());
    DWORD error = GetLastError();
    // The handle is never closed: the mutex lives as long as this process.
    if (error == ERROR_ALREADY_EXISTS) return InstanceLock::already_exists;
    return mutex ? InstanceLock::held : InstanceLock::error;
}

// ---- Message box ----

namespace {
std::atomic<SystemDpiHook> system_dpi_hook{nullptr};
}  // namespace

void show_default_message_box(std::string_view title, std::string_view text, MessageIcon icon) {
    UINT style = MB_OK | (icon == MessageIcon::warning ? MB_ICONWARNING
                          : icon == MessageIcon::error ? MB_ICONERROR
                                                       : MB_ICONINFORMATION);
    // Has no owner window and blocks the calling thread until the user closes the box.
    MessageBoxW(nullptr, widen(text).c_str(), widen(title).c_str(), style);
}

void show_native_message_box(std::string_view title, std::string_view text, MessageIcon icon) {
    show_default_message_box(title, text, icon);
}

// ---- Process set-up ----

void ignore_broken_pipe_signal() {}

std::tm local_time(std::time_t t) {
    std::tm tm{};
    // On failure a zeroed structure is returned, not what the call left in tm. Its day of the
    // month is 0, which no real date has.
    if (localtime_s(&tm, &t) != 0) return std::tm{};
    return tm;
}

// ---- Display scale ----

bool make_process_dpi_aware() {
    using SetAwareness = HRESULT(WINAPI*)(int);
    using SetAware = BOOL(WINAPI*)();
    // Both functions are looked up at run time, so the program still starts on a Windows that
    // lacks shcore.dll or the newer call. True means that one of them was found and called, not
    // that it succeeded.
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        if (auto f = reinterpret_cast<SetAwareness>(
                reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")))) {
            f(1);  // system DPI aware; the result is not examined
            return true;
        }
    }
    if (HMODULE user32 = LoadLibraryW(L"user32.dll")) {
        if (auto f = reinterpret_cast<SetAware>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")))) {
            f();
            return true;
        }
    }
    return false;
}

void set_system_dpi_hook(SystemDpiHook hook) { system_dpi_hook.store(hook); }

// The answer depends on the process's DPI awareness: an unaware process is told 96 whatever the
// real scale, so make_process_dpi_aware belongs before this. 96 stands for 100 %, 144 for 150 %.
std::optional<double> system_dpi() {
    using GetDpi = UINT(WINAPI*)();
    if (HMODULE user32 = LoadLibraryW(L"user32.dll")) {
        if (auto f = reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForSystem")))) {
            UINT dpi = f();
            if (dpi > 0) return static_cast<double>(dpi);
        }
    }
    HDC dc = GetDC(nullptr);
    if (!dc) return std::nullopt;
    int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    if (dpi > 0) return static_cast<double>(dpi);
    return std::nullopt;
}

// ---- Memory and disk space ----

std::uint64_t total_physical_memory() {
    MEMORYSTATUSEX stat{};
    // The call fails unless the structure's size is filled in beforehand.
    stat.dwLength = sizeof stat;
    GlobalMemoryStatusEx(&stat);  // a failure leaves the zero
    return stat.ullTotalPhys;
}

// The Windows heap already takes blocks of about a megabyte and more straight from the system and
// gives them back when they are freed.
void return_large_blocks_to_system() {}

std::optional<DiskSpace> disk_space_now(const std::string& path) {
    QuietDriveErrors quiet;
    ULARGE_INTEGER free_to_caller{}, total{}, total_free{};
    if (!GetDiskFreeSpaceExW(widen(path).c_str(), &free_to_caller, &total, &total_free)) return std::nullopt;
    // The free figure is what the caller may use, which under a disk quota can be less than
    // total_free.
    return DiskSpace{total.QuadPart, free_to_caller.QuadPart};
}

// ---- Folders ----

std::optional<std::string> home_dir() {
    if (auto profile = env_utf8(L"USERPROFILE")) return profile;
    auto drive = env_utf8(L"HOMEDRIVE");
    auto path = env_utf8(L"HOMEPATH");
    // HOMEPATH starts with a separator, so "C:" and "\Users\me" join without one being added.
    if (drive && path) return *drive + *path;
    return std::nullopt;
}

std::optional<std::string> local_app_data_dir() {
    if (auto local = env_utf8(L"LOCALAPPDATA")) return local;
    return home_dir();
}

// ---- Drives ----

// Windows has no pseudo file systems mounted into its folders.
std::vector<std::string> pseudo_file_system_mounts() { return {}; }

std::vector<Drive> list_drives() {
    std::vector<Drive> drives;
    // Bit 0 stands for A, so bit 2 gives "C:\". A failed call returns 0 and leaves the list empty.
    DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i))) continue;
        std::wstring root{static_cast<wchar_t>(L'A' + i), L':', L'\\'};
        UINT type = GetDriveTypeW(root.c_str());
        if (type == DRIVE_NO_ROOT_DIR) continue;
        if (type == DRIVE_REMOTE) {
            // Not touched here: an unreachable server would keep the caller waiting.
            drives.push_back({narrow(root), true});
            continue;
        }
        if (type == DRIVE_REMOVABLE || type == DRIVE_CDROM) {
            // Asking an empty drive for its attributes could otherwise bring up a dialog box. The
            // old mode returns at the end of this block, on the continue as well.
            QuietDriveErrors quiet;
            if (attributes_of(root) == INVALID_FILE_ATTRIBUTES) continue;  // no medium
        }
        drives.push_back({narrow(root), false});
    }
    return drives;
}

// ---- Opening a link ----

bool open_link(const std::string& url) {
    // This check has to come first: ShellExecuteW would just as well open a file or start a
    // program named by the string.
    if (!is_openable_link(url)) return false;
    auto r = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // The returned handle is really a number: values up to 32 are error codes.
    return r > 32;
}

// ---- System description ----

TextResult graphics_adapter_names() {
    TextResult r;
    auto p = run_process("powershell", {"-NoProfile", "-Command", "(Get-CimInstance Win32_VideoController).Name"});
    if (!p.started) {
        r.error = p.error;
        return r;
    }
    // Says that PowerShell was started; its exit code is not looked at, so the text may be empty.
    r.ok = true;
    r.text = decode_text(p.out);
    return r;
}

std::vector<std::string> pci_display_adapters(const std::string&) { return {}; }

std::optional<SystemNames> system_names() {
    // Must match the layout RtlGetVersion writes to: five 32-bit numbers and 128 wide characters,
    // 20 + 256 = 276 bytes. The size field tells the call which structure it got.
    struct OsVersion {
        ULONG size, major, minor, build, platform;
        WCHAR csd[128];
    } v{};
    v.size = sizeof v;
    using RtlGetVersion = LONG(WINAPI*)(OsVersion*);
    // RtlGetVersion tells the truth where GetVersionEx answers for the manifest.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto get = ntdll ? reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                     : nullptr;
    if (!get || get(&v) != 0) return std::nullopt;
    SystemNames n;
    n.os_name = "Windows";
    // Windows 11 still reports major version 10, so the build decides: 10.0.22631 gives "11",
    // while 10.0.19045 falls to the last branch and gives "10".
    if (v.major == 10 && v.build >= 22000) n.os_release = "11";
    else if (v.major == 6 && v.minor == 1) n.os_release = "7";
    else if (v.major == 6 && v.minor == 2) n.os_release = "8";
    else if (v.major == 6 && v.minor == 3) n.os_release = "8.1";
    else n.os_release = std::to_string(v.major);
    n.os_version = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
    SYSTEM_INFO si{};
    // Unlike GetSystemInfo, this tells a 32-bit process on 64-bit Windows about the real system,
    // not the emulated x86 one.
    GetNativeSystemInfo(&si);
    switch (si.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64: n.machine = "AMD64"; break;
        case PROCESSOR_ARCHITECTURE_ARM64: n.machine = "ARM64"; break;
        case PROCESSOR_ARCHITECTURE_INTEL: n.machine = "x86"; break;
        default: n.machine = "unknown"; break;
    }
    n.processor = env_utf8(L"PROCESSOR_IDENTIFIER").value_or(n.machine);
    return n;
}

}  // namespace zelvo::platform
