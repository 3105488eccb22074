#include "app/controllers/crown/module_notice.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QUuid>

#include "core/foundation/elapsed_format.h"
#include "core/focus/focus_completion_receipt.h"

namespace quillmoor {

namespace {

// "25 minutes": the focus length in whole minutes with the unit written out.
QString focusLength(qint64 minutes) {
    const QString count = QLocale().toString(minutes);
    if (minutes == 1) {
        //: A duration of one minute; %1 is the number.
        return QCoreApplication::translate("Quillmoor", "%1 minute").arg(count);
    }
    //: A duration in minutes; %1 is the number.
    return QCoreApplication::translate("Quillmoor", "%1 minutes").arg(count);
}

QString completionDetail(const FocusTransition& transition) {
    switch (transition.kind) {
    case FocusTransition::Kind::focusCompleted: {
        const QString length = focusLength(transition.minutes);
        const bool longBreak = transition.next == FocusPhase::longBreak;
        if (transition.autoStarted) {
            return longBreak
                       //: Notice detail. %1 is a focus length, such as 25 minutes.
                       ? QCoreApplication::translate("Quillmoor", "%1 \u00B7 Long break started").arg(length)
                       //: Notice detail. %1 is a focus length, such as 25 minutes.
                       : QCoreApplication::translate("Quillmoor", "%1 \u00B7 Short break started").arg(length);
        }
        return longBreak
                   //: Notice detail. %1 is a focus length.
                   ? QCoreApplication::translate("Quillmoor", "%1 \u00B7 Start your long break when you\u2019re ready")
                         .arg(length)
                   //: Notice detail. %1 is a focus length.
                   : QCoreApplication::translate("Quillmoor", "%1 \u00B7 Start your short break when you\u2019re ready")
                         .arg(length);
    }
    case FocusTransition::Kind::breakCompleted:
        return transition.autoStarted
                   ? QCoreApplication::translate("Quillmoor", "Next focus session started")
                   : QCoreApplication::translate("Quillmoor", "Start your next focus session when you\u2019re ready");
    case FocusTransition::Kind::timerFinished: {
        const QString length = ElapsedFormat::text(std::ceil(transition.seconds), true, QLocale());
        //: Notice detail. %1 is a timer length, such as 05:00.
        return QCoreApplication::translate("Quillmoor", "%1 timer finished").arg(length);
    }
    }
    return {};
}

}  // namespace

ModuleNotice ModuleNotice::make(QString symbol, QString title, QString detail, QuillmoorEventKind kind,
                                CrownNotice crown, std::optional<CurtainedNotice> curtained,
                                std::optional<QuillmoorModuleID> opens, std::optional<QUrl> link) {
    ModuleNotice result;
    result.symbol = std::move(symbol);
    result.title = std::move(title);
    result.detail = std::move(detail);
    result.kind = kind;
    result.crown = crown;
    result.curtained = std::move(curtained);
    result.opens = opens;
    result.link = std::move(link);
    return result;
}

ModuleNotice ModuleNotice::completion(const FocusCompletionOccurrence& occurrence) {
    ModuleNotice notice;
    notice.symbol = QStringLiteral("timer");
    notice.title = occurrence.title();
    notice.detail = completionDetail(occurrence.transition);
    notice.kind = QuillmoorEventKind::completed;
    notice.crown = CrownNotice::focusEnded;
    notice.occurrenceID = occurrence.id.toString(QUuid::WithoutBraces);
    notice.opens = QuillmoorModuleID::focus;
    return notice;
}

NoticeDestination ModuleNotice::destination() const {
    // Plain "http" (or any other scheme) must not open from a notice.
    if (link && link->scheme() == QStringLiteral("https"))
        return NoticeDestination::link(*link);
    if (opens)
        return NoticeDestination::module(*opens);
    return NoticeDestination::panel();
}

}  // namespace quillmoor
