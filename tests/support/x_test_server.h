#pragma once

// How the tests start their private X servers, in one place for the C++ launchers
// (support/run_under_xvfb.sh passes the same options).

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::testing {

// Xvfb's arguments: it writes its display number to descriptor 1 once it takes clients.
// Keys do not repeat (-r): xdotool is stopped with the test on a starved machine, and a key
// it holds down for a second would repeat, so one Escape would close twice.
inline QStringList xvfbArguments(const QString& screen = QStringLiteral("1280x800x24")) {
    return {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-r")};
}

}  // namespace quillmoor::testing
