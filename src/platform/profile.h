// Private-profile (ini) files with the behaviour of the Windows kernel's profile functions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mivex/checked_file.hpp"

namespace mivex::platform {

// Larger files are no settings files: a file of more bytes reads as absent, and a save whose
// result would have more fails and leaves the file as it was.
constexpr uint64_t kMaxProfileSize = file::kMaxFileBytes;

// One settings file, held for one read or save pass over it. Section and key names match
// without regard to case; values are the text after the first '=', blanks around it trimmed
// and one pair of enclosing quotes removed.
class Profile {
public:
    enum class Access {
        Read, // lookups only
        // Lookups and writes. One save of a file runs at a time, across processes, from the
        // reading of the file to the commit, so that concurrent saves of different sections
        // keep both. Only a regular file the caller may write in place is saved; the commit
        // replaces it atomically (a symbolic link keeps pointing to the replaced file; one in
        // a sticky world-writable folder is followed only when the user or the folder's owner
        // made it).
        Save,
    };

    Profile(const char *path, Access access);
    ~Profile();
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;

    // Copies the value of section/key, or `def` when the file, section or key is absent, into
    // buf (at most size-1 characters and a NUL). Returns the number of characters copied.
    uint32_t GetString(const char *section, const char *key, const char *def, char *buf, uint32_t size);
    // Creates the file, section and key as needed and replaces the key's whole value.
    // False when the value cannot be stored: no or multi-line names, or a read pass or a file
    // that cannot be saved (the save then fails at Flush).
    bool WriteString(const char *section, const char *key, const char *value);
    // Commits the writes to the file. False when they could not be committed; the file on
    // disk is then left as it was.
    bool Flush();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A name or value that would spill onto further lines of the file (and read back as other
// entries) is refused by both implementations.
inline bool IsOneLine(const char *text) {
    for (; *text != '\0'; ++text) {
        if (*text == '\n' || *text == '\r') return false;
    }
    return true;
}

// The temporary files of a save of `file` (a name without folder) lie beside it, numbered
// from 0. Saves of one file run one at a time, so a save finds under these names only what
// saves that died left behind, and reuses or removes it.
std::string TempName(const std::string &file, uint32_t number);

} // namespace mivex::platform
