#include "core/clipboard/clipboard_item.h"

#include <algorithm>

#include <QtCore/QJsonObject>

#include "core/foundation/json.h"
#include "core/foundation/text.h"
#include "core/foundation/unicode_text.h"
#include "core/foundation/uuid_text.h"
#include "core/clipboard/clipboard_classifier.h"

namespace quillmoor {

ClipboardItem::ClipboardItem(QUuid id, QString text, double copiedAt, bool pinned, std::optional<QString> sourceApp)
    : m_id(id),
      m_text(std::move(text)),
      m_kind(ClipboardClassifier::kind(m_text)),
      m_copiedAt(copiedAt),
      m_pinned(pinned),
      m_sourceApp(std::move(sourceApp)) {
    const QLocale locale;
    m_derived = std::make_shared<const Derived>(
        Derived{previewOf(m_text), lineCountOf(m_text), locale.name(), SearchableText(foldedForSearch(m_text, locale)),
                m_sourceApp ? std::optional(SearchableText(foldedForSearch(*m_sourceApp, locale))) : std::nullopt});
}

bool ClipboardItem::matches(const SearchableText& folded, const QLocale& locale) const {
    if (m_derived->localeName == locale.name())
        return m_derived->foldedText.contains(folded) ||
               (m_derived->foldedSourceApp && m_derived->foldedSourceApp->contains(folded));
    return SearchableText(foldedForSearch(m_text, locale)).contains(folded) ||
           (m_sourceApp && SearchableText(foldedForSearch(*m_sourceApp, locale)).contains(folded));
}

QString ClipboardItem::previewOf(QStringView text) {
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isNewline(text.at(end).unicode()))
            ++end;
        const QStringView line = text.sliced(start, end - start);
        if (std::any_of(line.begin(), line.end(), [](QChar c) { return !isWhiteSpace(c.unicode()); }))
            return firstGraphemes(trimmedSpacesAndTabs(line).toString(), previewLength);
        start = end + 1;
    }
    return QString();
}

qsizetype ClipboardItem::lineCountOf(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && isNewline(text.at(end - 1).unicode()))
        --end;
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isNewline(c))
            continue;
        ++breaks;
        // A carriage return and line feed are one line break.
        if (c == u'\r' && i + 1 < end && text.at(i + 1) == u'\n')
            ++i;
    }
    return breaks + 1;
}

json::Result<ClipboardItem> ClipboardItem::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    const std::optional<QUuid> id = r.optional<QUuid>(u"id");
    QString text = r.required<QString>(u"text");
    const double copiedAt = r.optional<double>(u"copiedAt").value_or(0);
    const bool pinned = r.optional<bool>(u"pinned").value_or(false);
    std::optional<QString> sourceApp = r.optional<QString>(u"sourceApp");
    return r.finish(
        ClipboardItem(id.value_or(QUuid::createUuid()), std::move(text), copiedAt, pinned, std::move(sourceApp)));
}

QJsonValue ClipboardItem::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("id"), uuidText(m_id));
    json::put(object, QLatin1StringView("text"), m_text);
    json::put(object, QLatin1StringView("kind"), toRaw(m_kind));
    json::put(object, QLatin1StringView("copiedAt"), m_copiedAt);
    json::put(object, QLatin1StringView("pinned"), m_pinned);
    json::putOptional(object, QLatin1StringView("sourceApp"), m_sourceApp);
    return object;
}

}  // namespace quillmoor
