/*
 * Checks how the contents of a drop become shelf payloads, in two halves. Fake providers go
 * through ShelfDropLoader::load, which reads them in turn and hands back one batch of payloads
 * with counts of what was omitted, failed or too large. Real QMimeData objects go through
 * ShelfItemProvider::fromMimeData, which picks the formats worth fetching, and the last test joins
 * both halves. The fakes answer within the call unless they are held, so results can be read
 * without an event loop.
 */
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtCore/QStringEncoder>

#include "app/controllers/shelf/shelf_drop_loader.h"
#include "core/shelf/shelf_store.h"
#include "app/modules/fake_item_providers.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing::FakeItemProvider;

constexpr qint64 kMiB = 1024 * 1024;

// Works only with providers that answer before load() returns. If one does not, the missing result
// fails the test and an empty batch is returned, so the caller's own checks still run.
ShelfDropLoader::Batch loadNow(const ShelfItemProviders& providers, qint64 capacity, qint64 additionalOmitted,
                               qint64 maximumBytes) {
    std::optional<ShelfDropLoader::Batch> result;
    ShelfDropLoader::load(providers, capacity, additionalOmitted, maximumBytes,
                          [&result](ShelfDropLoader::Batch batch) { result = std::move(batch); });
    EXPECT_TRUE(result.has_value());
    return result.value_or(ShelfDropLoader::Batch{});
}

QList<ShelfDropPayload::Kind> kinds(const ShelfDropLoader::Batch& batch) {
    QList<ShelfDropPayload::Kind> result;
    for (const ShelfDropPayload& payload : batch.payloads)
        result.append(payload.kind);
    return result;
}

using Kind = ShelfDropPayload::Kind;

// Each row gives the limits for one drop and the batch expected from it. The loop at the end also
// checks how often each provider was asked.
TEST(ShelfDropLoader, ReadsWithinTheCapacityTheBudgetAndEachKindsCeiling) {
    const QByteArray eighty(80 * kMiB, 'x');
    const QByteArray hundred(100 * kMiB, 'y');
    const QByteArray hundredAndOne(100 * kMiB + 1, 'z');
    // 20 characters of address and 70,000 more make 70,020 bytes, above the 65,536 that 64 KiB
    // allows.
    const QString longLink = u"https://example.com/"_s + QString(70'000, u'a');
    // The byte order mark lets the reader tell which of the two UTF-16 byte orders it has been
    // given.
    QStringEncoder utf16(QStringEncoder::Utf16, QStringEncoder::Flag::WriteBom);
    // Eleven characters, two of them accented. That is 24 bytes here with the mark but 13 in
    // UTF-8, and 13 is what the budget is charged.
    const QByteArray utf16Text = utf16.encode(u"héllo wörld"_s);

    struct Case {
        const char* name;
        // A function and not a finished list, so the fakes are made when the case runs.
        std::function<ShelfItemProviders()> providers;
        qint64 capacity;
        qint64 additionalOmitted;
        qint64 maximumBytes;
        QList<Kind> kinds;
        // omitted counts providers never read because of the capacity, plus those cut off earlier;
        // failed counts those that were read or tried and gave nothing. byteLimited is the part of
        // failed that was refused for its size. Files and links add nothing to acceptedBytes.
        qint64 omitted, failed, acceptedBytes, byteLimited;
    };
    // Promises a URL ahead of its text but has none to give, so the loader has to fall back to the
    // 13 bytes of "fallback text".
    const auto urlThenText = [] {
        auto provider = FakeItemProvider::text(u"fallback text"_s);
        provider->offered.prepend(u"text/uri-list"_s);
        provider->anyURL = true;  // but no URL comes
        return provider;
    };
    // Offers a local file and a picture of it. The file must win: its path costs no budget, and
    // the image bytes are not accepted as well.
    const auto fileWithImage = [] {
        auto provider = FakeItemProvider::link(QUrl::fromLocalFile(u"/tmp/photo.png"_s));
        provider->offered.append(u"image/png"_s);
        provider->bytes.insert(u"image/png"_s, "png");
        return provider;
    };
    // The reverse case: the URL is a web address, so the image itself is worth more than the link,
    // and its 4 bytes are charged.
    const auto imageWithLink = [] {
        auto provider = FakeItemProvider::data(u"image/jpeg"_s, "jpeg");
        provider->offered.append(u"text/uri-list"_s);
        provider->anyURL = true;
        provider->url = QUrl(u"https://example.com/photo.jpg"_s);
        return provider;
    };
    // In the first case 80 MiB fits into 128 MiB, but a second 80 would make 160, so it fails as
    // too large and the first stays. The two images of about 100 MiB have a 300 MiB budget, so
    // there the ceiling for one image decides and not the budget.
    const Case cases[] = {
        {"two 80 MiB images under 128 MiB",
         [&] { return testing::providers({FakeItemProvider::data(u"image/png"_s, eighty),
                                          FakeItemProvider::data(u"image/png"_s, eighty)}); },
         30, 0, 128 * kMiB, {Kind::image}, 0, 1, 80 * kMiB, 1},
        {"twelve at capacity 10, 3 cut off before",
         [] {
             // Capacity 10 leaves two of the twelve unread; with the 3 cut off before, 5 are
             // omitted. The ten read, "text 0" to "text 9", have 6 bytes each, 60 in all.
             ShelfItemProviders list;
             for (int i = 0; i < 12; ++i)
                 list.append(FakeItemProvider::text(u"text %1"_s.arg(i)));
             return list;
         },
         10, 3, 128 * kMiB, QList<Kind>(10, Kind::text), 5, 0, 60, 0},
        {"an image of exactly 100 MiB, and one byte more",
         [&] { return testing::providers({FakeItemProvider::data(u"image/png"_s, hundred),
                                          FakeItemProvider::data(u"image/png"_s, hundredAndOne)}); },
         30, 0, 300 * kMiB, {Kind::image}, 0, 1, 100 * kMiB, 1},
        {"UTF-16 text counted in UTF-8",
         [&] { return testing::providers({FakeItemProvider::data(u"text/plain;charset=utf-16"_s, utf16Text)}); },
         30, 0, 128 * kMiB, {Kind::text}, 0, 0, 13, 0},
        {"blank text is no text and not too large",
         [] { return testing::providers({FakeItemProvider::text(u"  \n\t \n"_s)}); }, 30, 0, 128 * kMiB, {}, 0, 1, 0,
         0},
        {"text that is not UTF-8",
         [] { return testing::providers({FakeItemProvider::data(u"text/plain"_s, "\xff\xfe\xfd")}); }, 30, 0,
         128 * kMiB, {}, 0, 1, 0, 0},
        {"a file URL with an image goes as the file",
         [&] { return testing::providers({fileWithImage()}); }, 30, 0, 128 * kMiB, {Kind::file}, 0, 0, 0, 0},
        {"an image with a link goes as the image",
         [&] { return testing::providers({imageWithLink()}); }, 30, 0, 128 * kMiB, {Kind::image}, 0, 0, 4, 0},
        {"a link", [] { return testing::providers({FakeItemProvider::link(QUrl(u"https://example.com"_s))}); }, 30,
         0, 128 * kMiB, {Kind::link}, 0, 0, 0, 0},
        {"a URL that does not load falls back to its text", [&] { return testing::providers({urlThenText()}); }, 30,
         0, 128 * kMiB, {Kind::text}, 0, 0, 13, 0},
        {"a URL above 64 KiB", [&] { return testing::providers({FakeItemProvider::link(QUrl(longLink))}); }, 30, 0,
         128 * kMiB, {}, 0, 1, 0, 1},
        {"negative capacity reads nothing",
         [] { return testing::providers({FakeItemProvider::text(u"a"_s), FakeItemProvider::text(u"b"_s)}); }, -1, 0,
         128 * kMiB, {}, 2, 0, 0, 0},
        {"negative budget refuses text, takes files",
         [] {
             // With a budget below zero even one byte of text is too much, while a file is still
             // taken because it is charged nothing.
             return testing::providers({FakeItemProvider::text(u"a"_s),
                                        FakeItemProvider::link(QUrl::fromLocalFile(u"/tmp/a.zip"_s))});
         },
         30, 0, -5, {Kind::file}, 0, 1, 0, 1},
        {"nothing readable offered",
         [] { return testing::providers({FakeItemProvider::data(u"application/x-unknown"_s, "??")}); }, 30, 0,
         128 * kMiB, {}, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const ShelfItemProviders providers = c.providers();
        const ShelfDropLoader::Batch batch = loadNow(providers, c.capacity, c.additionalOmitted, c.maximumBytes);
        EXPECT_EQ(kinds(batch), c.kinds) << c.name;
        EXPECT_EQ(batch.omitted, c.omitted) << c.name;
        EXPECT_EQ(batch.failed, c.failed) << c.name;
        EXPECT_EQ(batch.acceptedBytes, c.acceptedBytes) << c.name;
        EXPECT_EQ(batch.byteLimited, c.byteLimited) << c.name;
        // Nothing beyond the capacity is asked, and each provider at most once for data.
        for (qsizetype i = 0; i < providers.size(); ++i) {
            // The cast holds because the cases above build their providers from FakeItemProvider
            // alone.
            const auto* fake = static_cast<const FakeItemProvider*>(providers[i].get());
            EXPECT_LE(fake->dataLoads, 1) << c.name;
            // A negative capacity counts as 0, so in that case both providers must be left alone.
            // Asking for data and then throwing it away would give the same batch, so only these
            // counters show the difference.
            if (i >= std::max<qint64>(c.capacity, 0)) {
                EXPECT_EQ(fake->dataLoads + fake->urlLoads, 0) << c.name;
            }
        }
    }
    // The UTF-16 text reads as itself.
    const auto utf16Batch = loadNow(testing::providers({FakeItemProvider::data(u"text/plain;charset=utf-16"_s,
                                                                               utf16Text)}),
                                    30, 0, 128 * kMiB);
    // ASSERT, as the next line reads the first payload and would go out of range on an empty
    // batch.
    ASSERT_EQ(utf16Batch.payloads.size(), 1);
    EXPECT_EQ(utf16Batch.payloads[0].text, u"héllo wörld"_s);
}

TEST(ShelfDropLoader, ProvidersAreReadOneAfterAnother) {
    auto first = FakeItemProvider::text(u"first"_s);
    auto second = FakeItemProvider::text(u"second"_s);
    // A held provider keeps its answer back until release(), which makes the moment between the
    // two reads visible.
    first->hold = true;
    std::optional<ShelfDropLoader::Batch> result;
    ShelfDropLoader::load(testing::providers({first, second}), 30, 0, 128 * kMiB,
                          [&result](ShelfDropLoader::Batch batch) { result = std::move(batch); });
    EXPECT_EQ(second->dataLoads, 0) << "not before the first answered";
    // Releasing the first lets the loader go on to the second, which answers at once, so the batch
    // is there when this call returns.
    first->release();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->payloads.size(), 2);
    EXPECT_EQ(result->payloads[0].text, u"first"_s);
}

// A drop's data as Qt fetches it from the dragging application: every fetch is counted.
class CountingMimeData : public QMimeData {
public:
    // Mutable because retrieveData is const and still has to note each fetch, in the order they
    // come.
    mutable QStringList fetched;

protected:
    // QMimeData's own getters, such as data(), urls() and text(), fetch through this virtual, so
    // one override sees them all. The result is passed on unchanged.
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        fetched.append(mimeType);
        return QMimeData::retrieveData(mimeType, type);
    }
};

TEST(ShelfItemProvider, AnX11DropFetchesAtMostOneImageOrTextFormat) {
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        QList<bool> fileURLs;  // per provider
        QStringList firstTypes;
        QStringList fetchedData;  // image or text formats fetched
    };
    const QByteArray png("\x89PNG", 4);
    const Case cases[] = {
        {"files win over image and text",
         [&](QMimeData& mime) {
             // Three URLs but two providers expected: once there are local files, the web address
             // among them is left out, and so are the image and the text.
             mime.setUrls({QUrl::fromLocalFile(u"/tmp/a.pdf"_s), QUrl(u"https://example.com"_s),
                           QUrl::fromLocalFile(u"/tmp/b"_s)});
             mime.setData(u"image/png"_s, png);
             mime.setText(u"text"_s);
         },
         {true, true}, {u"text/uri-list"_s, u"text/uri-list"_s}, {}},
        {"the first image",
         [&](QMimeData& mime) {
             // Both image formats are on offer, and the one listed first is taken. The JPEG and
             // the text must not be fetched at all.
             mime.setData(u"image/png"_s, png);
             mime.setData(u"image/jpeg"_s, "jpeg");
             mime.setText(u"text"_s);
         },
         {false}, {u"image/png"_s}, {u"image/png"_s}},
        {"links, one each",
         [](QMimeData& mime) {
             // Each link gets its own provider. The text merely repeats the first address, so it
             // is neither fetched nor turned into a third.
             mime.setUrls({QUrl(u"https://a.example"_s), QUrl(u"https://b.example"_s)});
             mime.setText(u"https://a.example"_s);
         },
         {false, false}, {u"text/uri-list"_s, u"text/uri-list"_s}, {}},
        {"plain text", [](QMimeData& mime) { mime.setText(u"just words"_s); }, {false}, {u"text/plain"_s},
         {u"text/plain"_s}},
    };
    for (const Case& c : cases) {
        CountingMimeData mime;
        c.fill(mime);
        // Starts the record afresh after the filling, so it holds just what fromMimeData fetches.
        mime.fetched.clear();
        const ShelfItemProviders providers = ShelfItemProvider::fromMimeData(mime);
        // ASSERT, because the loop below uses the same index for the providers and both expected
        // lists.
        ASSERT_EQ(providers.size(), c.fileURLs.size()) << c.name;
        for (qsizetype i = 0; i < providers.size(); ++i) {
            EXPECT_EQ(providers[i]->hasFileURL(), c.fileURLs[i]) << c.name;
            EXPECT_EQ(providers[i]->types().value(0), c.firstTypes[i]) << c.name;
        }
        // Fetches of text/uri-list are left out of the comparison; the limit of one concerns image
        // and text formats.
        QStringList data;
        for (const QString& format : mime.fetched) {
            if (ShelfItemProvider::isImageType(format) || ShelfItemProvider::isPlainTextType(format))
                data.append(format);
        }
        EXPECT_EQ(data, c.fetchedData) << c.name;
    }
}

TEST(ShelfItemProvider, AnImageAboveTheCeilingIsLetGoAndReadsAsTooLarge) {
    QMimeData mime;
    // One byte above the ceiling, the smallest image that has to be refused.
    mime.setData(u"image/png"_s, QByteArray(ShelfStore::maximumImageBytes + 1, 'p'));
    const ShelfItemProviders providers = ShelfItemProvider::fromMimeData(mime);
    // Empties the source before the loader runs, so the provider has to answer from what it took
    // when it was made.
    mime.clear();
    ASSERT_EQ(providers.size(), 1);
    // The budget is far larger than the image, so it is the ceiling that refuses it. The batch
    // must still say too large, and not just unreadable, although the bytes were let go.
    const ShelfDropLoader::Batch batch = loadNow(providers, 30, 0, 300 * kMiB);
    EXPECT_TRUE(batch.payloads.isEmpty());
    EXPECT_EQ(batch.failed, 1);
    EXPECT_EQ(batch.byteLimited, 1);
}

}  // namespace
}  // namespace quillmoor
