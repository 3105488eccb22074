#include "core/foundation/preferences.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "core/foundation/paths.h"

namespace quillmoor {

Preferences::Preferences(const QString& domain) {
    const QString file = paths::preferencesFile(domain);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile::setPermissions(QFileInfo(file).absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner);
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

Preferences Preferences::inMemory() {
    return Preferences(MemoryOnly{});
}

Preferences::Preferences(Preferences&&) noexcept = default;
Preferences& Preferences::operator=(Preferences&&) noexcept = default;

Preferences::~Preferences() {
    sync();
}

bool Preferences::contains(const QString& key) const {
    return m_overrides.contains(key) || (m_settings ? m_settings->contains(key) : m_memory.contains(key));
}

QVariant Preferences::value(const QString& key) const {
    if (const auto it = m_overrides.constFind(key); it != m_overrides.constEnd())
        return *it;
    return m_settings ? m_settings->value(key) : m_memory.value(key);
}

std::optional<QByteArray> Preferences::data(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<QString> Preferences::string(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> Preferences::boolean(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // The file format keeps no types: a stored flag reads back as "true"/"false".
    if (v.typeId() == QMetaType::QString) {
        if (v.toString() == QLatin1StringView("true"))
            return true;
        if (v.toString() == QLatin1StringView("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<double> Preferences::number(const QString& key) const {
    const QVariant v = value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!v.isValid() || !ok)
        return std::nullopt;
    return d;
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    if (m_settings)
        m_settings->setValue(key, value);
    else
        m_memory.insert(key, value);
}

void Preferences::remove(const QString& key) {
    if (m_settings)
        m_settings->remove(key);
    else
        m_memory.remove(key);
}

QStringList Preferences::keys() const {
    QStringList list = m_settings ? m_settings->allKeys() : m_memory.keys();
    for (auto it = m_overrides.constBegin(); it != m_overrides.constEnd(); ++it) {
        if (!list.contains(it.key()))
            list.append(it.key());
    }
    return list;
}

void Preferences::setOverride(const QString& key, const QVariant& value) {
    m_overrides.insert(key, value);
}

bool Preferences::sync() {
    if (!m_settings)
        return true;
    // QSettings writes through a temporary file renamed into place.
    m_settings->sync();
    if (QFile::exists(m_settings->fileName()))
        QFile::setPermissions(m_settings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return m_settings->status() == QSettings::NoError;
}

QString Preferences::fileName() const {
    return m_settings ? m_settings->fileName() : QString();
}

}  // namespace quillmoor
