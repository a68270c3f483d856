// The rules for a library named in a configuration, shared by the driver's page-library loader
// and the client's base-module loader. A bare name is looked up in the driver's own folder,
// then in the system's standard places, never in the working folder; an absolute path names
// the one file the configuration chose; any other name (a relative path with a folder part, a
// drive-relative one) is refused.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace mivex::library {

// Longer names cannot come from the 64-byte name field of the parameter block.
inline constexpr size_t kMaxName = 63;
// A path given on a command line may be as long as the system's paths.
inline constexpr size_t kMaxPath = 4095;

inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The length of a name fit to be a library's: not null, not empty, at most `max` characters,
// free of control bytes; 0 for any other.
inline size_t NameLength(const char *name, size_t max) {
    if (name == nullptr) return 0;
    const size_t len = strnlen(name, max + 1);
    if (len > max) return 0;
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return 0;
    }
    return len;
}

// A name without any folder part: no separator, no drive, not "." or "..".
inline bool IsBareName(const char *name, size_t max = kMaxName) {
    const size_t len = NameLength(name, max);
    if (len == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (size_t i = 0; i < len; ++i) {
        if (IsSeparator(name[i]) || name[i] == ':') return false;
    }
    return true;
}

// "/..." on POSIX; "X:\..." or "\\server\share\..." on Windows ("X:name" and "\name" depend on
// the working folder of a drive).
inline bool IsAbsolutePath(const char *name, size_t max = kMaxName) {
    if (NameLength(name, max) == 0) return false;
#if defined(_WIN32)
    const bool drive = ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':' &&
                       IsSeparator(name[2]);
    return drive || (IsSeparator(name[0]) && IsSeparator(name[1]));
#else
    return name[0] == '/';
#endif
}

// The file names a bare name stands for: the platform's decoration, unless the name carries it.
inline std::vector<std::string> FileNames(const std::string &name) {
    const size_t n = name.size();
#if defined(_WIN32)
    if (n >= 4 && _stricmp(name.c_str() + n - 4, ".dll") == 0) return {name};
    return {name + ".dll"};
#else
    if (n >= 3 && name.compare(n - 3, 3, ".so") == 0) return {name};
    return {"lib" + name + ".so", name + ".so"};
#endif
}

#if !defined(_WIN32)
// The folders of the library search path, in order (an empty entry is ".").
inline std::vector<std::string> SearchPathFolders() {
    std::vector<std::string> folders;
    const char *path = std::getenv("LD_LIBRARY_PATH");
    if (path == nullptr) return folders;
    std::string entry;
    for (const char *p = path;; ++p) {
        if (*p == ':' || *p == ';' || *p == '\0') {
            folders.push_back(entry.empty() ? "." : entry);
            entry.clear();
            if (*p == '\0') break;
        } else {
            entry += *p;
        }
    }
    return folders;
}

// Whether a file name may go to the system's search: never one that the working folder or a
// relative entry of the search path holds (the search could load it from there), nor one that
// an entry holds as anything but a regular file (the system's loader would block on a FIFO).
inline bool SystemSearchAllowed(const std::string &file) {
    std::vector<std::string> folders = SearchPathFolders();
    folders.emplace_back(".");
    for (const std::string &folder : folders) {
        const std::string path = std::string(folder).append("/").append(file);
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && (folder[0] != '/' || !S_ISREG(st.st_mode))) return false;
    }
    return true;
}
#endif

} // namespace mivex::library
