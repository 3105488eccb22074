#include <gtest/gtest.h>

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include "core/foundation/preferences.h"

namespace quillmoor {
namespace {

// A damaged preferences file is rewritten with the keys the app knows only, so every key
// the sources declare (a "...Key" text constant, or a store key) must be one of them, or
// a damaged file would lose it.
TEST(PreferenceKeys, EveryKeyTheSourcesDeclareIsKnown) {
    const QRegularExpression declared(
        QString::fromLatin1(R"re(\b[A-Za-z]*Key(?:\[\])?\s*=\s*"([^"]+)"|\bKey<[^>]+>\s+\w+\{"([^"]+)"\})re"));
    QStringList unknown;
    int found = 0;
    // QuillmoorMCP, plain C++, reads no preferences: its "...Key" members name JSON members.
    for (const auto* part : {"core", "app", "loadable"}) {
        QDirIterator it(QStringLiteral(QUILLMOOR_SOURCE_DIR) + u'/' + QLatin1StringView(part),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = declared.globalMatch(text); match.hasNext();) {
                const auto m = match.next();
                const QString key = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
                ++found;
                if (!isKnownPreferenceKey(key))
                    unknown << key + QStringLiteral(" in ") + file.fileName();
            }
        }
    }
    EXPECT_GT(found, 50);
    EXPECT_TRUE(unknown.isEmpty()) << "Add these to the known keys in src/core/foundation/preference_keys.cpp:\n"
                                   << unknown.join(u'\n').toStdString();
    EXPECT_FALSE(isKnownPreferenceKey(QStringLiteral("k")));
    EXPECT_FALSE(isKnownPreferenceKey(QStringLiteral("demoMode\u00e9")));
}

}  // namespace
}  // namespace quillmoor
