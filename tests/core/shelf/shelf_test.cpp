/*
 * Checks the shelf's rules in memory: how drops are combined, ordered and trimmed, how items are
 * identified, and how shelf and preferences survive JSON. Items are merged by identity, not by id,
 * so a repeated drop refreshes or replaces what is there and does not add a second entry.
 * Admission reports which old items were displaced and which new copies went unused, so that a
 * caller can delete their files. Further tests cover the drop target, the texts shown after a drop
 * and the watch that tells finished downloads from partial ones.
 */
#include <gtest/gtest.h>

#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include "core/foundation/json.h"
#include "core/foundation/uuid_text.h"
#include "core/shelf/download_watch.h"
#include "core/shelf/shelf.h"
#include "core/shelf/shelf_ingress.h"
#include "core/shelf/shelf_preferences.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Items known by a label, so a shelf's order reads as a short string.
class Catalog {
public:
    // The labels a, b, c and t run from newest to oldest (30, 20, 10, 5) and serve as the shelf
    // before a drop; nearly all the others arrive later, at 100. The texts t, dupT and rT share
    // content F1, while GONE matches nothing on any shelf.
    Catalog() {
        file("a", "/tmp/a", 30);
        file("b", "/tmp/b", 20);
        file("c", "/tmp/c", 10);
        owned("t", "F1", 5);
        owned("n1", "N1", 100);
        owned("n2", "N2", 100);
        owned("n3", "N3", 100);
        owned("n1b", "N1", 100);  // the same content as n1, prepared separately
        owned("dupT", "F1", 100);
        repeat("rT", "F1", 100);
        repeat("rGone", "GONE", 100);
        // The two paths differ in spelling but clean to the same file. The reference points into
        // the hash and may dangle after the next insert, so the size is set before p2 is added.
        ShelfItem& p1 = file("p1", "/tmp/same/", 100);
        p1.byteCount = 5;
        file("p2", "/tmp/./same", 101);
    }

    // Keeps the order of the labels, and an empty string gives an empty list. A misspelt label
    // gives a default item, which labels() then shows as "?".
    QList<ShelfItem> items(const char* labels) const {
        QList<ShelfItem> list;
        for (const QString& label : QString::fromLatin1(labels).split(u' ', Qt::SkipEmptyParts))
            list.append(m_items.value(label));
        return list;
    }
    // Looks items up by id and not by content, so a test can see which of two equal items
    // survived.
    QString labels(const QList<ShelfItem>& list) const {
        QStringList out;
        for (const ShelfItem& item : list)
            out.append(m_labels.value(item.id, QStringLiteral("?")));
        return out.join(u' ');
    }
    // The label must exist: find() gives the end iterator for an unknown one, which must not be
    // read.
    const ShelfItem& operator[](const char* label) const { return m_items.find(QString::fromLatin1(label)).value(); }

private:
    // Gives the item a fresh id, so equal content never means equal id. The returned reference
    // lasts only until the next insert.
    ShelfItem& add(const char* label, ShelfItem item) {
        item.id = QUuid::createUuid();
        m_labels.insert(item.id, QString::fromLatin1(label));
        return m_items.insert(QString::fromLatin1(label), item).value();
    }
    ShelfItem& file(const char* label, const char* path, double at) {
        ShelfItem item;
        item.kind = ShelfItemKind::file;
        item.name = QString::fromLatin1(label);
        item.addedAt = at;
        item.path = QString::fromLatin1(path);
        return add(label, item);
    }
    // The storedName marks the item as having a copy of its own. If such an incoming item loses
    // out, it must turn up among the unused ones.
    void owned(const char* label, const char* fingerprint, double at) {
        ShelfItem item;
        item.kind = ShelfItemKind::text;
        item.name = QString::fromLatin1(label);
        item.addedAt = at;
        item.fingerprint = QString::fromLatin1(fingerprint);
        item.storedName = QStringLiteral("X/%1.txt").arg(QString::fromLatin1(label));
        add(label, item);
    }
    // Carries a fingerprint but no storedName: the content was known to be on the shelf already,
    // so no copy was made. It can refresh an item but cannot stand in for one.
    void repeat(const char* label, const char* fingerprint, double at) {
        ShelfItem item;
        item.kind = ShelfItemKind::text;
        item.addedAt = at;
        item.fingerprint = QString::fromLatin1(fingerprint);
        add(label, item);
    }

    QHash<QString, ShelfItem> m_items;
    QHash<QUuid, QString> m_labels;
};

TEST(Shelf, AdmitsBatchesCombiningRepeatsAndTrimming) {
    const Catalog catalog;
    // In "a b t" plus "n1 rT" with room for 3, rT resolves to t, which moves to the front behind
    // n1. That gives n1 t a b, and b drops off the end. Unused lists only incoming items with a
    // copy of their own, which is why p1 and rGone vanish without mention. keptIdentities counts
    // distinct incoming identities that ended up on the shelf: 1 for "n1 n1b", and also 1 for
    // dupT, whose content is kept through t.
    const struct {
        const char* name;
        const char* before;
        const char* incoming;
        qint64 capacity;
        const char* after;
        const char* displaced;
        const char* unused;
        qsizetype keptIdentities;
    } cases[] = {
        {"an empty batch only trims", "a b c t", "", 2, "a b", "c t", "", 0},
        {"capacity 0 empties the shelf", "a b", "n1", 0, "", "a b", "n1", 0},
        {"a negative capacity too", "a b", "n1", -3, "", "a b", "n1", 0},
        {"a batch beyond the capacity keeps its first items", "a b", "n1 n2 n3", 2, "n1 n2", "a b", "n3", 2},
        {"a repeat moves the oldest text into the batch", "a b t", "n1 rT", 3, "n1 t a", "b", "", 2},
        {"owned content already on the shelf is combined", "t a", "dupT", 10, "t a", "", "dupT", 1},
        {"two incoming copies of one content leave the later", "a", "n1 n1b", 10, "n1b a", "", "n1", 1},
        {"two paths of one file leave the later", "a", "p1 p2", 10, "p2 a", "", "", 1},
        {"a repeat of something gone is skipped", "a", "rGone", 10, "a", "", "", 0},
        {"new items go to the front in drop order", "a", "n1 n2", 10, "n1 n2 a", "", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shelf shelf(catalog.items(c.before));
        const Shelf::BatchAdmission result = shelf.admitBatch(catalog.items(c.incoming), c.capacity);
        EXPECT_EQ(catalog.labels(shelf.items), QString::fromLatin1(c.after));
        EXPECT_EQ(catalog.labels(result.displacedOld), QString::fromLatin1(c.displaced));
        EXPECT_EQ(catalog.labels(result.unusedPrepared), QString::fromLatin1(c.unused));
        EXPECT_EQ(result.keptIncomingIdentityCount, c.keptIdentities);
    }
}

TEST(Shelf, ARefreshedItemKeepsItsOwnFieldsAndTakesTheNewTimeSizeAndBookmark) {
    const Catalog catalog;
    Shelf shelf(catalog.items("a b t"));
    shelf.admitBatch(catalog.items("n1 rT"), 3);
    // Looked up by the old id, since the repeat must not replace the item's id.
    const ShelfItem text = *shelf.item(catalog["t"].id);
    EXPECT_EQ(text.addedAt, 100);  // the repeat's drop time
    // The repeat has neither a stored file nor a name; taking over its empty fields would cut t
    // off from its copy.
    EXPECT_EQ(text.storedName, catalog["t"].storedName);
    EXPECT_EQ(text.name, QStringLiteral("t"));

    // The later of two drops of one file stands at the earlier one's place with the
    // earlier one's time and size.
    Shelf paths(catalog.items("a"));
    paths.admitBatch(catalog.items("p1 p2"), 10);
    const ShelfItem kept = paths.items.first();
    EXPECT_EQ(kept.id, catalog["p2"].id);
    // p2 was dropped at 101 but takes p1's time of 100.
    EXPECT_EQ(kept.addedAt, 100);
    EXPECT_EQ(kept.byteCount, 5);

    ShelfItem again = catalog["a"];
    // A new id on the same path: the identity still matches, so this is the same file dropped
    // again.
    again.id = QUuid::createUuid();
    again.addedAt = 500;
    again.bookmark = QByteArray("mark");
    Shelf single(catalog.items("b a"));
    // The returned list holds displaced items. Here the drop merges into an existing one, so
    // nothing is pushed out.
    EXPECT_TRUE(single.add(again, 10).isEmpty());
    // The refreshed item moves from second place to the front and keeps its old id, so references
    // to that id stay valid.
    EXPECT_EQ(single.items.first().id, catalog["a"].id);
    EXPECT_EQ(single.items.first().bookmark, QByteArray("mark"));
    EXPECT_EQ(single.items.first().addedAt, 500);
    // c makes three items where 2 are allowed, so one is displaced.
    EXPECT_EQ(single.add(catalog["c"], 2).size(), 1);  // the trim after adding
}

TEST(Shelf, RemovesExpiresAndUpdates) {
    const Catalog catalog;
    Shelf shelf(catalog.items("a b c t"));
    // a at 30, b at 20, c at 10, t at 5; one day is 86,400 s.
    EXPECT_TRUE(shelf.expire(86420, 0).isEmpty());
    // Zero days means that nothing expires, and a negative number is treated the same way.
    EXPECT_TRUE(shelf.expire(86420, -1).isEmpty());
    // The cut-off is 86,420 - 86,400 = 20. Only items strictly older go: c at 10 and t at 5.
    EXPECT_EQ(catalog.labels(shelf.expire(86420, 1)), QStringLiteral("c t"));  // b at the cut-off stays
    EXPECT_EQ(catalog.labels(shelf.items), QStringLiteral("a b"));

    // An unknown id is ignored and the result lists just what was really removed.
    EXPECT_TRUE(shelf.remove({QUuid::createUuid()}).isEmpty());
    EXPECT_EQ(catalog.labels(shelf.remove({catalog["b"].id})), QStringLiteral("b"));
    shelf.update(catalog["a"].id, QStringLiteral("/moved/a"), std::nullopt);
    EXPECT_EQ(shelf.items.first().path, QStringLiteral("/moved/a"));
    EXPECT_EQ(catalog.labels(shelf.removeAll()), QStringLiteral("a"));
    EXPECT_TRUE(shelf.isEmpty());
}

TEST(ShelfItem, IdentityIsTheFirstOfLinkContentPathAndId) {
    // Replaces the home folder, so that "~" below expands to a known path.
    testing::TempHome home;
    ShelfItem item;
    item.id = QUuid::createUuid();
    // The id is the last resort. From here on a stronger field is added at each step while the
    // weaker ones stay set, so the checks prove the precedence.
    EXPECT_EQ(item.identity(), QStringLiteral("id:") + uuidText(item.id));
    // The tilde is expanded, and the double slash, the "./" and the trailing slash disappear.
    // Without this, one file could be on the shelf twice.
    item.path = QStringLiteral("~/notes//./a.txt/");
    EXPECT_EQ(item.identity(), QStringLiteral("path:") + home.path() + QStringLiteral("/notes/a.txt"));
    // The ".." is resolved within the text; the test creates no such folder.
    item.path = QStringLiteral("/tmp/x/../y/");
    EXPECT_EQ(item.identity(), QStringLiteral("path:/tmp/y"));
    item.fingerprint = QStringLiteral("abc");
    EXPECT_EQ(item.identity(), QStringLiteral("content:abc"));
    item.link = QStringLiteral("https://example.com/a");
    EXPECT_EQ(item.identity(), QStringLiteral("link:https://example.com/a"));
}

TEST(ShelfItem, SizeDescription) {
    // The decimal separator depends on the default locale, which is shared by the whole process.
    // It is therefore fixed for the cases and restored at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Folders and links show their kind even when a byte count is set. The others show it only
    // when the size is unknown. With units of 1,000, 1234 bytes come to 1.2 kB.
    const struct {
        ShelfItemKind kind;
        std::optional<qint64> bytes;
        const char* text;
    } cases[] = {
        {ShelfItemKind::folder, 4096, "Folder"}, {ShelfItemKind::link, 10, "Link"},
        {ShelfItemKind::file, std::nullopt, "File"}, {ShelfItemKind::image, std::nullopt, "Image"},
        {ShelfItemKind::text, std::nullopt, "Text"}, {ShelfItemKind::text, 12, "12 bytes"},
        {ShelfItemKind::file, 1234, "1.2 kB"},  // decimal units
        {ShelfItemKind::image, 5'300'000, "5.3 MB"},
    };
    for (const auto& c : cases) {
        ShelfItem item;
        item.kind = c.kind;
        item.byteCount = c.bytes;
        EXPECT_EQ(item.sizeDescription(), QString::fromUtf8(c.text)) << c.text;
    }
    QLocale::setDefault(saved);
}

TEST(Shelf, ReadsTolerantlyAndWritesOnlyPresentFields) {
    // One bad entry must cost only itself, so good items stand before and after the broken ones.
    // The third entry's bookmark lacks the "==" padding that the first has, which is enough to
    // skip it. Unknown keys such as "extra" are ignored.
    const QByteArray json = R"({"items":[
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"text","name":"Note","addedAt":12.5,
         "byteCount":3,"storedName":"6F9619FF-8B86-D011-B42D-00C04FC964FF/Note.txt","fingerprint":"ab",
         "bookmark":"bWFyaw==","path":null,"extra":1},
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC964F0","kind":"video","name":"x","addedAt":1},
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC964F1","kind":"file","name":"x","addedAt":1,"bookmark":"bWFyaw"},
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC964F2","kind":"file","addedAt":1},
        {"id":"6f9619ff-8b86-d011-b42d-00c04fc964f3","kind":"link","name":"e.com","addedAt":"1"},
        "not an item",
        {"id":"not-a-uuid","kind":"file","name":"x","addedAt":1},
        {"id":"6f9619ff-8b86-d011-b42d-00c04fc964f4","kind":"link","name":"e.com","addedAt":2,"link":"https://e.com"}
    ]})";
    const auto shelf = json::decode<Shelf>(json, json::KeyStyle::Exact);
    ASSERT_TRUE(shelf.has_value());
    ASSERT_EQ(shelf->count(), 2);  // unknown kind, bad Base64, missing name, wrong types skipped
    const ShelfItem& note = shelf->items.at(0);
    EXPECT_EQ(note.bookmark, QByteArray("mark"));
    // An explicit null reads like a missing field, so the path is left out again when the item is
    // written.
    EXPECT_EQ(note.path, std::nullopt);
    EXPECT_EQ(shelf->items.at(1).link, QStringLiteral("https://e.com"));

    const QJsonObject written = note.toJson().toObject();
    // The id is written in upper case, although lower case is accepted when reading, as the last
    // item shows.
    EXPECT_EQ(written.value(u"id").toString(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_EQ(written.value(u"bookmark").toString(), QStringLiteral("bWFyaw=="));
    EXPECT_FALSE(written.contains(u"path"));
    EXPECT_FALSE(written.contains(u"link"));
    EXPECT_EQ(json::decode<Shelf>(QJsonDocument(shelf->toJson().toObject()).toJson(), json::KeyStyle::Exact), *shelf);
    // An empty shelf still writes its items array.
    EXPECT_EQ(QJsonDocument(Shelf().toJson().toObject()).toJson(QJsonDocument::Compact), QByteArray(R"({"items":[]})"));

    // A missing or null list means an empty shelf. A wrong type at the top or for "items" fails
    // the whole read, so damaged data cannot pass for an empty shelf.
    const struct {
        const char* json;
        bool readable;
        qsizetype count;
    } tops[] = {
        {"{}", true, 0}, {R"({"items":null})", true, 0}, {"[]", false, 0},
        {R"({"items":{}})", false, 0}, {R"({"items":"x"})", false, 0},
    };
    for (const auto& t : tops) {
        const auto read = json::decode<Shelf>(QByteArray(t.json), json::KeyStyle::Exact);
        EXPECT_EQ(read.has_value(), t.readable) << t.json;
        if (read) {
            EXPECT_EQ(read->count(), t.count);
        }
    }
}

TEST(ShelfPreferences, ReadsClampedAndKeepsTheRangeWhenSet) {
    // Numbers out of range are clamped: capacity to 5 to 100, days to at least 0. A capacity or
    // day count of the wrong type, or with a fraction, fails the whole read, while a
    // collectDownloads of the wrong type just counts as false. Missing and null fields take the
    // defaults 30, 0 and false.
    const struct {
        const char* json;
        bool readable;
        qint64 capacity;
        qint64 days;
        bool collect;
    } cases[] = {
        {R"({"capacity":2})", true, 5, 0, false},
        {R"({"capacity":500,"autoClearDays":7,"collectDownloads":true})", true, 100, 7, true},
        {R"({})", true, 30, 0, false},
        {R"({"capacity":null,"autoClearDays":-3})", true, 30, 0, false},
        {R"({"capacity":12,"collectDownloads":"yes"})", true, 12, 0, false},
        {R"({"capacity":"10"})", false, 0, 0, false},
        {R"({"capacity":10.5})", false, 0, 0, false},
        {R"({"autoClearDays":true})", false, 0, 0, false},
        {R"([30])", false, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = json::decode<ShelfPreferences>(QByteArray(c.json), json::KeyStyle::Exact);
        ASSERT_EQ(read.has_value(), c.readable);
        if (!read)
            continue;
        EXPECT_EQ(read->capacity(), c.capacity);
        EXPECT_EQ(read->autoClearDays(), c.days);
        EXPECT_EQ(read->collectDownloads(), c.collect);
    }
    ShelfPreferences preferences;
    EXPECT_EQ(preferences, ShelfPreferences(30, 0, false));
    // The setter clamps as reading does, so 0 becomes the minimum of 5 and does not mean an empty
    // shelf.
    preferences.setCapacity(0);
    EXPECT_EQ(preferences.capacity(), 5);
    preferences.setAutoClearDays(-1);
    EXPECT_EQ(preferences.autoClearDays(), 0);
    // The constructor clamps as well, so out-of-range arguments compare equal to the limits.
    EXPECT_EQ(ShelfPreferences(1000, -5, true), ShelfPreferences(100, 0, true));
    // QJsonObject keeps its keys sorted, so the exact text can be compared.
    EXPECT_EQ(QJsonDocument(preferences.toJson().toObject()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"autoClearDays":0,"capacity":5,"collectDownloads":false})"));
}

TEST(ShelfDropTarget, LeadingHalfKeepsTheDropOnTheShelf) {
    using T = ShelfDropTarget;
    // For a width of 300 the middle is 150, which still belongs to the leading half; 150.5 does
    // not. A zero width or a position that is not a number falls back to the shelf. With the last
    // flag off or the option held, even a drop at 10 goes to airDrop.
    const struct {
        double x;
        double width;
        bool option;
        bool enabled;
        T target;
    } cases[] = {
        {10, 300, false, false, T::airDrop}, {10, 300, true, true, T::airDrop},  {150, 300, false, true, T::shelf},
        {150.5, 300, false, true, T::airDrop}, {999, 0, false, true, T::shelf}, {qQNaN(), 300, false, true, T::shelf},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseShelfDropTarget(c.x, c.width, c.option, c.enabled), c.target) << c.x << " of " << c.width;
    EXPECT_EQ(shelfDropTargetFromRaw(u"airDrop"), T::airDrop);
    // The match is case-sensitive, and an unknown name gives no value instead of a default.
    EXPECT_EQ(shelfDropTargetFromRaw(u"AirDrop"), std::nullopt);
}

TEST(ShelfIngress, BudgetLabelsAndSummary) {
    // Attempted is the smaller of total and capacity, omitted is the rest, and negative input
    // counts as 0. So 12 items with room for 10 give 10 and 2, and a capacity of -1 omits all 5.
    const struct {
        qint64 total, capacity, attempted, omitted;
    } budgets[] = {{12, 10, 10, 2}, {3, 10, 3, 0}, {5, -1, 0, 5}, {-2, 4, 0, 0}};
    for (const auto& b : budgets) {
        const ShelfIngressBudget budget(b.total, b.capacity);
        EXPECT_EQ(budget.attempted, b.attempted) << b.total << "/" << b.capacity;
        EXPECT_EQ(budget.omitted, b.omitted) << b.total << "/" << b.capacity;
    }
    EXPECT_EQ(ShelfSelectionLabel::airDrop(0), QStringLiteral("Send everything on the shelf with KDE Connect"));
    // A count of zero or less means that nothing is selected, and the label then speaks of the
    // whole shelf.
    EXPECT_EQ(ShelfSelectionLabel::airDrop(-1), QStringLiteral("Send everything on the shelf with KDE Connect"));
    EXPECT_EQ(ShelfSelectionLabel::airDrop(1), QStringLiteral("Send selected item with KDE Connect"));
    EXPECT_EQ(ShelfSelectionLabel::airDrop(7), QStringLiteral("Send selected items with KDE Connect"));

    using O = ShelfDropSummary::Outcome;
    // The arguments are not in the order of the text: the second is the number beyond the limit,
    // the fourth the repeats. Zero counts are left out, except for the leading one.
    EXPECT_EQ(ShelfDropSummary::detail(3, 4, 0, 2, 2, O::kept),
              QStringLiteral("3 items kept \u00B7 2 repeats combined \u00B7 4 beyond the limit \u00B7 2 too large"));
    EXPECT_EQ(ShelfDropSummary::detail(0, 0, 0, 0, 0, O::kept), QStringLiteral("0 items kept"));
    EXPECT_EQ(ShelfDropSummary::detail(2, 0, 1, 0, 0, O::ready), QStringLiteral("2 items ready \u00B7 1 unavailable"));
    // One of a kind reads in the singular.
    EXPECT_EQ(ShelfDropSummary::detail(1, 0, 0, 1, 0, O::kept), QStringLiteral("1 item kept \u00B7 1 repeat combined"));
    EXPECT_EQ(ShelfDropSummary::detail(1, 0, 0, 0, 0, O::ready), QStringLiteral("1 item ready"));
}

// Names the element type, which lets the nested braces in the tables below turn into entries.
QList<DownloadEntry> listing(std::initializer_list<DownloadEntry> entries) {
    return QList<DownloadEntry>(entries);
}

TEST(DownloadWatch, ReportsEachFinishedDownloadOnce) {
    DownloadWatch watch(listing({{QStringLiteral("old.zip"), 10, false}, {QStringLiteral("empty.txt"), 0, false}}));
    // What was there at the start is never collected, even when it changes.
    EXPECT_TRUE(watch.finished(listing({{QStringLiteral("old.zip"), 99, false}})).isEmpty());

    // One watch sees all the steps, so their order matters. In the first, names with a partial
    // suffix are skipped whatever their case, as are the dot file and the empty new.txt, and
    // archive.zip waits while archive.zip.download lies beside it. An entry with the flag set,
    // such as "folder", is reported even at size 0. In the fourth, movie.mp4 is missing from a
    // complete listing and so forgotten, which makes it new again in the fifth.
    const struct {
        QList<DownloadEntry> entries;
        QStringList reported;
    } steps[] = {
        {listing({{u"movie.mp4.crdownload"_qs, 500, false}, {u"Report.PDF.Part"_qs, 10, false},
                  {u".DS_Store"_qs, 10, false}, {u"folder"_qs, 0, true}, {u"new.txt"_qs, 0, false},
                  {u"archive.zip"_qs, 10, false}, {u"archive.zip.download"_qs, 0, true}}),
         {u"folder"_qs}},
        {listing({{u"movie.mp4"_qs, 900, false}, {u"folder"_qs, 0, true}, {u"new.txt"_qs, 4, false},
                  {u"archive.zip"_qs, 10, false}, {u"name."_qs, 1, false}, {u"plain"_qs, 1, false}}),
         {u"movie.mp4"_qs, u"new.txt"_qs, u"archive.zip"_qs, u"name."_qs, u"plain"_qs}},
        {listing({{u"movie.mp4"_qs, 900, false}, {u"archive.zip"_qs, 10, false}}), {}},
        {listing({{u"archive.zip"_qs, 10, false}}), {}},  // movie.mp4 deleted
        {listing({{u"movie.mp4"_qs, 900, false}, {u"archive.zip"_qs, 10, false}}), {u"movie.mp4"_qs}},
    };
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(++n);
        EXPECT_EQ(watch.finished(step.entries), step.reported);
    }
}

TEST(DownloadWatch, AListingCutShortForgetsNothingAndABaselineNameIsNeverReported) {
    DownloadWatch watch(listing({{u"old.zip"_qs, 10, false}}));
    EXPECT_EQ(watch.finished(listing({{u"old.zip"_qs, 10, false}, {u"new.zip"_qs, 10, false}})),
              QStringList{u"new.zip"_qs});
    // Neither name is in a listing that stopped short: both may still be there.
    EXPECT_TRUE(watch.finished(listing({{u"other.txt"_qs, 0, false}}), false).isEmpty());
    // new.zip was reported before the short listing and is still remembered, so it does not come
    // up twice.
    EXPECT_TRUE(watch.finished(listing({{u"old.zip"_qs, 10, false}, {u"new.zip"_qs, 10, false}})).isEmpty());
    // Gone and back: a download is new again, a name from the start never is.
    EXPECT_TRUE(watch.finished(listing({})).isEmpty());
    // The complete, empty listing made the watch forget new.zip, but old.zip remains excluded for
    // good as part of the baseline.
    EXPECT_EQ(watch.finished(listing({{u"old.zip"_qs, 10, false}, {u"new.zip"_qs, 10, false}})),
              QStringList{u"new.zip"_qs});

    // A first listing that stopped short could hide any old name: nothing is reported.
    DownloadWatch blind(listing({{u"a"_qs, 1, false}}), false);
    // "b" may have been there from the start without being listed, so reporting it could collect
    // an old file.
    EXPECT_TRUE(blind.finished(listing({{u"b"_qs, 1, false}})).isEmpty());
}

}  // namespace
}  // namespace quillmoor
