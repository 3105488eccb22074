/*
 * Builds a fixed column of one symbol line per flag reason, in the order the flags give them, and
 * reads the texts back from the widgets themselves. The shared object name on the rows links the
 * two halves.
 */
#include "app/views/approvals/approval_flag_reasons.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_view_parts.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

ApprovalFlagReasons::ApprovalFlagReasons(const ApprovalFlags& flags, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("approvalFlagReasons"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QFont font = T::font(T::Font::caption);
    font.setWeight(QFont::Medium);
    for (const QString& reason : flags.reasons()) {
        QWidget* row = makeSymbolLine(QStringLiteral("exclamationmark.octagon.fill"), reason, T::accent(), font,
                                      T::text(), this);
        row->setObjectName(QStringLiteral("approvalFlagReason"));
        layout->addWidget(row);
    }
    hideFromAccessibility(this);
}

QStringList ApprovalFlagReasons::rows() const {
    QStringList texts;
    // The rows are made with this widget as parent, so a direct-children search finds them in
    // creation order, which is display order. Each row must keep a QLabel holding its reason.
    for (QWidget* row : findChildren<QWidget*>(QStringLiteral("approvalFlagReason"), Qt::FindDirectChildrenOnly))
        texts << row->findChild<QLabel*>()->text();
    return texts;
}

}  // namespace quillmoor

#include "moc_approval_flag_reasons.cpp"
