// POSIX: the folder of a user's private objects (the driver's shared blocks and mutexes under
// /dev/shm, mivexd's socket under /tmp) in a shared folder where anyone may create names. A
// plain per-user name there ("/dev/shm/mivex-1000") can be taken first by another user, which
// stops the owner's processes; so the name carries one of a few secret names of the user's,
// kept owner-only in the home the password database gives. Every process of one user must
// find the same folder (two processes in two folders would drive one board without sharing its
// mutex), so the answer depends on the user id and the files alone, never on the environment
// (HOME, XDG_RUNTIME_DIR). The Windows kernel gives each user a namespace of its own.
#pragma once

#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "mivex/checked_file.hpp"
#include "mivex/retry.hpp"

namespace mivex::user {

// Secret names in the key file: each squatted one is passed over for the next.
inline constexpr size_t kNames = 8;
inline constexpr size_t kNameChars = 32;
inline constexpr const char *kKeyFile = ".mivex-names";

// The user's home from the password database; empty when it has none.
inline std::string Home() {
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return std::string();
    return found->pw_dir;
}

inline std::string KeyPath() {
    std::string home = Home();
    if (home.empty()) return home;
    if (home == "/") home.clear();
    return home.append("/").append(kKeyFile);
}

inline bool IsName(const std::string &line) {
    if (line.size() != kNameChars) return false;
    for (const char c : line) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The secret names of an owner-only key file of this user; none for any other file.
inline std::vector<std::string> ReadNames(const std::string &path) {
    int fd = -1;
    struct stat st {};
    std::string text;
    if (!file::OpenRegular(path, &fd, &st, 4096).ok()) return {};
    const bool read = file::ReadOpen(fd, path, &text, 4096).ok();
    ::close(fd);
    if (!read || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return {};
    std::vector<std::string> names;
    for (size_t at = 0; at < text.size() && names.size() < kNames;) {
        const size_t end = text.find('\n', at);
        names.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (!IsName(names.back())) return {};
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return names.size() == kNames ? names : std::vector<std::string>();
}

// Writes the key file once: whole under a temporary name, then linked to its own name, which
// fails when another process of the user was first (its names are then the ones read).
inline void MakeNames(const std::string &path) {
    unsigned char random[kNames * kNameChars / 2];
    for (size_t got = 0; got < sizeof random;) {
        const ssize_t n = RetryOnEintr([&] { return ::getrandom(random + got, sizeof random - got, 0); });
        if (n <= 0) return;
        got += static_cast<size_t>(n);
    }
    std::string text;
    for (size_t i = 0; i < sizeof random; ++i) {
        text += "0123456789abcdef"[random[i] >> 4];
        text += "0123456789abcdef"[random[i] & 15];
        if ((i + 1) % (kNameChars / 2) == 0) text += '\n';
    }
    const std::string temp = path + ".new-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (written) (void)::link(temp.c_str(), path.c_str());
    ::unlink(temp.c_str());
}

// Whether another user (or nobody's folder: a file, a link) holds the name.
inline bool TakenByOther(const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno != ENOENT;
    return !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid();
}

// The folder for this user's objects named `prefix` ("/dev/shm/mivex" gives
// "/dev/shm/mivex-<uid>-<secret name>"): the first secret name no other user holds (all held:
// the last, whose refusal then names its owner). Without a key file (`make` writes one when
// the home allows), the user's own owner-only runtime folder /run/user/<uid>, under `leaf`;
// without that, "<prefix>-<uid>".
inline std::string PrivateFolder(const std::string &prefix, const char *leaf, bool make) {
    const std::string uid = std::to_string(::geteuid());
    std::string plain = prefix + "-" + uid;
    const std::string key = KeyPath();
    std::vector<std::string> names = key.empty() ? std::vector<std::string>() : ReadNames(key);
    if (names.empty() && make && !key.empty()) {
        MakeNames(key);
        names = ReadNames(key);
    }
    for (const std::string &name : names) {
        std::string folder = std::string(plain).append("-").append(name);
        if (!TakenByOther(folder) || &name == &names.back()) return folder;
    }
    const std::string runtime = "/run/user/" + uid;
    struct stat st {};
    if (::lstat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0)
        return runtime + "/" + leaf;
    return plain;
}

// The file name of mivexd's socket in its folder.
inline constexpr const char *kSocketFile = "socket";

// Where mivexd keeps its socket and token when the command line names no folder: the session's
// runtime folder when XDG_RUNTIME_DIR gives one, else the user's private folder under /tmp.
// `make`: mivexd, which may write the key file; a client only reads it.
inline std::string ServiceFolder(bool make) {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') return std::string(runtime) + "/mivexd";
    return PrivateFolder("/tmp/mivexd", "mivexd", make);
}

// Who owns path, for a message: "user NAME (uid N)", or "nobody" when it is missing.
inline std::string OwnerOf(const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nobody";
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    const bool named = getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr;
    return "user " + (named ? std::string(found->pw_name) + " " : std::string()) + "(uid " + std::to_string(st.st_uid) +
           ")";
}

} // namespace mivex::user
