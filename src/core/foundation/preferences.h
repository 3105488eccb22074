#pragma once

// The app's user defaults: one QSettings file per defaults domain under
// $XDG_CONFIG_HOME/Quillmoor/, written owner-only. Structured values are stored as
// JSON data under one key. An in-memory store serves self-checks and tests.

#include <memory>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace quillmoor {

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

    void setValue(const QString& key, const QVariant& value);
    void setData(const QString& key, const QByteArray& data) { setValue(key, QVariant(data)); }
    void remove(const QString& key);

    // Every stored key.
    QStringList keys() const;

    // Values set in memory that shadow the stored ones without being written (the
    // way launch arguments override user defaults).
    void setOverride(const QString& key, const QVariant& value);

    // Writes pending changes; the file is made owner-only. False when writing failed.
    bool sync();

    // The backing file, empty for an in-memory store.
    QString fileName() const;

private:
    struct MemoryOnly {};
    explicit Preferences(MemoryOnly) {}

    // Before the first write over a damaged file, a copy of it is kept aside.
    void keepDamagedCopy();

    std::unique_ptr<QSettings> m_settings;  // null for memory-only
    std::optional<QByteArray> m_damaged;    // the damaged file's bytes, until the first write
    bool m_rewritten = false;               // written over a damaged file since the last sync
    QHash<QString, QVariant> m_memory;
    QHash<QString, QVariant> m_overrides;
};

}  // namespace quillmoor
