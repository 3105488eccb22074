#include <gtest/gtest.h>

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVirtualObject>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include "app/platform/portal_color_picking.h"
#include "app/platform/own_pasteboard.h"
#include "app/modules/fake_item_providers.h"
#include "support/private_bus.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// The desktop portal's screenshot interface as far as picking goes: PickColor answers
// with its request path, then the request's Response follows with what `answer` says.
class FakeColorPortal final : public QDBusVirtualObject {
public:
    explicit FakeColorPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~FakeColorPortal() override {
        m_bus.unregisterService(u"org.freedesktop.portal.Desktop"_s);
        m_bus.unregisterObject(u"/org/freedesktop/portal/desktop"_s);
    }

    enum class Answer { color, cancelled, noPicker, refuseCall };
    Answer answer = Answer::color;
    double red = 1, green = 0, blue = 0;
    int calls = 0;

    bool join() {
        return m_bus.registerVirtualObject(u"/org/freedesktop/portal/desktop"_s, this) &&
               m_bus.registerService(u"org.freedesktop.portal.Desktop"_s);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != u"org.freedesktop.portal.Screenshot"_s || message.member() != u"PickColor"_s)
            return false;
        ++calls;
        if (answer == Answer::refuseCall) {
            connection.send(message.createErrorReply(u"org.freedesktop.DBus.Error.UnknownMethod"_s, u"no"_s));
            return true;
        }
        const QVariant options = message.arguments().value(1);
        const QVariantMap map = options.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(options)
                                                                      : options.toMap();
        const QString token = map.value(u"handle_token"_s).toString();
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString path = u"/org/freedesktop/portal/desktop/request/"_s + sender + u'/' + token;
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        QVariantMap results;
        if (answer == Answer::color) {
            QDBusArgument color;
            color.beginStructure();
            color << red << green << blue;
            color.endStructure();
            results.insert(u"color"_s, QVariant::fromValue(color));
        }
        const uint code = answer == Answer::color ? 0 : answer == Answer::cancelled ? 1 : 2;
        QDBusMessage response = QDBusMessage::createSignal(path, u"org.freedesktop.portal.Request"_s, u"Response"_s);
        response << code << results;
        connection.send(response);
        return true;
    }

private:
    QDBusConnection m_bus;
};

TEST(PortalColorPicking, APickedColourGoesToTheClipboardAndTheCallerElseToTheFallback) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "no dbus-daemon";
    FakeColorPortal portal(bus.connect());
    ASSERT_TRUE(portal.join());
    PortalColorPicking picking(bus.connect());
    QStringList picked;
    int fallbacks = 0;
    picking.fallback = [&fallbacks](std::function<void(const QString&)> completion) {
        ++fallbacks;
        completion(u"#010203"_s);
    };
    struct Case {
        FakeColorPortal::Answer answer;
        QStringList picked;  // what the caller heard
        int fallbacks;
    };
    const QList<Case> cases{
        {FakeColorPortal::Answer::color, {u"#FF0000"_s}, 0},
        {FakeColorPortal::Answer::cancelled, {}, 0},
        {FakeColorPortal::Answer::noPicker, {u"#010203"_s}, 1},
        {FakeColorPortal::Answer::refuseCall, {u"#010203"_s}, 1},
    };
    for (const Case& c : cases) {
        picked.clear();
        fallbacks = 0;
        QGuiApplication::clipboard()->setText(u"before"_s);
        portal.answer = c.answer;
        const int callsBefore = portal.calls;
        picking.pick([&picked](const QString& hex) { picked << hex; });
        ASSERT_TRUE(picking.isPicking());
        ASSERT_TRUE(testing::pumpUntil([&] { return portal.calls > callsBefore && !picking.isPicking(); }));
        EXPECT_EQ(picked, c.picked) << int(c.answer);
        EXPECT_EQ(fallbacks, c.fallbacks) << int(c.answer);
        if (c.answer == FakeColorPortal::Answer::color) {
            EXPECT_EQ(QGuiApplication::clipboard()->text(), u"#FF0000"_s);
            // Not marked as the app's own copy: the clipboard history records a picked colour.
            EXPECT_NE(OwnPasteboard::changeCount(), std::optional<int>(OwnPasteboard::currentChangeCount()));
        }
        if (c.answer == FakeColorPortal::Answer::cancelled) {
            EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s) << "a cancel leaves the clipboard";
        }
    }
}

}  // namespace
}  // namespace quillmoor
