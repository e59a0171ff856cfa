/*
 * Carries out the Windows side of temporary outputs: create() makes an empty hidden file, the
 * tools or copy_file_contents() fill it, and publish() or move_over() gives it its final name.
 * `path_` holds the state: while it is set, the object owns a file that discard() deletes, and a
 * successful move empties it. The read-only attribute shapes much of the code, because Windows
 * refuses both deleting such a file and opening it for writing, so it is lifted for the operation
 * and put back where it must survive.
 */
#include "media/engine/output_file.h"

#include "platform/disk_events.h"
#include "platform/win_text.h"

#include <utility>

namespace zelvo {

namespace {

using platform::widen;

// Call it straight after the failing call: GetLastError() holds only the latest error of this
// thread, and another API call in between may overwrite it.
std::string last_error_text(const std::string& what, const std::string& path) {
    return what + " " + path + ": Windows error " + std::to_string(GetLastError());
}

// Windows refuses to delete a read-only file (a copy that took its original's flag); our own
// files go all the same.
bool delete_file(const std::wstring& path) {
    if (DeleteFileW(path.c_str())) return true;
    if (GetLastError() != ERROR_ACCESS_DENIED) return false;
    DWORD attrs = GetFileAttributesW(path.c_str());
    // The flag is lifted only from a plain read-only file. Folders, links and files refused for
    // another reason keep their attributes.
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_READONLY) ||
        (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    if (!SetFileAttributesW(path.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY)) return false;
    if (DeleteFileW(path.c_str())) return true;
    // Deletion failed even without the flag, for instance because another program has the file
    // open, so the file gets its old attributes back.
    SetFileAttributesW(path.c_str(), attrs);
    return false;
}

}  // namespace

bool entry_exists(const std::string& path) {
    // The attributes are those of the entry itself, not of a link's target, so a link that leads
    // nowhere still counts as existing.
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::int64_t> file_size_of(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    // The size comes in two 32-bit halves. The high one is widened before the shift, or files of 4
    // GiB and more would lose it: high 1 and low 5 give 4294967301.
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void remove_entry(const std::string& path) {
    std::wstring w = widen(path);
    // DeleteFileW does not remove folders or links to folders; RemoveDirectoryW does, and it fails
    // on a folder that still has content.
    if (!delete_file(w)) RemoveDirectoryW(w.c_str());
}

std::optional<TempOutput> TempOutput::create(const std::string& folder, const std::string& suffix, std::string* error) {
    std::string base = folder.empty() || folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = random_path(base, suffix);
        // CREATE_NEW fails when the name exists, so two workers can never share a file. The handle
        // is closed at once because the file is filled later through its path.
        HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return TempOutput(path);
        }
        // Only a taken name is worth another tag; a missing folder or a lack of rights would fail
        // the same way each time.
        if (GetLastError() != ERROR_FILE_EXISTS) {
            if (error) *error = last_error_text("cannot create a file in", folder);
            return std::nullopt;
        }
    }
    if (error) *error = "cannot find a free temporary name in " + folder;
    return std::nullopt;
}

void TempOutput::discard() {
    if (!path_.empty()) {
        delete_file(widen(path_));
        delete_file(widen(path_ + EXIFTOOL_TEMP_SUFFIX));
    }
    // With the path empty, a second discard(), such as the one from the destructor, does nothing.
    path_.clear();
}

// Flushing takes write access, which a read-only copy gives only while its flag is off.
bool TempOutput::flush_content(std::string* error) const {
    std::wstring wpath = widen(path_);
    DWORD attrs = GetFileAttributesW(wpath.c_str());
    bool read_only = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY);
    if (read_only) SetFileAttributesW(wpath.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
    HANDLE h = CreateFileW(wpath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    bool flushed = h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
    // The error text is made before the handle is closed and the attributes are restored, as both
    // calls could replace the error code.
    if (!flushed && error) *error = last_error_text("cannot write out", path_);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // Put back on success and failure alike, so that the published file keeps the flag it was
    // given.
    if (read_only) SetFileAttributesW(wpath.c_str(), attrs);
    return flushed;
}

bool TempOutput::move_over(const std::string& final_path, std::string* error) {
    // Replaces whatever has the name, so replace() compares the file there with the expected state
    // first. The write-through flag makes the call return only once the move is on the disk.
    if (MoveFileExW(widen(path_).c_str(), widen(final_path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        path_.clear();
        return true;
    }
    if (error) *error = last_error_text("cannot move the finished file to", final_path);
    return false;
}

TempOutput::Publish TempOutput::publish(const std::string& final_path, std::string* error, bool durable) {
    if (path_.empty()) {
        if (error) *error = "nothing to publish";
        return Publish::Failed;
    }
    // The content reaches the disk before the file takes its real name.
    if (!durable && !flush_content(error)) return Publish::Failed;
    const std::wstring wpath = widen(path_);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (MoveFileExW(wpath.c_str(), widen(final_path).c_str(), MOVEFILE_WRITE_THROUGH)) {
        path_.clear();
        platform::note_disk_event(platform::DiskEvent::NameGiven, final_path);
        return Publish::Done;
    }
    DWORD e = GetLastError();
    // `path_` is kept on Taken and Failed, so the caller may try another name with the same
    // object, or let it go and have the file removed.
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return Publish::Taken;
    if (error) *error = last_error_text("cannot move the finished file to", final_path);
    return Publish::Failed;
}

bool flush_name(const std::string&, std::string*) { return true; }

bool copy_file_contents(const std::string& from, const std::string& to, std::string* error) {
    // CopyFileW replaces the (empty) temporary file we made for it.
    if (!CopyFileW(widen(from).c_str(), widen(to).c_str(), FALSE)) {
        if (error) *error = last_error_text("cannot copy to", to);
        return false;
    }
    // CopyFileW carries the read-only attribute over; the copy must stay writable for the tag
    // transfer and removable on cancel. The non-media task sets it again where it keeps it.
    DWORD attrs = GetFileAttributesW(widen(to).c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(widen(to).c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
    return true;
}

bool copy_permissions(const std::string& from, const std::string& to, std::string* error) {
    DWORD attrs = GetFileAttributesW(widen(from).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        if (error) *error = last_error_text("cannot read the attributes of", from);
        return false;
    }
    DWORD target = GetFileAttributesW(widen(to).c_str());
    if (target == INVALID_FILE_ATTRIBUTES) {
        if (error) *error = last_error_text("cannot read the attributes of", to);
        return false;
    }
    // Only the read-only bit is taken from the source; the target's other attributes stay. A
    // target of 0x20 and a source of 0x03 give 0x21: the hidden bit 0x02 is not carried over.
    target = (target & ~FILE_ATTRIBUTE_READONLY) | (attrs & FILE_ATTRIBUTE_READONLY);
    if (!SetFileAttributesW(widen(to).c_str(), target)) {
        if (error) *error = last_error_text("cannot set the attributes of", to);
        return false;
    }
    return true;
}

}  // namespace zelvo
