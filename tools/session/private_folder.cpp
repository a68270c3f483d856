#include <algorithm>
#include <cstdio>

#include "host.h"
#include "mivex/loader.hpp"

namespace mivexctl {

PrivateFolder::~PrivateFolder() {
    if (path_.empty()) return;
    for (const std::string &f : files_) std::remove(f.c_str());
    RemoveEmptyFolder(path_);
}

std::string PrivateFolder::File(const std::string &name) {
    if (path_.empty() && !MakePrivateFolder(&path_)) return std::string();
    std::string file = path_ + mivex::client::kPathSeparator + name;
    if (std::find(files_.begin(), files_.end(), file) == files_.end()) files_.push_back(file);
    return file;
}

} // namespace mivexctl
