/*
 * Pins down how a notice destination travels inside an event id. The tests write an id with
 * eventID, read it back with fromEventID and compare the result with the destination they began
 * with. A module or link puts its own prefix before the unique part, while a panel leaves the id
 * as it is, so whatever cannot be parsed as one of the first two reads back as a panel.
 */
#include <gtest/gtest.h>

#include "core/crown/notice_destination.h"

using namespace Qt::StringLiterals;

namespace quillmoor::notice_destination_test {
namespace {

TEST(NoticeDestination, EventIdsCarryTheDestination) {
    EXPECT_EQ(NoticeDestination::module(QuillmoorModuleID::today).eventID(u"nudge"), u"module:today:nudge"_s);
    EXPECT_EQ(NoticeDestination::link(QUrl(u"https://example.com/a?b=c"_s)).eventID(u"u1"),
              u"link:u1:https://example.com/a?b=c"_s);
    EXPECT_EQ(NoticeDestination::panel().eventID(u"plain"), u"plain"_s);
}

TEST(NoticeDestination, ReadingBackAnIdNeverFails) {
    const auto module = [](QuillmoorModuleID id) { return NoticeDestination::module(id); };
    const auto link = [](const char* url) { return NoticeDestination::link(QUrl(QString::fromLatin1(url))); };
    // The rows vary one part at a time. The module name must match exactly, including case, and be
    // followed by a non-empty unique part, which may itself hold colons, as in meeting:12. A link
    // needs a non-empty unique part and a valid URL that starts with lower-case https, so http,
    // HTTPS and a host with a space end as a panel.
    const struct {
        const char* id;
        NoticeDestination expected;
    } cases[] = {
        {"module:today:nudge", module(QuillmoorModuleID::today)},
        {"module:calendar:meeting:12", module(QuillmoorModuleID::calendar)},
        {"module:today", NoticeDestination::panel()},
        {"module:today:", NoticeDestination::panel()},
        {"module:Today:nudge", NoticeDestination::panel()},
        {"module:tomorrow:nudge", NoticeDestination::panel()},
        {"link:u:https://example.com/path?q=1", link("https://example.com/path?q=1")},
        {"link:u:http://example.com", NoticeDestination::panel()},
        {"link:u:HTTPS://example.com", NoticeDestination::panel()},
        {"link:u:example.com", NoticeDestination::panel()},
        {"link:u:https://exa mple.com", NoticeDestination::panel()},
        {"link::https://example.com", NoticeDestination::panel()},
        {"other:a:b", NoticeDestination::panel()},
        {"", NoticeDestination::panel()},
        {"::::", NoticeDestination::panel()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoticeDestination::fromEventID(QString::fromLatin1(c.id)), c.expected) << c.id;
}

TEST(NoticeDestination, ModulesAndHttpsLinksSurviveTheRoundTrip) {
    QList<NoticeDestination> destinations;
    for (QuillmoorModuleID id : kAllQuillmoorModules)
        destinations.append(NoticeDestination::module(id));
    destinations.append(NoticeDestination::link(QUrl(u"https://example.com"_s)));
    // The port, the path colon, the query and the fragment check that parsing stops splitting once
    // it reaches the URL.
    destinations.append(NoticeDestination::link(QUrl(u"https://example.com:8443/a/b:c?x=1#top"_s)));
    for (const auto& d : destinations) {
        const QString id = d.eventID(u"unique-1");
        EXPECT_EQ(NoticeDestination::fromEventID(id), d) << id.toStdString();
    }
    // A panel id that happens to have another destination's form reads back as that one.
    EXPECT_EQ(NoticeDestination::fromEventID(NoticeDestination::panel().eventID(u"module:notes:x")),
              NoticeDestination::module(QuillmoorModuleID::notes));
    EXPECT_TRUE(NoticeDestination::fromEventID(NoticeDestination::panel().eventID(u"plain")).isPanel());
}

TEST(NoticeDestination, AccessorsNameWhatWasChosen) {
    const auto m = NoticeDestination::module(QuillmoorModuleID::shelf);
    EXPECT_EQ(m.moduleID(), QuillmoorModuleID::shelf);
    EXPECT_FALSE(m.url());
    const auto l = NoticeDestination::link(QUrl(u"https://example.com"_s));
    EXPECT_EQ(l.url(), QUrl(u"https://example.com"_s));
    EXPECT_FALSE(l.moduleID() || l.isPanel());
}

}  // namespace
}  // namespace quillmoor::notice_destination_test
