#include "core/foundation/count_text.h"

#include <algorithm>
#include <limits>

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>

namespace quillmoor {

QString englishPlural(QString text, qint64 count) {
    static const QRegularExpression ending(QStringLiteral("(?<=\\p{L})\\((\\p{L}+)\\)"));
    return text.replace(ending, count == 1 ? QString() : QStringLiteral("\\1"));
}

QString countText(const char* context, const char* sourceText, qint64 count, const char* comment) {
    // Qt's plural forms take an int; a count beyond it reads as the largest one.
    const int n = int(std::clamp<qint64>(count, 0, std::numeric_limits<int>::max()));
    const QString translated = QCoreApplication::translate(context, sourceText, comment, n);
    // Without a count Qt returns the source itself exactly when nothing translates it.
    if (QCoreApplication::translate(context, sourceText, comment) != QString::fromUtf8(sourceText))
        return translated;
    return englishPlural(translated, n);
}

}  // namespace quillmoor
