#pragma once

// The application's version as its bundle states it: the short version, set at configure time
// (QUORVANE_SHORT_VERSION, by default the project's version), and the build number
// (QUORVANE_BUILD_NUMBER). Either may be missing: an empty setting counts as missing, and
// tests build values of their own.

#include <QString>

#include <optional>

namespace quorvane {

struct BundleInfo {
    std::optional<QString> shortVersion;
    std::optional<QString> build;

    // The running application's.
    static BundleInfo main();
};

} // namespace quorvane
