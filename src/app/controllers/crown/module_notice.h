#pragma once

// The notice a panel module raises through the module center; the store turns it into
// one session-less event for the crown.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QUrl>

#include "core/notices/crown_notice.h"
#include "core/curtain/curtain.h"
#include "core/crown/notice_destination.h"
#include "core/modules/quillmoor_modules.h"
#include "core/notices/quillmoor_event.h"

namespace quillmoor {

struct FocusCompletionOccurrence;

struct ModuleNotice {
    QString symbol;
    QString title;
    QString detail;
    QuillmoorEventKind kind = QuillmoorEventKind::completed;
    std::optional<CrownNotice> crown;
    std::optional<CurtainedNotice> curtained;
    // A stable identity of what is announced; absent means every notice is new.
    std::optional<QString> occurrenceID;
    std::optional<QuillmoorModuleID> opens;
    std::optional<QUrl> link;

    // A notice without an occurrence identity: each one is new.
    static ModuleNotice make(QString symbol, QString title, QString detail, QuillmoorEventKind kind,
                             CrownNotice crown, std::optional<CurtainedNotice> curtained = std::nullopt,
                             std::optional<QuillmoorModuleID> opens = std::nullopt,
                             std::optional<QUrl> link = std::nullopt);

    // The focus timer's notice for a finished focus session, break or timer; the same
    // occurrence always gives the same identity.
    static ModuleNotice completion(const FocusCompletionOccurrence& occurrence);

    // An "https" link, else the module it opens, else the panel. A link of any other
    // scheme is ignored.
    NoticeDestination destination() const;

    bool operator==(const ModuleNotice&) const = default;
};

}  // namespace quillmoor
