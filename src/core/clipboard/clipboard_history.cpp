#include "core/clipboard/clipboard_history.h"

#include <algorithm>
#include <numeric>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonObject>

#include "core/foundation/private_files.h"
#include "core/foundation/searchable_text.h"
#include "core/foundation/unicode_text.h"
#include "core/foundation/lossy.h"

namespace quillmoor {
namespace {

bool isBlankText(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

bool sameSource(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (!a || !b)
        return !a && !b;
    return canonicallyEqual(*a, *b);
}

}  // namespace

QList<ClipboardItem> ClipboardHistory::pinned() const {
    QList<ClipboardItem> result;
    std::copy_if(m_items.cbegin(), m_items.cend(), std::back_inserter(result),
                 [](const ClipboardItem& item) { return item.pinned(); });
    return result;
}

QList<ClipboardItem> ClipboardHistory::recent() const {
    QList<ClipboardItem> result;
    std::copy_if(m_items.cbegin(), m_items.cend(), std::back_inserter(result),
                 [](const ClipboardItem& item) { return !item.pinned(); });
    return result;
}

void ClipboardHistory::applyCap() {
    qsizetype unpinned = 0;
    m_items.removeIf([&](const ClipboardItem& item) { return !item.pinned() && ++unpinned > capacity; });
}

bool ClipboardHistory::record(const QString& text, double at, const std::optional<QString>& sourceApp) {
    if (isBlankText(text) || utf8Length(text) > maximumBytes)
        return false;

    const QString key = canonicalForm(text);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QString& listed = m_items.at(i).text();
        if (listed == text || canonicalForm(listed) == key) {
            ClipboardItem item = m_items.takeAt(i);
            item.m_copiedAt = at;
            m_items.prepend(std::move(item));
            return true;
        }
    }

    if (!m_items.isEmpty()) {
        const ClipboardItem& newest = m_items.first();
        const double since = at - newest.copiedAt();
        if (!newest.pinned() && sameSource(newest.sourceApp(), sourceApp) && since >= 0 && since <= extensionWindow &&
            characterPrefixEnd(text, newest.text()))
            m_items.removeFirst();
    }

    m_items.prepend(ClipboardItem(QUuid::createUuid(), text, at, false, sourceApp));
    applyCap();
    return true;
}

void ClipboardHistory::togglePin(const QUuid& id) {
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const ClipboardItem& item) { return item.id() == id; });
    if (it == m_items.end())
        return;
    it->setPinned(!it->pinned());
    applyCap();
}

void ClipboardHistory::remove(const QUuid& id) {
    m_items.removeIf([&](const ClipboardItem& item) { return item.id() == id; });
}

void ClipboardHistory::clear() {
    m_items.removeIf([](const ClipboardItem& item) { return !item.pinned(); });
}

QList<ClipboardItem> ClipboardHistory::search(const QString& query, const QLocale& locale) const {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return m_items;
    const SearchableText folded(foldedForSearch(trimmed, locale));
    QList<ClipboardItem> found;
    for (const ClipboardItem& item : m_items) {
        if (item.matches(folded, locale))
            found.append(item);
    }
    return found;
}

QList<ClipboardItem> ClipboardSearch::find(const ClipboardHistory& history, const QString& query,
                                           const QLocale& locale) {
    const QString trimmed = query.trimmed();
    const QString folded = trimmed.isEmpty() ? QString() : foldedForSearch(trimmed, locale);
    const QList<ClipboardItem>& items = history.items();
    if (!m_started || items.constData() != m_items.constData() || items.size() != m_items.size() ||
        locale.name() != m_localeName) {
        m_items = items;
        m_localeName = locale.name();
        m_folded.clear();
        m_found.resize(items.size());
        std::iota(m_found.begin(), m_found.end(), 0);
        m_started = true;
    }
    m_lastSearched = 0;
    if (folded != m_folded) {
        // A longer query can match only what the last one matched; a shorter one matches
        // all that too, and perhaps more among the rest.
        QList<bool> matched(m_items.size(), false);
        QList<qsizetype> candidates;
        if (folded.contains(m_folded)) {
            candidates = m_found;
        } else {
            if (m_folded.contains(folded)) {
                for (const qsizetype index : std::as_const(m_found))
                    matched[index] = true;
            }
            for (qsizetype index = 0; index < m_items.size(); ++index) {
                if (!matched.at(index))
                    candidates.append(index);
            }
        }
        if (folded.isEmpty()) {
            std::fill(matched.begin(), matched.end(), true);
        } else {
            const SearchableText needle(folded);
            for (const qsizetype index : std::as_const(candidates))
                matched[index] = m_items.at(index).matches(needle, locale);
            m_lastSearched = candidates.size();
        }
        m_found.clear();
        for (qsizetype index = 0; index < m_items.size(); ++index) {
            if (matched.at(index))
                m_found.append(index);
        }
        m_folded = folded;
    }
    QList<ClipboardItem> found;
    found.reserve(m_found.size());
    for (const qsizetype index : std::as_const(m_found))
        found.append(m_items.at(index));
    return found;
}

void ClipboardHistory::restore(const ClipboardHistory& saved, bool clearRecent, const QSet<QString>& removedTexts,
                               const QHash<QString, bool>& pinOverrides) {
    // Texts are keyed by their canonical form, so equivalent spellings count as one.
    QSet<QString> removed;
    for (const QString& text : removedTexts)
        removed.insert(canonicalForm(text));
    QHash<QString, bool> overrides;
    for (auto it = pinOverrides.cbegin(); it != pinOverrides.cend(); ++it)
        overrides.insert(canonicalForm(it.key()), it.value());

    QList<ClipboardItem> kept;
    QSet<QString> savedPins;
    for (ClipboardItem item : saved.m_items) {
        const QString key = canonicalForm(item.text());
        if (removed.contains(key))
            continue;
        if (const auto pin = overrides.constFind(key); pin != overrides.cend())
            item.setPinned(*pin);
        if (clearRecent && !item.pinned())
            continue;
        if (item.pinned())
            savedPins.insert(key);
        kept.append(std::move(item));
    }

    QSet<QString> texts;
    QSet<QUuid> ids;
    for (ClipboardItem& item : m_items) {
        const QString key = canonicalForm(item.text());
        if (const auto pin = overrides.constFind(key); pin != overrides.cend())
            item.setPinned(*pin);
        else
            item.setPinned(item.pinned() || savedPins.contains(key));
        texts.insert(key);
        ids.insert(item.id());
    }

    for (ClipboardItem& item : kept) {
        const QString key = canonicalForm(item.text());
        if (texts.contains(key) || ids.contains(item.id()))
            continue;
        texts.insert(key);
        ids.insert(item.id());
        m_items.append(std::move(item));
    }
    applyCap();
}

json::Result<ClipboardHistory> ClipboardHistory::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    ClipboardHistory history;
    history.m_items = decodeKeepingValid<ClipboardItem>(r, u"items");
    return r.finish(std::move(history));
}

QJsonValue ClipboardHistory::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("items"), json::toJsonValue(m_items));
    return object;
}

std::optional<QByteArray> ClipboardHistory::bytesWithin(qint64 limit) {
    QByteArray bytes = json::toBytes(toJson());
    if (bytes.size() <= limit)
        return bytes;
    // Each item takes its own compact JSON and a comma in the whole.
    QList<ClipboardItem> items = m_items;
    qint64 size = bytes.size();
    for (qsizetype i = items.size() - 1; i >= 0 && size > limit; --i) {
        if (items.at(i).pinned())
            continue;
        size -= json::toBytes(items.at(i).toJson()).size() + 1;
        items.removeAt(i);
    }
    for (;;) {
        ClipboardHistory fitted;
        fitted.m_items = items;
        bytes = json::toBytes(fitted.toJson());
        if (bytes.size() <= limit) {
            m_items = std::move(items);
            return bytes;
        }
        const auto oldest = std::find_if(items.crbegin(), items.crend(), [](const ClipboardItem& item) {
            return !item.pinned();
        });
        if (oldest == items.crend())
            return std::nullopt;
        items.removeAt(items.size() - 1 - (oldest - items.crbegin()));
    }
}

namespace ClipboardFile {

QString path(const QString& supportDirectory) {
    return QDir(supportDirectory).filePath(QStringLiteral("clipboard.json"));
}

bool write(const ClipboardHistory& history, const QString& path) {
    // A file read() would refuse is never written over one it can read.
    const QByteArray bytes = json::toBytes(history.toJson());
    return bytes.size() <= maximumFileBytes && PrivateFiles::write(bytes, path);
}

json::Result<ClipboardHistory> read(const QString& path) {
    const auto bytes = PrivateFiles::read(path, maximumFileBytes);
    if (!bytes) {
        const QString reason = [&] {
            switch (bytes.error()) {
            case PrivateFiles::ReadFailure::missing: return QStringLiteral("no such file");
            case PrivateFiles::ReadFailure::notRegular: return QStringLiteral("not a regular file");
            case PrivateFiles::ReadFailure::tooLarge: return QStringLiteral("larger than %1 bytes").arg(maximumFileBytes);
            case PrivateFiles::ReadFailure::foreign:
            case PrivateFiles::ReadFailure::unreadable: break;
            }
            return QStringLiteral("unreadable");
        }();
        return std::unexpected(json::DecodeError{json::DecodeError::Kind::invalidJson, QString(),
                                                 QStringLiteral("cannot read %1: %2").arg(path, reason)});
    }
    return json::decode<ClipboardHistory>(*bytes, json::KeyStyle::Exact);
}

}  // namespace ClipboardFile

}  // namespace quillmoor
