#pragma once

// The app's user defaults: one INI file (QSettings' format) per defaults domain under
// $XDG_CONFIG_HOME/Quillmoor/, written owner-only. Structured values are stored as
// JSON data under one key. An in-memory store serves self-checks and tests.
//
// Every Preferences of one file in the process shares one set of values. QSettings only
// reads the file and lays out its text; the file is written here, every write checked,
// so a full disk can never leave a shorter file in place of a good one. A file is set
// aside only when it cannot be parsed or is no regular file. A file the user cannot read
// (another user's, left by a run as root) stays where it is, and the settings last for
// the run. A write that fails (a full disk, a read-only file or folder) keeps the file as
// it was and the changes in memory, and every later change tries again. Either is
// reported once through problem() until it ends.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include "core/foundation/preference_keys.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

struct PreferencesFile;

class Preferences {
public:
    // The standard defaults domain of the app.
    static constexpr char kAppDomain[] = "app.quillmoor";

    // Backed by the domain's file (paths::preferencesFile(domain)).
    explicit Preferences(const QString& domain = QString::fromLatin1(kAppDomain));
    // Backed by memory only; nothing is ever written to disk.
    static Preferences inMemory();

    Preferences(Preferences&&) noexcept;
    Preferences& operator=(Preferences&&) noexcept;
    ~Preferences();

    bool contains(const QString& key) const;
    // Any stored value; an invalid QVariant when absent.
    QVariant value(const QString& key) const;
    // The value only when it is stored as data (bytes); none when absent or of another type.
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<double> number(const QString& key) const;

    // A change is written at the next sync(), or by the event loop soon after. Only a
    // declared key can be stored (see preference_keys.h).
    void setValue(PreferenceKey key, const QVariant& value);
    void setData(PreferenceKey key, const QByteArray& data) { setValue(key, QVariant(data)); }
    void remove(const QString& key);

    // Every stored key.
    QStringList keys() const;

    // Values set in memory that shadow the stored ones without being written (the
    // way launch arguments override user defaults).
    void setOverride(const QString& key, const QVariant& value);

    // Writes pending changes; the file is owner-only. False when writing failed: the
    // changes stay in memory and the next sync tries again.
    bool sync();
    // Writes the pending changes of every preferences file open in the process.
    static void syncAll();

    // While held, a change waits for sync() or the end of the hold instead of the event
    // loop's next turn, so a launch writes its many first changes once, after its first
    // frame. Holds nest; the last release queues the waiting writes.
    static void holdFlushes();
    static void releaseFlushes();

    // The backing file, empty for an in-memory store.
    QString fileName() const;

    // What keeps a domain's file and the settings in use apart.
    struct Problem {
        QString file;
        // The file could not be read: the settings in use are not the stored ones, and
        // nothing is written over the file. Otherwise changes could not be saved.
        bool unread = false;
        PrivateFiles::WriteCheck why;
        bool operator==(const Problem&) const = default;
    };
    // The current problem of the domain's file; none while it is read and saved.
    static std::optional<Problem> problem(const QString& domain = QString::fromLatin1(kAppDomain));
    // Called on the thread that met it each time a file's problem starts, changes or ends.
    static void setProblemObserver(std::function<void()> observer);
    // Tries again to write every open file whose changes could not be saved yet.
    static void retrySaves();

private:
    explicit Preferences(std::shared_ptr<PreferencesFile> file);

    std::shared_ptr<PreferencesFile> m_file;
    QHash<QString, QVariant> m_overrides;
};

}  // namespace quillmoor
