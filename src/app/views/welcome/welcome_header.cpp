/*
 * Lays out a card's heading once, in the constructor, from left to right: optional mark, title
 * over status, then the skip button. Nothing here listens for flow changes, so a heading keeps the
 * text and the skip button it was built with, and a new step needs a new header. Skip reports
 * straight to the flow, which is the only thing the header drives.
 */
#include "app/views/welcome/welcome_header.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_brand.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/store/welcome/welcome_flow.h"

namespace quillmoor {

// `flow.tour()` is read only while building. The skip button exists only if a tour is running and
// not on its last step; otherwise `m_skip` stays null, so callers of `skipButton()` must check it.
WelcomeHeader::WelcomeHeader(const QString& title, const QString& status, WelcomeFlow& flow, bool showsBrand,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("welcomeHeader"));
    setMinimumHeight(44);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 16);
    row->setSpacing(12);
    if (showsBrand) {
        auto* mark = new QuillmoorBrandMark(24, this);
        mark->setAccessibleName(QString());
        row->addWidget(mark, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* titleLabel = plainLabel(title, QuillmoorTheme::font(QuillmoorTheme::Font::paneTitle),
                                  QuillmoorTheme::text(), this);
    titleLabel->setObjectName(QStringLiteral("welcomeTitle"));
    m_status = plainLabel(status, QuillmoorTheme::font(QuillmoorTheme::Font::callout), QuillmoorTheme::secondary(), this);
    m_status->setObjectName(QStringLiteral("welcomeStatus"));
    m_status->setWordWrap(true);
    // The tooltip carries the whole status, because the height limit below can cut off a long one.
    m_status->setToolTip(status);
    // At most two lines.
    m_status->setMaximumHeight(QFontMetrics(m_status->font()).lineSpacing() * 2 + 2);
    texts->addWidget(titleLabel);
    texts->addWidget(m_status);
    // Title and status read as one heading.
    setAccessibleName(title + QStringLiteral(", ") + status);
    // The stretch of 1 gives the texts all spare width, which pushes the skip button to the right
    // edge.
    row->addLayout(texts, 1);
    row->addSpacing(8);
    if (flow.tour() && !flow.tour()->isLast()) {
        //: The welcome's control that ends it at once.
        m_skip = new QuillmoorTextButton(QCoreApplication::translate("Quillmoor", "Skip setup"), this);
        m_skip->setObjectName(QStringLiteral("welcomeSkip"));
        //: Tooltip of the welcome's skip control; esc is the key that does the same.
        m_skip->setToolTip(QCoreApplication::translate("Quillmoor", "Skip the welcome · esc"));
        //: Spoken name of the welcome's skip control.
        m_skip->setAccessibleName(QCoreApplication::translate("Quillmoor", "Skip the welcome"));
        connect(m_skip, &QAbstractButton::clicked, &flow, &WelcomeFlow::finish);
        row->addWidget(m_skip, 0, Qt::AlignTop);
    }
}

QLabel* welcomeNote(const QString& text, const QColor& tone, QWidget* parent) {
    QLabel* label = plainLabel(text, QuillmoorTheme::font(QuillmoorTheme::Font::callout), tone, parent);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("welcomeNote"));
    return label;
}

}  // namespace quillmoor

#include "moc_welcome_header.cpp"
