// Private-profile files through the Windows kernel, which reads and writes the file itself. A
// save works on a copy beside the file, under a mutex named after the file's full path, and
// replaces the file with the copy in one step at Flush: the kernel rewrites the file it writes
// on every call, so writing the file itself could leave it cut short by a crash.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/profile.h"

namespace mivex::platform {

namespace {

// The attributes and size of a file or folder, in one query; false when it is missing.
bool Query(const std::string &path, DWORD *attributes, uint64_t *size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    *attributes = data.dwFileAttributes;
    *size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return true;
}

// The size of a file, or false when it is missing or a folder.
bool FileSize(const std::string &path, uint64_t *size) {
    DWORD attributes = 0;
    return Query(path, &attributes, size) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Paths that differ only in case or in the kind of slash name one file.
std::string MutexNameOf(const std::string &fullPath) {
    uint64_t hash = 0xCBF29CE484222325u;
    for (char c : fullPath) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    }
    char name[40];
    std::snprintf(name, sizeof name, "mivex_ini_%016llx", static_cast<unsigned long long>(hash));
    return name;
}

} // namespace

struct Profile::State {
    bool saving = false;
    bool usable = true; // false: no path, too large, or not to be saved
    bool dirty = false;
    bool failed = false;
    std::string path; // what the kernel reads and writes: the file, or while saving its copy

    // A save: the file it replaces, the folder and name of that file, the copy.
    std::string target;
    std::string folder;
    std::string file;
    std::string copy;
    HANDLE mutex = nullptr;

    ~State();
    bool OpenForSave(const char *given);
    bool MakeCopy();
    void DropCopy();
    bool Commit();
};

Profile::State::~State() {
    DropCopy();
    if (mutex != nullptr) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}

// Waits for the file's other saves (one that died hands the mutex on). A read-only file, or a
// folder, is not saved, as the kernel would not write it.
bool Profile::State::OpenForSave(const char *given) {
    char full[MAX_PATH];
    char *name = nullptr;
    const DWORD n = GetFullPathNameA(given, sizeof full, full, &name);
    if (n == 0 || n >= sizeof full || name == nullptr) return false;
    target = full;
    folder.assign(full, static_cast<size_t>(name - full));
    file = name;
    mutex = CreateMutexA(nullptr, FALSE, MutexNameOf(target).c_str());
    if (mutex == nullptr) return false;
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        mutex = nullptr;
        return false;
    }
    DWORD attributes = 0;
    uint64_t size = 0;
    if (Query(target, &attributes, &size) &&
        ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0 || size > kMaxProfileSize))
        return false;
    return MakeCopy();
}

// The copy under the first free temporary name: one that a save which died left there is
// removed and made afresh, one that cannot be removed is passed over. Then the file's bytes go
// into it when the file exists.
bool Profile::State::MakeCopy() {
    for (uint32_t number = 0;;) {
        copy = folder + TempName(file, number);
        const HANDLE made =
            CreateFileA(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made != INVALID_HANDLE_VALUE) {
            CloseHandle(made);
            break;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            copy.clear();
            return false;
        }
        SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileA(copy.c_str())) ++number;
    }
    path = copy;
    if (GetFileAttributesA(target.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    return CopyFileA(target.c_str(), copy.c_str(), FALSE) != 0;
}

void Profile::State::DropCopy() {
    if (copy.empty()) return;
    DeleteFileA(copy.c_str());
    copy.clear();
}

// The kernel's cached writes go to the copy, the copy to disk, and the copy takes the file's
// place in one step.
bool Profile::State::Commit() {
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, copy.c_str());
    const HANDLE written = CreateFileA(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (written == INVALID_HANDLE_VALUE) return false;
    const bool flushed = FlushFileBuffers(written) != 0;
    CloseHandle(written);
    uint64_t size = 0;
    if (!flushed || !FileSize(copy, &size) || size > kMaxProfileSize ||
        !MoveFileExA(copy.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    copy.clear();
    // Later writes of this pass go to a copy of the new file; without one they fail.
    if (!MakeCopy()) usable = false;
    return true;
}

Profile::Profile(const char *path, Access access) : state_(std::make_unique<State>()) {
    State &s = *state_;
    s.saving = access == Access::Save;
    if (path == nullptr || *path == '\0') {
        s.usable = false;
        return;
    }
    if (s.saving) {
        s.usable = s.OpenForSave(path);
        if (!s.usable) s.DropCopy();
        return;
    }
    s.path = path;
    const file::Checked checked = file::CheckRegular(s.path, kMaxProfileSize);
    s.usable = checked.ok() || checked.outcome == file::Outcome::Missing;
}

Profile::~Profile() = default;

uint32_t Profile::GetString(const char *section, const char *key, const char *def, char *buf, uint32_t size) {
    if (buf == nullptr || size == 0) return 0;
    const State &s = *state_;
    if (section == nullptr || key == nullptr || !s.usable) {
        // The kernel lists names for a null section or key; a lookup gives the default.
        const std::string fallback = def != nullptr ? def : "";
        const size_t n = fallback.size() < size - 1 ? fallback.size() : size - 1;
        fallback.copy(buf, n);
        buf[n] = '\0';
        return static_cast<uint32_t>(n);
    }
    return GetPrivateProfileStringA(section, key, def != nullptr ? def : "", buf, size, s.path.c_str());
}

bool Profile::WriteString(const char *section, const char *key, const char *value) {
    State &s = *state_;
    // A null key or value would delete rather than write.
    if (section == nullptr || key == nullptr || value == nullptr || !IsOneLine(section) || !IsOneLine(key) ||
        !IsOneLine(value))
        return false;
    if (!s.saving || !s.usable || !WritePrivateProfileStringA(section, key, value, s.path.c_str())) {
        s.failed = true;
        return false;
    }
    s.dirty = true;
    return true;
}

bool Profile::Flush() {
    State &s = *state_;
    if (s.failed) return false;
    if (!s.dirty) return true;
    if (!s.Commit()) {
        s.failed = true;
        return false;
    }
    s.dirty = false;
    return true;
}

} // namespace mivex::platform
