// Saving and restoring one board section of a 200-line settings file, against the floors of
// the same file measured in the same run: read and parse it once; write it once durably
// (temporary file, fsync, rename).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/mivex_srv.h"
#include "settings_stand.h"
#include "sim_module.h"
#include "stand.h"

namespace {

using mivex::test::kStandSection;

// A folder of this run's own, removed when the run ends.
class RunFolder {
public:
    RunFolder() : path_(mivex::test::MakeTempFolder("bench_settings")) {}
    ~RunFolder() { mivex::test::RemoveFolder(path_); }
    // A copy's destructor would remove the folder while the other object still names it.
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

std::string Folder() {
    // Made on the first call and shared by all later ones; the static's destructor removes it at
    // program exit.
    static const RunFolder folder;
    return folder.Path();
}

// Registers in a plain array, always ready: what is left is the settings work itself (the
// simulated board logs every access with a system call).
class FreeModule : public mivex::CModule {
public:
    // Four registers start with non-zero values, the rest at zero through the initializer of
    // regs_.
    FreeModule() {
        regs_[0][0x100] = 0x5D;
        regs_[1][0x100] = 1;
        regs_[0][0x104] = 8192;
        regs_[0][0x105] = 32;
    }
    // The record's value field is the result of a read or status command and the input of a write.
    // Other commands succeed and leave the record as it was.
    MIVEX_STATUS RegAccess(uint32_t cmd, void *record) override {
        auto *r = static_cast<REG_ACCESS *>(record);
        // Checked before any indexing; the limits are the two dimensions of regs_ and must change
        // with them.
        if (r->block >= 16 || r->reg >= 0x400) return STATUS_BAD_ARG;
        if (cmd == REGCMD_READ)
            r->value = regs_[r->block][r->reg];
        else if (cmd == REGCMD_WRITE)
            regs_[r->block][r->reg] = r->value;
        else if (cmd == REGCMD_STATUS)
            r->value = 1;
        return STATUS_OK;
    }

private:
    uint32_t regs_[16][0x400]{};
};

// This run's service name, so that runs side by side share no service block.
std::string ServiceName() { return "BS" + std::to_string(getpid()); }

// Each benchmark calls this first, so any one of them can be run alone through a filter. The file
// is written through a rig on the default module, whichever module the benchmark itself uses.
std::string PreparedFile() {
    const std::string path = Folder() + "/prepare.ini";
    mivex::test::StandRig<> rig(ServiceName());
    return mivex::test::WriteStandFile(rig.srv, rig.module, path);
}

// A file that can't be opened gives an empty string, and a read error ends the text where it
// struck, just as the end of the file does.
std::string ReadWhole(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    char buf[16384];
    for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    if (fd >= 0) close(fd);
    return text;
}

void BM_Floor_ReadAndParse(benchmark::State &state) {
    PreparedFile();
    const std::string path = Folder() + "/prepare.ini";
    for (auto _ : state) {
        const std::string text = ReadWhole(path);
        // The views point into this pass's text and own nothing, so they must not outlive it; no
        // key or value is copied.
        std::vector<std::pair<std::string_view, std::string_view>> entries;
        std::string_view rest(text);
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            // On a last line without a newline, end is npos and substr takes all that is left.
            const std::string_view line = rest.substr(0, end);
            const size_t eq = line.find('=');
            // For "rate=60" eq is 4, giving "rate" and "60". Lines without an equals sign, such as
            // section headers, are passed over.
            if (eq != std::string_view::npos) entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
            // Steps over the newline too: with "rate=60" end is 7 and 8 characters go. Without a
            // newline everything goes, which ends the loop.
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        benchmark::DoNotOptimize(entries.data());
    }
}

void BM_Floor_DurableWrite(benchmark::State &state) {
    PreparedFile();
    const std::string source = Folder() + "/prepare.ini";
    const std::string text = ReadWhole(source);
    const std::string path = Folder() + "/floor.ini";
    // In the same folder as the target, since rename can't move a file across file systems.
    const std::string temp = Folder() + "/.floor.tmp";
    for (auto _ : state) {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) state.SkipWithError("write");
        // Comes before the rename, so the final name never refers to data that hasn't been flushed
        // yet.
        fsync(fd);
        close(fd);
        rename(temp.c_str(), path.c_str());
    }
}

template <class Module>
void BM_BoardWriteSettings(benchmark::State &state) {
    PreparedFile();
    const std::string path = Folder() + "/save.ini";
    // Saves go to a copy, which keeps prepare.ini as the reading benchmarks need it. Overwriting
    // is needed because the library may call this function several times in one run.
    std::filesystem::copy_file(Folder() + "/prepare.ini", path, std::filesystem::copy_options::overwrite_existing);
    mivex::test::StandRig<Module> rig(ServiceName());
    for (auto _ : state) {
        if (rig.srv.WriteSettings(&rig.module, path.c_str(), kStandSection) != STATUS_OK)
            state.SkipWithError("save failed");
    }
}

template <class Module>
void BM_BoardReadSettings(benchmark::State &state) {
    PreparedFile();
    const std::string path = Folder() + "/prepare.ini";
    mivex::test::StandRig<Module> rig(ServiceName());
    for (auto _ : state) rig.srv.ReadSettings(&rig.module, path.c_str(), kStandSection);
}

// Each floor is registered just ahead of the benchmarks it belongs to, so they stand together in
// the report. Within a pair, the gap between FreeModule and SimModule is the cost of the simulated
// board's register access.
BENCHMARK(BM_Floor_ReadAndParse);
BENCHMARK_TEMPLATE(BM_BoardReadSettings, FreeModule);
BENCHMARK_TEMPLATE(BM_BoardReadSettings, mivex::test::SimModule);
BENCHMARK(BM_Floor_DurableWrite);
BENCHMARK_TEMPLATE(BM_BoardWriteSettings, FreeModule);
BENCHMARK_TEMPLATE(BM_BoardWriteSettings, mivex::test::SimModule);

} // namespace

BENCHMARK_MAIN();
