#include "app/ui/agent_app_icon.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QThread>

#include "app/platform/desktop_entry.h"
#include "core/foundation/paths.h"
#include "core/sessions/agent.h"

namespace quillmoor::AgentAppIcon {

namespace {

// Desktop entries and association lists are a few kilobytes; anything larger is not one.
constexpr qint64 kMaxListBytes = 1 << 20;

QStringList searchList(const char* variable, const QString& home, const QStringList& fallback) {
    QStringList dirs{home};
    const QString value = qEnvironmentVariable(variable);
    const QStringList listed = value.isEmpty() ? fallback : value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : listed)
        if (QFileInfo(dir).isAbsolute() && !dirs.contains(dir))
            dirs << dir;
    return dirs;
}

QStringList dataDirs() {
    return searchList("XDG_DATA_DIRS", paths::xdgDataHome(),
                      {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

QStringList configDirs() { return searchList("XDG_CONFIG_DIRS", paths::xdgConfigHome(), {QStringLiteral("/etc/xdg")}); }

// The file's bytes when it is a regular file of a sane size; empty otherwise.
QByteArray readSmall(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxListBytes)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(kMaxListBytes + 1);
    return bytes.size() > kMaxListBytes ? QByteArray() : bytes;
}

// The association lists, most important first, each read once per lookup.
QList<QByteArray> associationLists() {
    QStringList desktops;
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << desktop.toLower();
    QStringList files;
    const auto addFolder = [&](const QString& folder) {
        for (const QString& desktop : desktops)
            files << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        files << folder + QStringLiteral("/mimeapps.list");
    };
    for (const QString& dir : configDirs())
        addFolder(dir);
    for (const QString& dir : dataDirs())
        addFolder(dir + QStringLiteral("/applications"));
    QList<QByteArray> lists;
    for (const QString& file : files)
        if (QByteArray bytes = readSmall(file); !bytes.isEmpty())
            lists << bytes;
    return lists;
}

QStringList ids(const std::optional<QByteArray>& value) {
    QStringList result;
    if (value)
        for (const QByteArray& id : value->split(';'))
            if (!id.trimmed().isEmpty())
                result << QString::fromUtf8(id.trimmed());
    return result;
}

// An id names a file inside an applications folder, never a path out of it.
bool plausibleId(const QString& id) {
    return id.endsWith(QStringLiteral(".desktop")) && !id.startsWith(QLatin1Char('.')) &&
           !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0));
}

// An icon file that does not decode gives an empty pixmap.
bool drawable(const QIcon& icon) { return !icon.isNull() && !icon.pixmap(QSize(32, 32)).isNull(); }

// Some entries name their icon with its file suffix; the icon folders hold it as is.
std::optional<QIcon> pixmapsIcon(const QString& name) {
    for (const QString& dir : dataDirs())
        for (const char* suffix : {"", ".png", ".svg", ".xpm"}) {
            const QString file = dir + QStringLiteral("/pixmaps/") + name + QLatin1StringView(suffix);
            if (QFileInfo(file).isFile()) {
                QIcon icon(file);
                if (drawable(icon))
                    return icon;
            }
        }
    return std::nullopt;
}

QHash<Agent, std::optional<QIcon>>& cache() {
    static QHash<Agent, std::optional<QIcon>> table;
    return table;
}

}  // namespace

QString schemeURL(Agent agent) { return toRaw(agent) + QStringLiteral("://"); }

QString bundleIdentifier(Agent agent) {
    switch (agent) {
    case Agent::codex:
        return QStringLiteral("com.openai.codex");
    case Agent::claude:
        return QStringLiteral("com.anthropic.claudefordesktop");
    case Agent::opencode:
        return QStringLiteral("ai.opencode.desktop");
    }
    return {};
}

QString desktopEntryFile(const QString& desktopId) {
    if (!plausibleId(desktopId))
        return {};
    QStringList relative{desktopId};
    // An id "vendor-app.desktop" may also live at vendor/app.desktop.
    if (const qsizetype dash = desktopId.indexOf(QLatin1Char('-')); dash > 0)
        relative << desktopId.left(dash) + QLatin1Char('/') + desktopId.mid(dash + 1);
    for (const QString& dir : dataDirs())
        for (const QString& name : relative) {
            const QString file = dir + QStringLiteral("/applications/") + name;
            if (!QFileInfo(file).isFile())
                continue;
            // The first entry found is the one that counts: a hidden one removes the app.
            const QByteArray entry = readSmall(file);
            if (entry.isEmpty() || DesktopEntry::value(entry, "Hidden") == QByteArrayLiteral("true"))
                return {};
            return file;
        }
    return {};
}

QString schemeHandlerEntry(const QString& scheme) {
    if (scheme.isEmpty())
        return {};
    const QByteArray mime = "x-scheme-handler/" + scheme.toUtf8();
    const QList<QByteArray> lists = associationLists();
    for (const QByteArray& list : lists)
        for (const QString& id : ids(DesktopEntry::value(list, mime, "Default Applications")))
            if (QString file = desktopEntryFile(id); !file.isEmpty())
                return file;
    // Without a default, the most important association that was not removed.
    QSet<QString> removed;
    for (const QByteArray& list : lists) {
        for (const QString& id : ids(DesktopEntry::value(list, mime, "Removed Associations")))
            removed.insert(id);
        for (const QString& id : ids(DesktopEntry::value(list, mime, "Added Associations")))
            if (!removed.contains(id))
                if (QString file = desktopEntryFile(id); !file.isEmpty())
                    return file;
    }
    for (const QString& dir : dataDirs()) {
        const QByteArray cacheFile = readSmall(dir + QStringLiteral("/applications/mimeinfo.cache"));
        for (const QString& id : ids(DesktopEntry::value(cacheFile, mime, "MIME Cache")))
            if (!removed.contains(id))
                if (QString file = desktopEntryFile(id); !file.isEmpty())
                    return file;
    }
    return {};
}

std::optional<QIcon> entryIcon(const QString& entryFile) {
    const auto named = DesktopEntry::value(readSmall(entryFile), "Icon");
    if (!named || named->isEmpty())
        return std::nullopt;
    const QString name = QString::fromUtf8(*named);
    if (QFileInfo(name).isAbsolute()) {
        if (!QFileInfo(name).isFile())
            return std::nullopt;
        QIcon icon(name);
        if (!drawable(icon))
            return std::nullopt;
        return icon;
    }
    if (name.contains(QLatin1Char('/')))
        return std::nullopt;
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    for (const char* suffix : {".png", ".svg", ".xpm"})
        if (name.endsWith(QLatin1StringView(suffix), Qt::CaseInsensitive) && name.size() > 4 &&
            QIcon::hasThemeIcon(name.chopped(4)))
            return QIcon::fromTheme(name.chopped(4));
    return pixmapsIcon(name);
}

std::optional<QIcon> lookup(Agent agent) {
    QString entry = schemeHandlerEntry(toRaw(agent));
    if (entry.isEmpty())
        entry = desktopEntryFile(bundleIdentifier(agent) + QStringLiteral(".desktop"));
    if (entry.isEmpty())
        return std::nullopt;
    return entryIcon(entry);
}

std::optional<QIcon> image(Agent agent) {
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    auto& table = cache();
    if (const auto it = table.constFind(agent); it != table.constEnd())
        return *it;
    std::optional<QIcon> icon = lookup(agent);
    table.insert(agent, icon);
    return icon;
}

void clearCacheForTesting() { cache().clear(); }

}  // namespace quillmoor::AgentAppIcon
