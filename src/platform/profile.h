// Private-profile (ini) files with the behaviour of the Windows kernel's profile functions.
#pragma once

#include <cstdint>
#include <memory>

namespace mivex::platform {

// One settings file, held for one read or write pass over it. Section and key names match
// without regard to case; values are the text after the first '=', blanks around it trimmed
// and one pair of enclosing quotes removed.
class Profile {
public:
    explicit Profile(const char *path);
    ~Profile();
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;

    // Copies the value of section/key, or `def` when the file, section or key is absent, into
    // buf (at most size-1 characters and a NUL). Returns the number of characters copied.
    uint32_t GetString(const char *section, const char *key, const char *def, char *buf, uint32_t size);
    // Creates the file, section and key as needed and replaces the key's whole value.
    // False when the value cannot be stored (no names, or a file that cannot be replaced).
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

} // namespace mivex::platform
