/*
 * Turns the providers of one drop into shelf payloads, strictly one after another, and hands the
 * finished Batch to a callback. load() fixes how many providers are taken and puts everything into
 * a shared LoadState; step() loads the provider at `next`, books its result and calls itself until
 * the taken ones are used up. For each provider a file URL is preferred, then an image, then a
 * link, then plain text. Accepted images and text use up a common byte budget, so earlier items
 * decide what is left for later ones; URLs cost nothing.
 */
#include "app/controllers/shelf/shelf_drop_loader.h"

#include <algorithm>
#include <memory>

#include <QtCore/QStringDecoder>

#include "core/shelf/shelf_store.h"

namespace quillmoor::ShelfDropLoader {

// When set, it receives the read in place of it being run, so loading stands still until the hook
// calls it.
std::function<void(std::function<void()>)> beforeProviderLoadForDiagnostics;

namespace {

// Without a payload the provider counts as failed, and only then is `byteLimited` looked at.
// `bytes` is what the payload takes from the budget.
struct ProviderResult {
    std::optional<ShelfDropPayload> payload;
    qint64 bytes = 0;
    bool byteLimited = false;
};

using ProviderDone = std::function<void(ProviderResult)>;

ShelfDropPayload payloadFor(const QUrl& url) {
    return url.isLocalFile() ? ShelfDropPayload::fromFile(url) : ShelfDropPayload::fromLink(url);
}

// (URL, refused for length) through `done`.
void loadProviderURL(ShelfItemProvider& provider, std::function<void(std::optional<QUrl>, bool)> done) {
    provider.loadURL([done = std::move(done)](std::optional<QUrl> url) {
        if (!url || !url->isValid() || url->isEmpty())
            return done(std::nullopt, false);
        // The percent-encoded form is measured, so an "é" in a path counts as six bytes (%C3%A9).
        if (url->toString(QUrl::FullyEncoded).toUtf8().size() > ShelfStore::maximumLinkMetadataBytes)
            return done(std::nullopt, true);
        done(url, false);
    });
}

// UTF-8 unless the type says UTF-16. There the parameter's ending picks the byte order:
// "charset=utf-16le" gives little endian, while plain "utf-16" leaves it to the byte order mark.
std::optional<QString> decodeDroppedText(const QByteArray& bytes, const QString& type) {
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (ShelfItemProvider::isUtf16TextType(type)) {
        const QString charset = type.section(u';', 1).trimmed().toLower();
        encoding = charset.endsWith(QLatin1String("le")) ? QStringConverter::Utf16LE
                   : charset.endsWith(QLatin1String("be")) ? QStringConverter::Utf16BE
                                                          : QStringConverter::Utf16;
    }
    QStringDecoder decoder(encoding);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void readTyped(ShelfItemProvider& provider, const std::optional<QString>& imageType, qint64 remaining,
               ProviderDone done) {
    const QStringList types = provider.types();
    std::optional<QString> textType;
    for (const QString& type : types) {
        if (ShelfItemProvider::isPlainTextType(type)) {
            textType = type;
            break;
        }
    }
    const std::optional<QString> type = imageType ? imageType : textType;
    if (!type)
        return done({});
    const qint64 ceiling = imageType ? ShelfStore::maximumImageBytes : ShelfStore::maximumTextBytes;
    // With the budget used up this is 0, and the item is refused as byte-limited without asking
    // the provider for data.
    const qint64 allowed = std::min(remaining, ceiling);
    if (allowed < 1)
        return done({std::nullopt, 0, true});
    const bool image = imageType.has_value();
    provider.loadData(*type, allowed, [done, allowed, image, type = *type](ShelfRepresentation read) {
        // The provider's own limit is checked again: it never hands more than allowed on.
        if (read.kind == ShelfRepresentation::Kind::data && read.bytes.size() > allowed)
            read = ShelfRepresentation::byteLimit();
        if (read.kind == ShelfRepresentation::Kind::data && read.bytes.isEmpty())
            read = ShelfRepresentation::unavailable();
        switch (read.kind) {
        case ShelfRepresentation::Kind::unavailable:
            return done({});
        case ShelfRepresentation::Kind::byteLimit:
            return done({std::nullopt, 0, true});
        case ShelfRepresentation::Kind::data:
            break;
        }
        if (image) {
            // Read before the bytes are moved into the payload, which would leave 0 to count.
            const qint64 size = read.bytes.size();
            return done({ShelfDropPayload::fromImage(std::move(read.bytes), type), size, false});
        }
        const std::optional<QString> text = decodeDroppedText(read.bytes, type);
        if (!text || text->trimmed().isEmpty())
            return done({});
        // Text is charged by its UTF-8 size, which can exceed the bytes read: 400 "€" signs are
        // 800 bytes in UTF-16 but 1200 in UTF-8, too many when 1000 are allowed.
        const qint64 count = text->toUtf8().size();
        if (count > allowed)
            return done({std::nullopt, 0, true});
        done({ShelfDropPayload::fromText(*text), count, false});
    });
}

void loadProvider(const std::shared_ptr<ShelfItemProvider>& provider, qint64 remaining, ProviderDone done) {
    // A file URL that fails to load ends the matter; no other representation is tried.
    if (provider->hasFileURL()) {
        loadProviderURL(*provider, [done](std::optional<QUrl> url, bool limited) {
            if (!url)
                return done({std::nullopt, 0, limited});
            done({payloadFor(*url), 0, false});
        });
        return;
    }
    std::optional<QString> imageType;
    for (const QString& type : provider->types()) {
        if (ShelfItemProvider::isImageType(type)) {
            imageType = type;
            break;
        }
    }
    // An image beats a link when both are offered. A link that is too long is refused, but a
    // missing or invalid one falls back to text.
    if (!imageType && provider->hasURL()) {
        loadProviderURL(*provider, [provider, remaining, done](std::optional<QUrl> url, bool limited) {
            if (limited)
                return done({std::nullopt, 0, true});
            if (url)
                return done({payloadFor(*url), 0, false});
            readTyped(*provider, std::nullopt, remaining, done);
        });
        return;
    }
    readTyped(*provider, imageType, remaining, done);
}

// Kept alive by the callbacks that capture it while a provider is still loading.
struct LoadState {
    ShelfItemProviders providers;
    qint64 take = 0;
    qint64 next = 0;
    qint64 maximumBytes = 0;
    Batch batch;
    std::function<void(Batch)> done;
};

void step(const std::shared_ptr<LoadState>& state) {
    if (state->next >= state->take) {
        auto done = std::move(state->done);
        done(std::move(state->batch));
        return;
    }
    auto read = [state] {
        const std::shared_ptr<ShelfItemProvider> provider = state->providers[state->next];
        // Never negative, as no accepted item is larger than what remained before it: 1000 with
        // 700 accepted leaves 300.
        const qint64 remaining = std::max<qint64>(state->maximumBytes, 0) - state->batch.acceptedBytes;
        loadProvider(provider, remaining, [state](ProviderResult result) {
            if (result.payload) {
                state->batch.payloads.append(std::move(*result.payload));
                state->batch.acceptedBytes += result.bytes;
            } else {
                ++state->batch.failed;
                if (result.byteLimited)
                    ++state->batch.byteLimited;
            }
            // Advanced only once the result is booked, which keeps payloads in provider order. A
            // provider that answers at once nests another step() call here, at most `take` deep.
            ++state->next;
            step(state);
        });
    };
    if (beforeProviderLoadForDiagnostics)
        beforeProviderLoadForDiagnostics(read);
    else
        read();
}

}  // namespace

// Five providers with a capacity of 3 and 2 omitted beforehand give 4 omitted. A capacity of zero
// or less takes none, and `done` then runs before this returns.
void load(const ShelfItemProviders& providers, qint64 capacity, qint64 additionalOmitted, qint64 maximumBytes,
          std::function<void(Batch)> done) {
    auto state = std::make_shared<LoadState>();
    state->providers = providers;
    state->take = std::min<qint64>(std::max<qint64>(capacity, 0), providers.size());
    state->batch.omitted = additionalOmitted + (providers.size() - state->take);
    state->maximumBytes = maximumBytes;
    state->done = std::move(done);
    step(state);
}

}  // namespace quillmoor::ShelfDropLoader
