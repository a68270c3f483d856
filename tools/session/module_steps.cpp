// The steps about the submodule as a whole: info, pages, raw, version and help.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "description_files.h"
#include "host.h"
#include "session.h"
#include "steps.h"

namespace mivexctl {
namespace {

constexpr uint32_t kRawWords = 256;  // room for the largest command record
constexpr size_t kRawShownWords = 4; // at least, as many as were given
constexpr const char *kPagesOutVariable = "MIVEX_PAGES_OUT";
constexpr const char *kPagesSheet = "pages.txt";

} // namespace

void Session::Info(const Step &, StepResult *out) {
    InfoResult &r = out->body.emplace<InfoResult>();
    r.setup = setup_;
    r.setup.trace.reset(); // shown once, before the first step
    r.created = library_.loaded() && module_.created();
    if (!r.created) {
        out->exit = kExitSetup;
        return;
    }
    r.identity = module_.Info();
    r.baseName = baseName_;
    r.baseSerial = BaseSerial();
    r.baseSpec = options_.base;
    r.simulated = setup_.baseLibrary == mivex::client::kSimulatorLibrary;
    r.sharedName = options_.shared;
    r.identityText = creation_.identity;
    if (service_) r.description = service_->Config();
    r.services = services_;
    if (!setup_.failure.empty()) out->exit = kExitSetup;
}

void Session::Pages(const Step &, StepResult *out) {
    PagesResult &r = out->body.emplace<PagesResult>();
    if (!Usable(out)) return;
    const char *given = std::getenv(kPagesOutVariable);
    const bool keep = given != nullptr && *given != '\0';
    // The page library writes its sheet where the variable says: by default a file of the
    // session's private folder, which no other user can plant.
    const std::string sheetPath = keep ? std::string(given) : folder_.File(kPagesSheet);
    if (!keep) {
        std::remove(sheetPath.c_str());
        SetEnvironment(kPagesOutVariable, sheetPath.c_str());
    }
    r.pages = service_->Pages();
    if (keep) {
        r.sheetPath = sheetPath;
    } else {
        ReadFile(sheetPath, &r.sheet);
        std::remove(sheetPath.c_str());
        SetEnvironment(kPagesOutVariable, "");
    }
    if (!r.pages->ok()) {
        const std::string folder = mivex::client::FolderOf(libraryPath_);
        out->error = "the property-page library '" + pagesLibrary_ + "' (" + PageLibraryFiles(pagesLibrary_) +
                     ") did not load from " + (folder.empty() ? std::string("the driver's folder") : folder) +
                     " or the system's library path, or has no INFO_InitPages";
        out->exit = kExitDriver;
    }
}

void Session::Version(const Step &, StepResult *out) {
    VersionResult &r = out->body.emplace<VersionResult>();
    r.library = libraryPath_;
    r.identity = module_.Info();
    r.failure = setup_.failure;
}

void Session::Help(const Step &, StepResult *out) { out->body.emplace<HelpResult>().usage = UsageText(); }

void Session::Raw(const Step &step, StepResult *out) {
    RawResult &r = out->body.emplace<RawResult>();
    r.code = step.code;
    if (!Usable(out)) return;
    std::vector<uint32_t> record(kRawWords, 0);
    std::copy(step.words.begin(), step.words.end(), record.begin());
    r.status = service_->Raw(step.code, record.data());
    record.resize(std::max<size_t>(step.words.size(), kRawShownWords));
    r.words = std::move(record);
    if (!r.status->ok()) out->exit = kExitDriver;
}

} // namespace mivexctl
