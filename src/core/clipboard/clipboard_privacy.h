#pragma once

// Which clipboard changes may be recorded at all: never a copy marked private or
// transient, and never one made while a keychain or password manager is in front.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::ClipboardPrivacy {

// Data formats whose presence marks a copy as private or transient; compared exactly.
const QSet<QString>& ignoredTypes();
// Application identifiers of keychain and password-manager apps; compared exactly.
const QSet<QString>& ignoredApps();

// The format under which KDE's clipboard convention marks a password manager's copy,
// and the data that marks it.
inline constexpr char passwordManagerHintType[] = "x-kde-passwordManagerHint";
inline constexpr char passwordManagerSecret[] = "secret";
// WM_CLASS names (instance or class) of password managers on Linux; compared without
// regard to ASCII case.
const QStringList& ignoredWindowClasses();

// What the clipboard monitor knows of one change besides its formats.
struct Source {
    std::optional<QString> frontmostBundleID;  // the front application's identifier
    QByteArray passwordManagerHint;            // the data under passwordManagerHintType; empty without it
    QStringList windowClasses;                 // WM_CLASS instance and class of the active window

    bool operator==(const Source&) const = default;
};

// False when any format is ignored, or the front application is ignored.
bool shouldRecord(const QStringList& types, const std::optional<QString>& frontmostBundleID);
// Also false when a password manager marked the copy secret, or its window is active.
bool shouldRecord(const QStringList& types, const Source& source);

}  // namespace quillmoor::ClipboardPrivacy
