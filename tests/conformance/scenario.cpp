// Runs scenario files: sequences of profile reads and writes, value writes and settings saves
// and loads of a service on a simulated board, printing every result and the resulting files.
// The same scenarios run through both builds must print the same (modulo line ends).
//
// A scenario line is fields separated by '|' (escapes \t \n \r \\ \| \xNN):
//   ini|TEXT                     start over with a settings file holding TEXT
//   open                         a new Profile object on the file
//   get|SECTION|KEY|SIZE|DEFAULT
//   set|SECTION|KEY|VALUE
//   int|SECTION|KEY|VALUE|RADIX  and  double|SECTION|KEY|PRECISION|VALUE
//   flush
//   dump                         the file's lines
//   service                      a generic service on a fresh board; load|SECTION, save|SECTION
//   board|KIND                   the same with this model's service and input kind
//   regs                         its ADC and main block registers 0-31
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "adc/adc_srv.h"
#include "adc/ini_values.h"
#include "board/mivex_srv.h"
#include "platform/profile.h"
#include "service/text.h"
#include "sim_module.h"
#include "stand.h"
#include "temp_folder.h"

namespace {

using mivex::platform::Profile;

// Replays scenario files line by line and prints each result after the line that caused it, giving
// a transcript that can be compared between builds. Fields splits a line and decodes its escapes
// here, and Run picks the operation from the first field. Run keeps at most one Profile and one
// Rig, both working on the same settings file, and releases the Profile before a Rig is made.
// Shown makes control and non-ASCII bytes visible, so that the transcript stays plain text.
std::string Unescape(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 't')
            out += '\t';
        else if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 'x' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// Splits first and decodes afterwards. In set|A|K|a\|b the escaped bar stays inside the fourth
// field, which then becomes a|b; decoding first would turn it into a separator.
std::vector<std::string> Fields(const std::string &line) {
    // Starts with one empty field, so back() is valid from the first character and an empty line
    // gives one empty field.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            fields.back() += line[i];
            fields.back() += line[++i];
        } else if (line[i] == '|') {
            fields.emplace_back();
        } else {
            fields.back() += line[i];
        }
    }
    for (std::string &f : fields) f = Unescape(f);
    return fields;
}

std::string Shown(const std::string &s) {
    std::string out;
    // Taken as unsigned so that bytes from 0x80 up are not negative: 0xE9 prints as \xE9, where a
    // signed char would be below 0x20 and print as \xFFFFFFE9, cut to the buffer.
    for (unsigned char c : s) {
        char hex[8];
        if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

using mivex::test::SimModule;

// A generic ADC service on its own simulated board, bound and captured.
struct Rig {
    // Owned by the Rig although it is a raw pointer; the destructor hands it to sim_destroy.
    SimBoard *board;
    std::unique_ptr<SimModule> module;
    std::unique_ptr<mivex::CAdcSrv> srv;
    std::string path;

    Rig(std::string file, bool boardService, uint32_t kind) : path(std::move(file)) {
        const int32_t serial = mivex::test::FreshSerial();
        board = mivex::test::NewBoard(static_cast<uint32_t>(serial));
        module = std::make_unique<SimModule>(board, serial);
        if (boardService)
            srv = std::make_unique<mivex::CAdcMivexSrv>(module.get());
        else
            srv = std::make_unique<mivex::CAdcSrv>(module.get());
        // The changes below must be made before OpenShared, which receives the finished block.
        mivex::SrvParamBlock p = mivex::test::StandParams(kind);
        // The scenarios' own references, clocks and ranges, which their transcripts show.
        p.RefPvs = 0;
        p.InpRange = 500;
        p.AdcRefGen0 = 200000000;
        p.AdcRefGen1 = 250000000;
        p.ExtClk = 120000000;
        p.InpRanges[3] = 0.25;
        srv->SetName("ADCCONF");
        srv->SetNumber(1);
        srv->OpenShared(&p, sizeof p);
        uint32_t result[2] = {0, 0};
        Dispatch(SRVCMD_CAPTURE, result);
    }
    // Takes things down in the reverse order of their making, as the service was given the module
    // and the module the board. The explicit resets are needed because members are destroyed after
    // this body, which would be after sim_destroy.
    ~Rig() {
        srv.reset();
        module.reset();
        sim_destroy(board);
    }
    MIVEX_STATUS Dispatch(uint32_t code, void *arg) {
        uint32_t reply[2] = {0, 0};
        return srv->Dispatch(module.get(), code, 0, arg, reply);
    }
    MIVEX_STATUS Settings(uint32_t code, const std::string &section) {
        SettingsFileArgs args{};
        mivex::CopyText(args.path, path.c_str());
        mivex::CopyText(args.section, section.c_str());
        return Dispatch(code, &args);
    }
};

// Returns 0 when all lines ran and 1 for an unreadable scenario or the first bad line. The
// settings file is not removed at the end, so a scenario that needs a known start must begin with
// ini.
int Run(const std::string &scenario, const std::string &folder) {
    std::ifstream in(scenario);
    if (!in) {
        std::printf("cannot read %s\n", scenario.c_str());
        return 1;
    }
    // Prints the file name without its folder, so transcripts made in different places still
    // match.
    std::printf("== %s\n", std::filesystem::path(scenario).filename().string().c_str());
    const std::string path = (std::filesystem::path(folder) / "scenario.ini").string();
    std::unique_ptr<Profile> ini;
    std::unique_ptr<Rig> rig;
    std::string line;
    while (std::getline(in, line)) {
        // A scenario saved with Windows line ends keeps its '\r' where getline does not translate
        // it, and it would become part of the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f = Fields(line);
        // Pads short lines with empty fields, so the fixed indexes below exist. It must come
        // before op is bound, as growing the vector could move the strings.
        f.resize(6);
        const std::string &op = f[0];
        std::printf("%s: ", Shown(line).c_str());
        if (op == "ini") {
            ini.reset();
            std::filesystem::remove(path);
            // Binary mode keeps the line ends exactly as the scenario spells them. The stream is a
            // temporary, so the file is closed before the Profile opens it.
            std::ofstream(path, std::ios::binary) << f[1];
            ini = std::make_unique<Profile>(path.c_str(), Profile::Access::Save);
            std::printf("ok\n");
        } else if (op == "open") {
            // Without this reset the new Profile would be constructed while the old one still
            // existed, since the assignment destroys the old object last.
            ini.reset();
            ini = std::make_unique<Profile>(path.c_str(), Profile::Access::Save);
            std::printf("ok\n");
        } else if (op == "get" && ini) {
            const uint32_t size = static_cast<uint32_t>(std::stoul(f[3]));
            // One byte longer than the size passed on, so the buffer is never empty. The '#'
            // filling shows in the transcript where GetString leaves a byte before the terminator
            // unwritten.
            std::vector<char> buf(size + 1, '#');
            const uint32_t n = ini->GetString(f[1].c_str(), f[2].c_str(), f[4].c_str(), buf.data(), size);
            // With size 0 there is no room for a terminator, so the buffer must not be read as a
            // string.
            std::printf("%u \"%s\"\n", n, size == 0 ? "" : Shown(buf.data()).c_str());
        } else if (op == "set" && ini) {
            std::printf("%d\n", ini->WriteString(f[1].c_str(), f[2].c_str(), f[3].c_str()) ? 1 : 0);
        } else if (op == "int" && ini) {
            mivex::WriteIniInt(*ini, f[1].c_str(), f[2].c_str(), static_cast<uint32_t>(std::stoul(f[3], nullptr, 0)),
                               static_cast<uint32_t>(std::stoul(f[4])));
            std::printf("ok\n");
        } else if (op == "double" && ini) {
            mivex::WriteIniDouble(*ini, f[1].c_str(), f[2].c_str(), static_cast<uint32_t>(std::stoul(f[3])),
                                  std::stod(f[4]));
            std::printf("ok\n");
        } else if (op == "flush" && ini) {
            std::printf("%d\n", ini->Flush() ? 1 : 0);
        } else if (op == "dump") {
            // Read from disk and not through the Profile, so it works with none open.
            const std::string text = mivex::test::ReadFile(path);
            std::printf("\n");
            size_t start = 0;
            while (start < text.size()) {
                size_t end = text.find_first_of("\r\n", start);
                if (end == std::string::npos) end = text.size();
                std::printf("| %s\n", Shown(text.substr(start, end - start)).c_str());
                start = end;
                // Takes "\r\n", a lone '\n' or a lone '\r' as one line end, so both builds list
                // the same lines: "a\r\n\r\nb" gives a, an empty line and b.
                if (start < text.size() && text[start] == '\r') ++start;
                if (start < text.size() && text[start] == '\n') ++start;
            }
        } else if (op == "service" || op == "board") {
            ini.reset();
            // The old board is gone before the new one is made. As ini was released too, a get or
            // set after this needs a new open.
            rig.reset();
            rig =
                std::make_unique<Rig>(path, op == "board", f[1].empty() ? 0 : static_cast<uint32_t>(std::stoul(f[1])));
            std::printf("ok\n");
        } else if ((op == "load" || op == "save") && rig) {
            // A failing status is printed as a result and does not end the run, so scenarios can
            // cover refused loads and saves.
            std::printf("0x%08X\n", rig->Settings(op == "load" ? ADC_READ_SETTINGS : ADC_WRITE_SETTINGS, f[1]));
        } else if (op == "regs" && rig) {
            for (uint32_t block : {0u, 1u}) {
                std::printf("\n  block %u:", block);
                for (uint32_t reg = 0; reg < 32; ++reg) std::printf(" %X", sim_get(rig->board, block, reg));
            }
            std::printf("\n");
        } else {
            // Also reached by a known operation whose object does not exist, such as get before
            // ini or open, and save without a service.
            std::printf("bad line\n");
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string folder = mivex::test::MakeTempFolder("scenario");
    int status = 0;
    // Stops at the first scenario that fails, but the temporary folder is still removed and the
    // failure becomes the exit code.
    for (int i = 1; i < argc && status == 0; ++i) status = Run(argv[i], folder);
    mivex::test::RemoveFolder(folder);
    std::fflush(stdout);
    return status;
}
