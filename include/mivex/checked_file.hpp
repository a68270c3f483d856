// The one way the driver and the tools open a file they are given: only a regular file of at
// most kMaxFileBytes is read, a FIFO or a device never blocks the opener, and no check creates
// anything. On POSIX a symbolic link in a sticky world-writable folder (/tmp) is followed only
// when the user or the folder's owner made it, as the kernel's protected_symlinks does. Nothing
// throws.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_NO_STATUS
#define WIN32_NO_STATUS
#define MIVEX_CHECKED_FILE_NO_STATUS
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#ifdef MIVEX_CHECKED_FILE_NO_STATUS
#undef WIN32_NO_STATUS
#undef MIVEX_CHECKED_FILE_NO_STATUS
#endif
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mivex/retry.hpp"
#endif

namespace mivex::file {

// Larger files are no settings or description files; the driver's settings files obey it too.
inline constexpr uint64_t kMaxFileBytes = uint64_t{16} << 20;

enum class Outcome {
    Ok,
    Missing,    // nothing of that name (a save may still make it)
    NotRegular, // a folder, FIFO, device or socket
    TooLarge,   // more than the bound
    Refused,    // no access, a symbolic link another user planted, or a read error
};

struct Checked {
    Outcome outcome = Outcome::Ok;
    std::string error; // names the file and the reason, in one line; empty when ok
    bool ok() const { return outcome == Outcome::Ok; }
};

namespace detail {
inline Checked Fail(Outcome outcome, const std::string &path, const std::string &why) {
    return Checked{outcome, path + ": " + why};
}
inline Checked TooLargeFile(const std::string &path, uint64_t bound) {
    return Fail(Outcome::TooLarge, path, "larger than " + std::to_string(bound) + " bytes");
}
inline std::string FolderPart(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}
} // namespace detail

#if defined(_WIN32)

namespace detail {
inline Checked SystemFailure(const std::string &path) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return Fail(Outcome::Missing, path, "no such file");
    return Fail(Outcome::Refused, path, "cannot be opened (error " + std::to_string(code) + ")");
}

// "\\.\NAME" names a device or a pipe, never a file; opening a pipe would connect to its server.
inline bool IsDevicePath(const std::string &path) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    return path.size() >= 4 && separator(path[0]) && separator(path[1]) && path[2] == '.' && separator(path[3]);
}

// Opens an existing file (never creates one) and checks that it is a file on disk; a folder
// does not open without backup semantics, a device such as NUL is refused by its type.
inline Checked OpenExisting(const std::string &path, DWORD access, HANDLE *out) {
    if (IsDevicePath(path)) return Fail(Outcome::NotRegular, path, "a device or pipe, not a regular file");
    const HANDLE h = ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return Fail(Outcome::NotRegular, path, "a folder, not a regular file");
        return SystemFailure(path);
    }
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return Fail(Outcome::NotRegular, path, "not a regular file");
    }
    *out = h;
    return Checked{};
}

inline Checked SizeWithin(HANDLE h, const std::string &path, uint64_t bound, uint64_t *size) {
    LARGE_INTEGER n{};
    if (!::GetFileSizeEx(h, &n)) return Fail(Outcome::Refused, path, "its size cannot be read");
    *size = static_cast<uint64_t>(n.QuadPart);
    return *size > bound ? TooLargeFile(path, bound) : Checked{};
}
} // namespace detail

// Checks that path names a regular file of at most `bound` bytes, without reading it.
inline Checked CheckRegular(const std::string &path, uint64_t bound = kMaxFileBytes) {
    HANDLE h = INVALID_HANDLE_VALUE;
    Checked c = detail::OpenExisting(path, GENERIC_READ, &h);
    if (!c.ok()) return c;
    uint64_t size = 0;
    c = detail::SizeWithin(h, path, bound, &size);
    ::CloseHandle(h);
    return c;
}

// The whole content of the regular file at path, of at most `bound` bytes.
inline Checked ReadFile(const std::string &path, std::string *text, uint64_t bound = kMaxFileBytes) {
    HANDLE h = INVALID_HANDLE_VALUE;
    Checked c = detail::OpenExisting(path, GENERIC_READ, &h);
    if (!c.ok()) return c;
    uint64_t size = 0;
    c = detail::SizeWithin(h, path, bound, &size);
    std::string content;
    if (c.ok()) {
        // One byte more than the size tells a file that grew meanwhile.
        content.resize(static_cast<size_t>(size) + 1);
        size_t done = 0;
        DWORD got = 0;
        while (done < content.size() &&
               ::ReadFile(h, &content[done], static_cast<DWORD>(content.size() - done), &got, nullptr) && got > 0)
            done += got;
        content.resize(done);
        if (done > bound) c = detail::TooLargeFile(path, bound);
    }
    ::CloseHandle(h);
    if (c.ok()) *text = std::move(content);
    return c;
}

// Whether a save could write path: an existing file must be a regular file open for writing,
// a missing one needs its folder. Nothing is created or changed.
inline Checked CheckWritable(const std::string &path) {
    HANDLE h = INVALID_HANDLE_VALUE;
    Checked c = detail::OpenExisting(path, GENERIC_WRITE, &h);
    if (c.ok()) {
        ::CloseHandle(h);
        return c;
    }
    if (c.outcome != Outcome::Missing) return c;
    const DWORD folder = ::GetFileAttributesA(detail::FolderPart(path).c_str());
    if (folder == INVALID_FILE_ATTRIBUTES || (folder & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return detail::Fail(Outcome::Refused, path, "its folder does not exist");
    return Checked{};
}

#else

namespace detail {
inline Checked Errno(const std::string &path, int code) {
    if (code == ENOENT) return Fail(Outcome::Missing, path, "no such file");
    return Fail(Outcome::Refused, path, std::strerror(code));
}

// A symbolic link in a sticky world-writable folder counts only when the user or the folder's
// owner made it: another user could otherwise point the user's own writes anywhere.
inline bool LinkTrusted(const std::string &link, const struct stat &linkStatus) {
    struct stat folder {};
    if (::stat(FolderPart(link).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == folder.st_uid;
}
} // namespace detail

namespace detail {
// Pushes the parts of a path so that the first one is at the back.
inline void PushParts(const std::string &path, std::vector<std::string> *parts) {
    for (size_t end = path.size(); end != std::string::npos && end > 0;) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t from = slash == std::string::npos ? 0 : slash + 1;
        parts->push_back(path.substr(from, end - from));
        end = slash;
    }
}
} // namespace detail

// Walks path as the kernel resolves it, and refuses it when a symbolic link on the way (a
// folder's or the file's own) lies in a sticky world-writable folder and neither the user nor
// that folder's owner made it. Missing parts pass (a save then makes a file, never follows a
// link).
inline Checked CheckLinks(const std::string &path) {
    std::string at; // resolved so far, free of links; empty for the root
    if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return Checked{};
        at = std::strcmp(cwd, "/") == 0 ? std::string() : std::string(cwd);
    }
    std::vector<std::string> rest;
    detail::PushParts(path, &rest);
    for (int hops = 0; !rest.empty();) {
        const std::string part = rest.back();
        rest.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            at.resize(at.rfind('/') == std::string::npos ? 0 : at.rfind('/'));
            continue;
        }
        std::string next = std::string(at).append("/").append(part);
        struct stat st {};
        char target[4096];
        const ssize_t n = ::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
                              ? ::readlink(next.c_str(), target, sizeof target - 1)
                              : -1;
        if (n <= 0) {
            at = std::move(next);
            continue;
        }
        if (!detail::LinkTrusted(next, st))
            return detail::Fail(Outcome::Refused, path,
                                "follows a symbolic link in a shared folder made by user " + std::to_string(st.st_uid) +
                                    " (" + next + "), not followed");
        if (++hops > 40) return detail::Fail(Outcome::Refused, path, "too many levels of symbolic links");
        if (target[0] == '/') at.clear();
        detail::PushParts(std::string(target, static_cast<size_t>(n)), &rest);
    }
    return Checked{};
}

// Opens path for reading without blocking on a FIFO and checks that it is a regular file of at
// most `bound` bytes; *fd is then open in blocking mode. `st` receives its status.
namespace detail {
// What a file's status says against reading it: not a regular file, or over the bound.
inline Checked JudgeStatus(const std::string &path, const struct stat &st, uint64_t bound) {
    if (!S_ISREG(st.st_mode))
        return detail::Fail(Outcome::NotRegular, path,
                            S_ISDIR(st.st_mode) ? "a folder, not a regular file" : "not a regular file");
    if (static_cast<uint64_t>(st.st_size) > bound) return detail::TooLargeFile(path, bound);
    return Checked{};
}
} // namespace detail

inline Checked OpenRegular(const std::string &path, int *fd, struct stat *st, uint64_t bound = kMaxFileBytes) {
    Checked links = CheckLinks(path);
    if (!links.ok()) return links;
    // A FIFO or a device is refused before any open: opening one, even without blocking, is
    // seen by its writer. The status after the open still decides, for a file swapped between.
    if (::stat(path.c_str(), st) == 0) {
        Checked c = detail::JudgeStatus(path, *st, bound);
        if (!c.ok()) return c;
    }
    const int opened = RetryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (opened < 0) return detail::Errno(path, errno);
    Checked c;
    if (::fstat(opened, st) != 0 || ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0)
        c = detail::Errno(path, errno);
    else
        c = detail::JudgeStatus(path, *st, bound);
    if (!c.ok()) {
        ::close(opened);
        return c;
    }
    *fd = opened;
    return c;
}

// Reads the file open on fd from its start: at most `bound` bytes, more is TooLarge.
inline Checked ReadOpen(int fd, const std::string &path, std::string *text, uint64_t bound = kMaxFileBytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return detail::Errno(path, errno);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > bound) return detail::TooLargeFile(path, bound);
    // One byte more than the size tells a file that grew meanwhile.
    std::string content(static_cast<size_t>(size) + 1, '\0');
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n =
            RetryOnEintr([&] { return ::pread(fd, &content[done], content.size() - done, static_cast<off_t>(done)); });
        if (n < 0) return detail::Errno(path, errno);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    if (done > bound) return detail::TooLargeFile(path, bound);
    content.resize(done);
    *text = std::move(content);
    return Checked{};
}

// Checks that path names a regular file of at most `bound` bytes, without reading it.
inline Checked CheckRegular(const std::string &path, uint64_t bound = kMaxFileBytes) {
    int fd = -1;
    struct stat st {};
    Checked c = OpenRegular(path, &fd, &st, bound);
    if (c.ok()) ::close(fd);
    return c;
}

// The whole content of the regular file at path, of at most `bound` bytes.
inline Checked ReadFile(const std::string &path, std::string *text, uint64_t bound = kMaxFileBytes) {
    int fd = -1;
    struct stat st {};
    Checked c = OpenRegular(path, &fd, &st, bound);
    if (!c.ok()) return c;
    c = ReadOpen(fd, path, text, bound);
    ::close(fd);
    return c;
}

// Whether a save could write path: an existing file must be a regular file the user may write,
// a missing one a folder the user may write in. Nothing is created or changed.
inline Checked CheckWritable(const std::string &path) {
    Checked links = CheckLinks(path);
    if (!links.ok()) return links;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return detail::Fail(Outcome::NotRegular, path, "not a regular file");
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return detail::Errno(path, errno);
        return Checked{};
    }
    if (errno != ENOENT) return detail::Errno(path, errno);
    const std::string folder = detail::FolderPart(path);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return detail::Fail(Outcome::Refused, path, "cannot write in " + folder + ": " + std::strerror(errno));
    return Checked{};
}

#endif

// The check before a library is loaded from a file: a regular file (a FIFO would hang the
// system's loader); its size is not bounded, since the loader maps rather than reads it.
inline Checked CheckLibraryFile(const std::string &path) { return CheckRegular(path, UINT64_MAX); }

} // namespace mivex::file
