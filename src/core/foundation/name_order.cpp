#include "core/foundation/name_order.h"

#include <memory>

#include <QtCore/QCollator>
#include <QtCore/QLocale>

namespace quillmoor {
namespace {

QLocale collationLocale() {
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

}  // namespace

int localizedStandardCompare(QStringView a, QStringView b) {
    // A collator is costly to open and not safe to share between threads, so each thread
    // keeps one and replaces it only when the default locale changes.
    thread_local std::unique_ptr<QCollator> collator;
    const QLocale locale = collationLocale();
    if (!collator || collator->locale() != locale) {
        collator = std::make_unique<QCollator>(locale);
        collator->setNumericMode(true);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return collator->compare(a, b);
}

int localizedCaseInsensitiveCompare(QStringView a, QStringView b) {
    thread_local std::unique_ptr<QCollator> collator;
    const QLocale locale = collationLocale();
    if (!collator || collator->locale() != locale) {
        collator = std::make_unique<QCollator>(locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return collator->compare(a, b);
}

}  // namespace quillmoor
