#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTranslator>

#include "core/foundation/count_text.h"

using namespace quillmoor;

namespace {

// Stands in for a loaded translation of one count text.
class OneText : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int n) const override {
        if (QByteArrayView(context) != "Test" || QByteArrayView(source) != "%n agent(s)")
            return {};
        return n == 1 ? QStringLiteral("%n Agent") : QStringLiteral("%n Agenten");
    }
    bool isEmpty() const override { return false; }
};

}  // namespace

TEST(CountText, EnglishEndingsResolveForZeroOneAndMany) {
    const struct {
        const char* source;
        qint64 count;
        const char* text;
    } cases[] = {
        {"%n agent(s)", 0, "0 agents"},
        {"%n agent(s)", 1, "1 agent"},
        {"%n agent(s)", 2, "2 agents"},
        {"Sent %n item(s) with AirDrop", 1, "Sent 1 item with AirDrop"},
        {"%n box(es) and %n fox(es)", 2, "2 boxes and 2 foxes"},
        {"%1 of %n task(s)", 1, "%1 of 1 task"},
        {"%n more line(s) (shown below)", 1, "1 more line (shown below)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countText("Test", c.source, c.count), QString::fromUtf8(c.text)) << c.source << " " << c.count;
    // Qt's plural forms take an int: a larger count still reads in the plural.
    EXPECT_EQ(countText("Test", "%n agent(s)", qint64(1) << 40), QStringLiteral("2147483647 agents"));
}

TEST(CountText, ALoadedTranslationIsUsedAsItIs) {
    OneText translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    EXPECT_EQ(countText("Test", "%n agent(s)", 1), QStringLiteral("1 Agent"));
    EXPECT_EQ(countText("Test", "%n agent(s)", 2), QStringLiteral("2 Agenten"));
    // Texts it does not translate still resolve their English endings.
    EXPECT_EQ(countText("Test", "%n task(s)", 1), QStringLiteral("1 task"));
    QCoreApplication::removeTranslator(&translator);
}
