#pragma once

// A microphone that listens while the question is spoken picks the question up. This
// drops the leading words of a heard text that also occur in the question.

#include <QtCore/QString>

namespace quillmoor::DayPlanEcho {

// Every leading word that occurs anywhere in the question goes, even one that belongs
// to the answer: after "What's the very first small step on that?", "the first draft"
// becomes "draft".
QString strip(const QString& heard, const QString& question);

}  // namespace quillmoor::DayPlanEcho
