#pragma once

// The app's signed update feed: a JSON object whose "items" each name one build
// (`version`, `build`, `channel`, `arch`, `url`, `length`, `ed25519`, optional `notes`).
// The feed is checked against its detached ed25519 signature before it is read, and an
// archive against its item's signature before it is opened.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include "core/foundation/json_fwd.h"
#include "core/updates/app_release.h"

namespace quillmoor {

struct UpdateItem {
    QString version;
    QString build;
    QString channel;  // empty: the default channel
    QString arch;     // as Qt names CPUs: x86_64, arm64
    QUrl url;
    qint64 length = 0;
    QByteArray signature;  // the archive's, 64 bytes
    QString notes;

    static json::Result<UpdateItem> fromJson(const json::Value& value);
    bool operator==(const UpdateItem&) const = default;
};

namespace UpdateFeed {

// The largest feed read.
inline constexpr qsizetype kMaximumFeedBytes = 1'048'576;

// "The update's signature is not valid."
QString badSignatureText();

// Whether `signature` (64 bytes, or its base64) signs `bytes` under `publicKey` (32 bytes).
bool verify(const QByteArray& bytes, const QByteArray& signature, const QByteArray& publicKey);

// The feed's items; an error for anything that is not a feed.
json::Result<QList<UpdateItem>> parse(const QByteArray& bytes);

// The newest item newer than `running`, for this CPU, on the default channel or one
// of `channels`, whose address is https (http only to a loopback host).
std::optional<UpdateItem> newest(const QList<UpdateItem>& items, const AppBuild& running, const QSet<QString>& channels,
                                 const QString& arch);

// https anywhere, http only to a loopback host.
bool allowedAddress(const QUrl& url);

}  // namespace UpdateFeed
}  // namespace quillmoor
