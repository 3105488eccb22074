#pragma once

// Whether the approval hook installed in the home folder is the app's own copy, by
// SHA-256, so the app can warn about a changed hook and answer automatically only
// through an intact one.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace quillmoor {

struct HookIntegrity {
    enum class State : quint8 {
        notInstalled,  // no hook file is installed
        intact,        // the same SHA-256 as the app's own copy
        modified,      // different, or the app's own copy could not be read
    };

    static State check(const std::optional<QByteArray>& installed, const std::optional<QByteArray>& bundled);
    // 64 lower-case hexadecimal digits.
    static QString digest(const QByteArray& bytes);
};

}  // namespace quillmoor
