// One save pass over a section of 65,535 keys (a 1.2 MB file): 60 keys read and written, then
// committed. Keys built to share their length and first and last four bytes (what a cheap
// key hash would take) against the floor of a file of the same size whose keys differ there:
// the pass's time must not depend on what the keys look like.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/profile.h"
#include "temp_folder.h"

namespace {

constexpr int kKeys = 65535;
constexpr int kPassKeys = 60;

enum class Keys { Distinct, Alike };

std::string KeyName(Keys keys, int i) {
    char name[32];
    if (keys == Keys::Alike)
        std::snprintf(name, sizeof name, "Samp%05dRate", i);
    else
        std::snprintf(name, sizeof name, "%04xSampR%04x", i, i);
    return name;
}

std::string MakeFile(Keys keys) {
    const std::string folder = mivex::test::MakeTempFolder("bench_keys");
    std::string text = "[S]\n";
    for (int i = 0; i < kKeys; ++i) text += KeyName(keys, i) + "=1\n";
    const std::string path = folder + (keys == Keys::Alike ? "/alike.ini" : "/distinct.ini");
    mivex::test::WriteFile(path, text);
    return path;
}

template <Keys keys>
void BM_SavePass(benchmark::State &state) {
    const std::string path = MakeFile(keys);
    char value[16];
    for (auto _ : state) {
        mivex::platform::Profile ini(path.c_str(), mivex::platform::Profile::Access::Save);
        for (int i = 0; i < kPassKeys; ++i) {
            // Keys spread over the section, half of them absent (a full scan each).
            const std::string key = KeyName(keys, i % 2 == 0 ? i * (kKeys / kPassKeys) : kKeys + i);
            ini.GetString("S", key.c_str(), "0", value, sizeof value);
            ini.WriteString("S", key.c_str(), "2");
        }
        if (!ini.Flush()) state.SkipWithError("save failed");
    }
    mivex::test::RemoveFolder(std::filesystem::path(path).parent_path());
}

BENCHMARK_TEMPLATE(BM_SavePass, Keys::Distinct)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SavePass, Keys::Alike)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
