#pragma once

// Texts with a count in them. The source text marks its plural endings for English,
// "%n agent(s)", and is looked up through Qt's plural forms (%n, %Ln); while no
// translation is loaded the marked endings resolve for the count: "1 agent", "2 agents",
// "0 agents". lupdate reads these calls as translate calls when run with
// -tr-function-alias translate+=countText.

#include <QtCore/QString>

namespace quillmoor {

QString countText(const char* context, const char* sourceText, qint64 count, const char* comment = nullptr);

// The English plural of `text` for `count`: each "(ending)" right after a letter is
// dropped for exactly one, kept without its brackets otherwise.
QString englishPlural(QString text, qint64 count);

}  // namespace quillmoor
