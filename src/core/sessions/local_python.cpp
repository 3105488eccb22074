#include "core/sessions/local_python.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/foundation/text.h"

namespace quillmoor::LocalPython {
namespace {

// PATH folders that add no candidate: on a Mac their python3 is the developer-tools
// stub, and on Linux the distribution's interpreter has its own place in the list.
constexpr std::array<const char*, 4> kSystemFolders{"/usr/bin", "/bin", "/usr/sbin", "/sbin"};

bool isSystemFolder(QStringView folder) {
    for (const char* system : kSystemFolders) {
        if (folder == QLatin1StringView(system))
            return true;
    }
    return false;
}

// A whole decimal number with an optional sign, as a 64-bit integer; none for
// anything else, an overflow included.
std::optional<qint64> wholeNumber(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range holds the most negative value.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        const int digit = u - u'0';
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -value;
}

void appendPathFolders(QStringList& list, const std::optional<QString>& path) {
    if (!path)
        return;
    const QStringList pieces = path->split(u':', Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        if (piece.startsWith(u'/') && !isSystemFolder(piece))
            list.append(piece.endsWith(u'/') ? piece + QStringLiteral("python3") : piece + QStringLiteral("/python3"));
    }
}

QStringList withoutRepeats(const QStringList& list) {
    QStringList unique;
    for (const QString& item : list) {
        if (!unique.contains(item))
            unique.append(item);
    }
    return unique;
}

// `relative` inside `base`, with exactly one slash between them.
QString inside(const QString& base, const char* relative) {
    QString folder = base;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    if (folder != u'/')
        folder += u'/';
    return folder + QLatin1StringView(relative);
}

}  // namespace

QString fix() {
    return QStringLiteral("xcode-select --install");
}

QString systemStub() {
    return QStringLiteral("/usr/bin/python3");
}

QString xcodeSelect() {
    return QStringLiteral("/usr/bin/xcode-select");
}

QStringList probeArguments() {
    return {QStringLiteral("-c"), QStringLiteral("import sys; print('%d.%d' % sys.version_info[:2])")};
}

QStringList collectorArguments() {
    return {QStringLiteral("-u"), QStringLiteral("-"), QStringLiteral("--interval"), QStringLiteral("2"),
            QStringLiteral("--no-approvals")};
}

QString problem(Platform platform) {
    switch (platform) {
    case Platform::macOS:
        return QStringLiteral(
            "Quillmoor needs Python 3.9 or later to read agents on this computer. Install Apple's Command Line Tools "
            "with `xcode-select --install`, or Python from Homebrew or python.org, then choose Reconnect. "
            "SSH machines keep working.");
    case Platform::linuxOS:
        break;
    }
    return QStringLiteral(
        "Quillmoor needs Python 3.9 or later to read agents on this computer. Install python3 with your system's "
        "package manager, then choose Reconnect. SSH machines keep working.");
}

QStringList candidates(const QString& home, const std::optional<QString>& path,
                       const std::optional<QString>& developerPython, Platform platform) {
    QStringList list;
    switch (platform) {
    case Platform::macOS:
        list = {QStringLiteral("/opt/homebrew/bin/python3"),
                QStringLiteral("/usr/local/bin/python3"),
                QStringLiteral("/Library/Frameworks/Python.framework/Versions/Current/bin/python3"),
                inside(home, ".local/bin/python3"),
                inside(home, ".pyenv/shims/python3"),
                QStringLiteral("/opt/local/bin/python3")};
        appendPathFolders(list, path);
        // The stub only helps once the developer tools behind it are installed.
        if (developerPython)
            list << systemStub() << *developerPython;
        list << QStringLiteral("/Applications/Xcode.app/Contents/Developer/usr/bin/python3")
             << QStringLiteral("/Library/Developer/CommandLineTools/usr/bin/python3");
        break;
    case Platform::linuxOS:
        // Locally installed interpreters come before the distribution's, as on a
        // usual Linux PATH.
        list = {QStringLiteral("/usr/local/bin/python3"), inside(home, ".local/bin/python3"),
                inside(home, ".pyenv/shims/python3")};
        appendPathFolders(list, path);
        list << systemStub();
        break;
    }
    return withoutRepeats(list);
}

std::optional<QString> developerPython(const std::optional<QString>& xcodeSelectOutput,
                                       const std::function<bool(const QString&)>& isExecutable) {
    if (!xcodeSelectOutput)
        return std::nullopt;
    const QString folder = xcodeSelectOutput->trimmed();
    const auto breaksLine = [](QChar c) { return isNewline(c.unicode()); };
    if (!folder.startsWith(u'/') || std::any_of(folder.begin(), folder.end(), breaksLine))
        return std::nullopt;
    const QString candidate = inside(folder, "usr/bin/python3");
    if (!isExecutable || !isExecutable(candidate))
        return std::nullopt;
    return candidate;
}

bool accepts(const QString& output) {
    const QString text = output.trimmed();
    QList<qint64> numbers;
    for (const QStringView piece : QStringView(text).split(u'.', Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> number = wholeNumber(piece))
            numbers.append(*number);
    }
    if (numbers.size() < 2)
        return false;
    const qint64 major = numbers.at(0);
    const qint64 minor = numbers.at(1);
    if (major == minimum.major)
        return minor >= minimum.minor;
    // Any later major version is enough; 2.x and below are not.
    return major > 2;
}

std::optional<QString> firstAccepted(const QStringList& candidates,
                                     const std::function<bool(const QString&)>& isExecutable,
                                     const std::function<std::optional<QString>(const QString&)>& probe,
                                     const std::function<bool()>& isCancelled) {
    if (!isExecutable || !probe)
        return std::nullopt;
    const auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };
    for (const QString& candidate : candidates) {
        if (cancelled())
            return std::nullopt;
        if (!isExecutable(candidate))
            continue;
        const std::optional<QString> printed = probe(candidate);
        if (cancelled())
            return std::nullopt;
        if (printed && accepts(*printed))
            return candidate;
    }
    return std::nullopt;
}

}  // namespace quillmoor::LocalPython
