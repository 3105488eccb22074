#include "core/crown/notice_destination.h"

#include <QtCore/QList>

namespace quillmoor {
namespace {

// Splits at ':' into at most three non-empty parts. Empty parts are dropped and do not
// count as splits; the last part keeps any further colons (those of an address).
QList<QStringView> splitEventID(QStringView id) {
    constexpr qsizetype kMaxSplits = 2;
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < id.size(); ++i) {
        if (id[i] != u':')
            continue;
        const bool appended = i > start;
        if (appended)
            parts.append(id.sliced(start, i - start));
        start = i + 1;
        if (appended && parts.size() == kMaxSplits)
            break;
    }
    if (start < id.size())
        parts.append(id.sliced(start));
    return parts;
}

// A strictly valid URL whose scheme is written exactly "https" (QUrl itself would lowercase it).
std::optional<QUrl> httpsURL(QStringView text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0 || text.first(colon) != QLatin1StringView("https"))
        return std::nullopt;
    QUrl url(text.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

}  // namespace

NoticeDestination NoticeDestination::fromEventID(QStringView eventID) {
    const QList<QStringView> parts = splitEventID(eventID);
    if (parts.size() != 3)
        return panel();
    if (parts[0] == QLatin1StringView("module")) {
        if (const auto id = quillmoorModuleIDFromRaw(parts[1]))
            return module(*id);
    }
    if (parts[0] == QLatin1StringView("link")) {
        if (auto url = httpsURL(parts[2]))
            return link(std::move(*url));
    }
    return panel();
}

std::optional<QuillmoorModuleID> NoticeDestination::moduleID() const {
    if (const auto* m = std::get_if<Module>(&m_value))
        return m->id;
    return std::nullopt;
}

std::optional<QUrl> NoticeDestination::url() const {
    if (const auto* l = std::get_if<Link>(&m_value))
        return l->url;
    return std::nullopt;
}

QString NoticeDestination::eventID(QStringView unique) const {
    QString id;
    if (const auto* m = std::get_if<Module>(&m_value)) {
        id.append(QLatin1StringView("module:")).append(toRaw(m->id)).append(u':').append(unique);
    } else if (const auto* l = std::get_if<Link>(&m_value)) {
        id.append(QLatin1StringView("link:")).append(unique).append(u':').append(QString::fromUtf8(l->url.toEncoded()));
    } else {
        id.append(unique);
    }
    return id;
}

}  // namespace quillmoor
