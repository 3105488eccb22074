#include "app/ui/crown_wing_text.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>

#include "app/ui/percent_text.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/tabular_digits.h"

namespace quillmoor::CrownWingText {

const QFont& font() {
    static const QFont shared = [] {
        QFont made(QuillmoorTheme::family());
        made.setPixelSize(13);
        made.setWeight(QFont::Medium);
        return made;
    }();
    return shared;
}

QString number(const FocusWing::Count& count) {
    const QString value = QLocale().toString(count.value());
    switch (count.unit()) {
    case FocusWing::Count::Unit::minutes:
        //: Minutes left on the crown's focus clock, narrow: "25m".
        return QCoreApplication::translate("Quillmoor", "%1m").arg(value);
    case FocusWing::Count::Unit::seconds:
        //: Seconds left on the crown's focus clock, narrow: "59s".
        return QCoreApplication::translate("Quillmoor", "%1s").arg(value);
    }
    return value;
}

std::optional<QString> number(const CrownPresentation::TrailingMark& mark) {
    using Kind = CrownPresentation::TrailingMark::Kind;
    switch (mark.kind()) {
    case Kind::needsYou:
        return QLocale().toString(mark.count().value_or(0));
    case Kind::usage:
        return PercentText::format(mark.percent().value_or(0) / 100);
    case Kind::notWatching:
    case Kind::noOutput:
    case Kind::failed:
    case Kind::stopped:
    case Kind::finished:
        return std::nullopt;
    }
    return std::nullopt;
}

double measure(const QString& text) {
    return std::ceil(TabularDigits::width(font(), text));
}

}  // namespace quillmoor::CrownWingText
