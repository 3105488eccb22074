#pragma once

// Whether pasting a text into the target app needs the user's confirmation first: a
// terminal runs each line of a multi-line paste as soon as it arrives, and a paste can
// carry characters that do not show.

#include <optional>

#include <QtCore/QSet>
#include <QtCore/QString>

namespace quillmoor {

struct PasteRisk {
    qsizetype lineCount = 1;  // lines the terminal would receive
    bool hasHiddenCharacters = false;  // one of the invisible or direction characters
    QString appName;

    // The risk of pasting the text into the app; none when the paste may go ahead at
    // once: the app is not a terminal, or the text is one line without hidden
    // characters (one trailing line end does not count as a line).
    static std::optional<PasteRisk> assess(const QString& text, const std::optional<QString>& bundleID,
                                           const QString& appName);

    // The apps that count as terminals, matched exactly, letter case included: Mac
    // bundle identifiers and the desktop-file ids and window classes of Linux terminals.
    static const QSet<QString>& terminalBundleIDs();

    bool operator==(const PasteRisk&) const = default;
};

}  // namespace quillmoor
