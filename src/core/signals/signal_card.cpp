/*
 * Converts a signal card to and from JSON and decides whether its severity calls for alarm. The
 * address is the one field with a check of its own: it is read through a small wrapper type that
 * parses the text strictly, then unwrapped into the card. Writing encodes the address in full, so
 * the text suits that strict parser when the card is read again.
 */
#include "core/signals/signal_card.h"

#include "core/foundation/json.h"

namespace quillmoor {
namespace {

// A stored address as text; it must form a URL.
struct StoredUrl {
    QUrl url;
    static json::Result<StoredUrl> fromJson(const json::Value& value) {
        auto text = value.toText();
        if (!text)
            return std::unexpected(text.error());
        // Strict mode refuses malformed text, where Qt's tolerant mode would try to mend it and
        // the card would hold another address than the stored one.
        const QUrl url(*text, QUrl::StrictMode);
        if (!url.isValid())
            return std::unexpected(value.error(json::DecodeError::Kind::dataCorrupted, QStringLiteral("not a URL")));
        return StoredUrl{url};
    }
};

}  // namespace

// Any other word, "unknown" included, is not alarming, so a new severity stays quiet until it is
// added here.
bool SignalCard::isAlarming() const {
    return severity.compare(u"critical", Qt::CaseInsensitive) == 0 ||
           severity.compare(u"error", Qt::CaseInsensitive) == 0 ||
           severity.compare(u"danger", Qt::CaseInsensitive) == 0;
}

json::Result<SignalCard> SignalCard::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    SignalCard card;
    card.id = r.required<QString>(u"id");
    card.title = r.required<QString>(u"title");
    card.value = r.required<QString>(u"value");
    card.detail = r.required<QString>(u"detail");
    card.symbol = r.required<QString>(u"symbol");
    if (auto url = r.optional<StoredUrl>(u"url"))
        card.url = url->url;
    card.severity = r.required<QString>(u"severity");
    card.updatedAt = r.optional<double>(u"updatedAt");
    card.kind = r.required<QString>(u"kind");
    return r.finish(std::move(card));
}

QJsonValue SignalCard::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("id"), id);
    json::put(o, QLatin1StringView("title"), title);
    json::put(o, QLatin1StringView("value"), value);
    json::put(o, QLatin1StringView("detail"), detail);
    json::put(o, QLatin1StringView("symbol"), symbol);
    // A card without an address gets no "url" key at all, which the optional read in fromJson
    // accepts.
    if (url)
        json::put(o, QLatin1StringView("url"), url->toString(QUrl::FullyEncoded));
    json::put(o, QLatin1StringView("severity"), severity);
    json::putOptional(o, QLatin1StringView("updatedAt"), updatedAt);
    json::put(o, QLatin1StringView("kind"), kind);
    return o;
}

}  // namespace quillmoor
