// Creating submodule objects through the init functions, as the exports do.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mivex/abi.h"
#include "side/side_entry.h"
#include "side/submodule.h"

namespace mivex::test {

using Params = std::vector<std::pair<std::string, std::string>>;

inline std::vector<SIDE_PARAM> MakeList(const Params &params) {
    std::vector<SIDE_PARAM> list(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        // strncpy adds no terminator when the text fills the space it is given. Clearing the entry
        // first and copying one byte less than the field leaves a zero at the end, so an overlong
        // key or value is cut.
        std::memset(&list[i], 0, sizeof list[i]);
        std::strncpy(list[i].key, params[i].first.c_str(), sizeof list[i].key - 1);
        std::strncpy(list[i].value, params[i].second.c_str(), sizeof list[i].value - 1);
    }
    return list;
}

struct ModuleDeleter {
    // Deletion goes through the entry function, so a module is freed by the same code that made
    // it.
    void operator()(CmMivex *m) const { SideEntry(static_cast<CModule *>(m), SIDECMD_DELETE, nullptr); }
};
using ModulePtr = std::unique_ptr<CmMivex, ModuleDeleter>;

// The void pointer always stands for a CModule pointer. Both helpers cast through that type, since
// a void pointer must be cast back to the type it came from.
inline CmMivex *ModuleOf(void *object) { return static_cast<CmMivex *>(static_cast<CModule *>(object)); }
inline void *ObjectOf(CmMivex *m) { return static_cast<CModule *>(m); }

// Result of an init function and the object it made (null on failure).
struct Made {
    MIVEX_STATUS status;
    ModulePtr module;
};

// No size is passed with the ID bytes, so they need a correct total length, as Finish writes it.
inline Made MakeFromList(const std::vector<uint8_t> *id, const Params &params) {
    const std::vector<SIDE_PARAM> list = MakeList(params);
    void *object = nullptr;
    const MIVEX_STATUS s =
        InitData(&object, id != nullptr ? id->data() : nullptr, list.data(), static_cast<int32_t>(list.size()));
    return {s, ModulePtr(object != nullptr ? ModuleOf(object) : nullptr)};
}

inline Made MakeAuto(const std::vector<uint8_t> *id, char *text = nullptr) {
    void *object = nullptr;
    const MIVEX_STATUS s = InitAuto(&object, id != nullptr ? id->data() : nullptr, text);
    return {s, ModulePtr(object != nullptr ? ModuleOf(object) : nullptr)};
}

} // namespace mivex::test
