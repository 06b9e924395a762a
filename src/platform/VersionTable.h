#pragma once
// The version information of this build, by the keys of a version resource.
#include <QString>

#include <utility>
#include <vector>

namespace Platform {

using VersionTable = std::vector<std::pair<QString, QString>>;

// The table CMake wrote for this build.
const VersionTable& BuildVersionTable();

} // namespace Platform
