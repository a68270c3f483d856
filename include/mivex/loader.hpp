// Loading libraries for the C++ client: the driver by its path, and a base-module library by
// the rules the driver applies to its page library (mivex/library_name.hpp). A bare name is
// looked up in the driver's own folder, then in the system's standard places, never in the
// current folder; an absolute path (of up to library::kMaxPath characters: it comes from a
// command line, not from the driver's name field) is loaded as it stands; a relative path with
// a folder part is refused, since it would resolve against the current folder. Only a regular
// file is loaded. Nothing throws.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
// The kernel's own STATUS_ names would clash with the driver's.
#ifndef WIN32_NO_STATUS
#define WIN32_NO_STATUS
#define MIVEX_LOADER_NO_STATUS
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#ifdef MIVEX_LOADER_NO_STATUS
#undef WIN32_NO_STATUS
#undef MIVEX_LOADER_NO_STATUS
#endif
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "mivex/base.h"
#include "mivex/checked_file.hpp"
#include "mivex/library_name.hpp"

namespace mivex::client {

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }
#else
inline constexpr char kPathSeparator = '/';
inline bool IsSeparator(char c) { return c == '/'; }
#endif
inline bool IsAbsolutePath(const std::string &p) { return library::IsAbsolutePath(p.c_str(), library::kMaxPath); }

// The file name of the driver library.
inline const char *DriverFileName() {
#if defined(_WIN32)
    return "wynmivex.dll";
#else
    return "libwynmivex.so";
#endif
}

// path made absolute against the current folder; an empty path stays empty.
inline std::string AbsolutePath(const std::string &path) {
    if (path.empty() || IsAbsolutePath(path)) return path;
#if defined(_WIN32)
    char full[MAX_PATH];
    const DWORD n = ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : path;
#else
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
#endif
}

// The folder part of a file path, with its trailing separator; empty for a bare name.
inline std::string FolderOf(const std::string &file) {
    for (size_t i = file.size(); i > 0; --i)
        if (IsSeparator(file[i - 1])) return file.substr(0, i);
    return std::string();
}

// The folder of the running program, with a trailing separator; empty when it cannot be told.
inline std::string ProgramFolder() {
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? FolderOf(std::string(path, n)) : std::string();
#else
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? FolderOf(std::string(path, static_cast<size_t>(n))) : std::string();
#endif
}

inline bool FileExists(const std::string &path) {
#if defined(_WIN32)
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

// A loaded library, unloaded when this goes out of scope.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;
    DynamicLibrary(DynamicLibrary &&o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    DynamicLibrary &operator=(DynamicLibrary &&o) noexcept {
        if (this != &o) {
            Close();
            handle_ = std::exchange(o.handle_, nullptr);
        }
        return *this;
    }
    ~DynamicLibrary() { Close(); }

    // Loads the file at path as it stands; error names the file and the system's reason.
    bool LoadFile(const std::string &path, std::string *error) {
        Close();
        // The system's loader would block on a FIFO.
        const file::Checked checked = file::CheckLibraryFile(path);
        if (!checked.ok()) {
            if (error != nullptr) *error = "cannot load " + checked.error;
            return false;
        }
#if defined(_WIN32)
        const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        // Its own dependencies come from its folder and the system, not the current folder.
        const DWORD flags =
            IsAbsolutePath(path) ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS : 0;
        handle_ = reinterpret_cast<void *>(::LoadLibraryExA(path.c_str(), nullptr, flags));
        ::SetErrorMode(oldMode);
#else
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
        if (handle_ == nullptr && error != nullptr) *error = "cannot load " + path + LoadError();
        return handle_ != nullptr;
    }

    // Loads a library named in a configuration by the rules at the top of this file; `folder`
    // (with its trailing separator) is where a bare name is looked up first.
    bool LoadNamed(const std::string &name, const std::string &folder, std::string *error) {
        Close();
        if (IsAbsolutePath(name)) return LoadFile(name, error);
        if (!library::IsBareName(name.c_str())) {
            if (error != nullptr) *error = "'" + name + "' is refused: give a bare library name or an absolute path";
            return false;
        }
        for (const std::string &file : library::FileNames(name)) {
            if (!folder.empty() && FileExists(folder + file)) return LoadFile(folder + file, error);
        }
        for (const std::string &file : library::FileNames(name)) {
            if (LoadFromSystem(file)) return true;
        }
        if (error != nullptr)
            *error = "cannot find the library '" + name + "' in " + (folder.empty() ? "" : folder + " or in ") +
                     "the system's library folders";
        return false;
    }

    bool loaded() const { return handle_ != nullptr; }

    void *Symbol(const char *name) const {
        if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
        return reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
        return ::dlsym(handle_, name);
#endif
    }

    // The absolute path of the loaded file, found from the address of one of its symbols.
    std::string FileOf(const void *symbol) const {
        if (handle_ == nullptr) return std::string();
#if defined(_WIN32)
        (void)symbol;
        char path[MAX_PATH];
        const DWORD n = ::GetModuleFileNameA(static_cast<HMODULE>(handle_), path, sizeof path);
        return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
#else
        Dl_info info{};
        if (symbol == nullptr || ::dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return std::string();
        return AbsolutePath(info.dli_fname);
#endif
    }

    void Close() {
        if (handle_ == nullptr) return;
#if defined(_WIN32)
        ::FreeLibrary(static_cast<HMODULE>(handle_));
#else
        ::dlclose(handle_);
#endif
        handle_ = nullptr;
    }

private:
#if defined(_WIN32)
    bool LoadFromSystem(const std::string &file) {
        const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        handle_ = reinterpret_cast<void *>(::LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
        ::SetErrorMode(oldMode);
        return handle_ != nullptr;
    }
#else
    bool LoadFromSystem(const std::string &file) {
        if (!library::SystemSearchAllowed(file)) return false;
        handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        return handle_ != nullptr;
    }
#endif

    static std::string LoadError() {
#if defined(_WIN32)
        return " (error " + std::to_string(::GetLastError()) + ")";
#else
        const char *e = ::dlerror();
        return e != nullptr ? std::string(" (") + e + ")" : std::string();
#endif
    }

    void *handle_ = nullptr;
};

// "LIB[:OPTIONS]" of a --base option: the library, and the provider's options after the first
// colon (a Windows drive colon, as in "C:\boards\carrier.dll", belongs to the library).
struct BaseSpec {
    std::string library;
    std::string options;
};

inline BaseSpec ParseBaseSpec(const std::string &text) {
    size_t from = 0;
    if (text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) != 0 && text[1] == ':' &&
        (text[2] == '\\' || text[2] == '/'))
        from = 2;
    const size_t colon = text.find(':', from);
    if (colon == std::string::npos) return BaseSpec{text, std::string()};
    return BaseSpec{text.substr(0, colon), text.substr(colon + 1)};
}

// The library of the simulated board, the default base module.
inline constexpr const char *kSimulatorLibrary = "mivexsim";

// One base module opened through a base-module library (include/mivex/base.h); closed, then
// its library unloaded, when this goes out of scope. The submodule attached to it must be
// deleted first.
class BaseModule {
public:
    BaseModule() = default;
    BaseModule(const BaseModule &) = delete;
    BaseModule &operator=(const BaseModule &) = delete;
    BaseModule(BaseModule &&o) noexcept { *this = std::move(o); }
    BaseModule &operator=(BaseModule &&o) noexcept {
        if (this != &o) {
            Close();
            library_ = std::move(o.library_);
            close_ = std::exchange(o.close_, nullptr);
            module_ = std::exchange(o.module_, MIVEX_BASE_MODULE{});
        }
        return *this;
    }
    ~BaseModule() { Close(); }

    // Loads `library` (a bare name is looked up in `driverFolder` first) and opens a base
    // module with `options`. Returns STATUS_OK, or: STATUS_FAILED when the library cannot be
    // loaded or is refused, STATUS_UNSUPPORTED when it lacks the entry points, or the status of
    // its open; error then says why in one line.
    MIVEX_STATUS Open(const std::string &library, const std::string &options, const std::string &driverFolder,
                      std::string *error) {
        Close();
        std::string why;
        if (!library_.LoadNamed(library, driverFolder, &why)) return Refuse(STATUS_FAILED, why, error);
        const auto open = reinterpret_cast<MIVEX_BASE_OPEN_FN>(library_.Symbol(MIVEX_BASE_OPEN_SYMBOL));
        const auto close = reinterpret_cast<MIVEX_BASE_CLOSE_FN>(library_.Symbol(MIVEX_BASE_CLOSE_SYMBOL));
        if (open == nullptr || close == nullptr) {
            library_.Close();
            return Refuse(STATUS_UNSUPPORTED,
                          library + " is not a base-module library: it does not export " +
                              (open == nullptr ? MIVEX_BASE_OPEN_SYMBOL : MIVEX_BASE_CLOSE_SYMBOL),
                          error);
        }
        MIVEX_BASE_MODULE m{};
        m.size = sizeof m;
        const MIVEX_STATUS s = open(options.c_str(), &m);
        if (s != STATUS_OK || m.entry == nullptr) {
            library_.Close();
            m.message[sizeof m.message - 1] = '\0';
            const std::string message = m.message[0] != '\0' ? std::string(m.message) : "no reason given";
            return Refuse(s != STATUS_OK ? s : STATUS_FAILED, library + " could not open a base module: " + message,
                          error);
        }
        m.name[sizeof m.name - 1] = '\0';
        module_ = m;
        close_ = close;
        return STATUS_OK;
    }

    bool opened() const { return close_ != nullptr; }
    void *object() const { return module_.object; }
    MIVEX_BASE_ENTRY entry() const { return module_.entry; }
    std::string name() const { return module_.name; }
    // The serial number the base module reports through its object.
    uint32_t serial() const {
        uint32_t value = 0;
        if (module_.object != nullptr)
            std::memcpy(&value, static_cast<const char *>(module_.object) + MIVEX_BASE_SERIAL_OFFSET, sizeof value);
        return value;
    }

    void Close() {
        if (close_ != nullptr) close_(module_.object);
        close_ = nullptr;
        module_ = MIVEX_BASE_MODULE{};
        library_.Close();
    }

private:
    static MIVEX_STATUS Refuse(MIVEX_STATUS status, const std::string &why, std::string *error) {
        if (error != nullptr) *error = why;
        return status;
    }

    DynamicLibrary library_;
    MIVEX_BASE_CLOSE_FN close_ = nullptr;
    MIVEX_BASE_MODULE module_{};
};

} // namespace mivex::client
