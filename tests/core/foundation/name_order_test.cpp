#include <gtest/gtest.h>

#include <QtCore/QLocale>

#include "core/foundation/name_order.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

int sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(LocalizedStandardCompare, ComparesDigitRunsByValueAndIgnoresCase) {
    struct Case {
        QString a;
        QString b;
        int expected;
    };
    const QList<Case> cases{
        {u"Headphones 2"_s, u"Headphones 10"_s, -1},
        {u"Headphones 10"_s, u"Headphones 2"_s, 1},
        {u"file9"_s, u"file10"_s, -1},
        {u"aardvark"_s, u"Zeta"_s, -1},
        {u"Zeta"_s, u"aardvark"_s, 1},
        {u"AirPods"_s, u"airpods"_s, 0},
        {u""_s, u"a"_s, -1},
        {u"Speaker"_s, u"Speaker"_s, 0},
    };
    // The C locale's own collation knows no numbers; the order must not depend on it.
    const QLocale saved;
    for (const QLocale& locale : {QLocale::system(), QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::French, QLocale::France)}) {
        QLocale::setDefault(locale);
        for (const Case& c : cases) {
            EXPECT_EQ(sign(localizedStandardCompare(c.a, c.b)), c.expected)
                << locale.name().toStdString() << ": " << c.a.toStdString() << " vs " << c.b.toStdString();
        }
    }
    QLocale::setDefault(saved);
}

}  // namespace
}  // namespace quillmoor
