/*
 * Compares words in normalized form, but returns the remaining heard words as they were split,
 * rejoined with single spaces.
 */
#include "core/today/day_plan_echo.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

#include "core/today/day_plan_text.h"
#include "core/today/rule_interpreter.h"

namespace quillmoor::DayPlanEcho {

QString strip(const QString& heard, const QString& question) {
    const QStringList questionWords = RuleInterpreter::normalized(question).split(u' ', Qt::SkipEmptyParts);
    const QSet<QString> asked(questionWords.begin(), questionWords.end());
    QStringList words = day_plan_text::words(heard);
    while (!words.isEmpty()) {
        const QString word = RuleInterpreter::normalized(words.first());
        // A word that normalizes to nothing goes too; the first word foreign to the question ends
        // the stripping, and an all-echo text becomes empty.
        if (!word.isEmpty() && !asked.contains(word))
            break;
        words.removeFirst();
    }
    return words.join(u' ');
}

}  // namespace quillmoor::DayPlanEcho
