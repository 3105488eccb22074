/*
 * Turns one snapshot of the inbox into a list of titled section widgets. buildInboxSections goes
 * through the snapshot's lists, fills a column with cards or rows for each one that has entries,
 * and wraps it in an InboxSection under its label. Nothing here changes the inbox: buttons call
 * the callbacks from the input, and a change shows once the caller builds the sections again. The
 * caller also has to put the returned widgets into a layout.
 */
#include "app/views/inbox/inbox_sections.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>

#include "app/views/inbox/inbox_rows.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

QString sectionText(const char* english, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", english, comment);
}

// The layout is always a QVBoxLayout, which the static_casts in buildInboxSections rely on.
QWidget* column(QWidget* parent, int spacing) {
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

QWidget* indentedDivider(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    // The inset of 36 equals a finished row's mark, 24, plus the 12 between mark and title; adjust
    // it if either changes.
    layout->setContentsMargins(InboxSectionsInput::dividerInset, 0, 0, 0);
    layout->addWidget(new QuillmoorDivider(holder));
    return holder;
}

// A text button under a list: 36 in and 4 below the rows.
QWidget* listButton(QuillmoorTextButton* button, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(InboxSectionsInput::dividerInset, 4, 0, 0);
    layout->addWidget(textButtonSlot(button));
    // Takes up the remaining width, so the button keeps its own size at the start of the line.
    layout->addStretch(1);
    return holder;
}

// Finished rows with dividers between them (none after the last).
void addFinishedRows(QVBoxLayout* layout, const QList<InboxItem>& rows, const InboxSectionsInput& input,
                     QWidget* parent) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The divider goes before each row but the first, so three rows get two dividers and a
        // single row gets none.
        if (i > 0)
            layout->addWidget(indentedDivider(parent));
        layout->addWidget(new FinishedRow(rows.at(i), input.date, input.actions, input.curtain, parent));
    }
}

}  // namespace

QuillmoorDivider::QuillmoorDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("divider"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

QSize QuillmoorDivider::sizeHint() const {
    // The width of 0 is only a hint: the expanding policy stretches the line across the space its
    // layout gives it.
    return {0, 1};
}

void QuillmoorDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Half a point: on a one-pixel-per-point screen the line colour at half strength.
    const qreal ratio = devicePixelRatioF();
    QColor color = QuillmoorTheme::line();
    if (ratio < 2)
        color.setAlphaF(0.5 * color.alphaF() + 0.5);
    // At a ratio of 2, a height of 0.5 is exactly one device pixel. Below 2, fractional ratios
    // such as 1.5 included, the full unit is filled.
    painter.fillRect(QRectF(0, 0, width(), ratio >= 2 ? 0.5 : 1.0), color);
}

InboxSection::InboxSection(const QString& title, QWidget* accessory, QWidget* content, QWidget* parent)
    : QWidget(parent), m_title(title) {
    setObjectName(QStringLiteral("inboxSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new ModuleSectionLabel(title, std::nullopt, accessory, this));
    // Content may be null, as for a closed "Earlier"; the section is then just its label. Adding
    // the content to the layout also makes it a child of the section.
    if (content)
        layout->addWidget(content);
}

QList<InboxSection*> buildInboxSections(const InboxSectionsInput& input, QWidget* parent) {
    QList<InboxSection*> sections;

    if (!input.summary.needsYou.isEmpty()) {
        QWidget* content = column(parent, 8);
        auto* layout = static_cast<QVBoxLayout*>(content->layout());
        // With approvalActions set, the widget it returns goes into the column in the card's
        // place, so that widget has to contain the card.
        for (const InboxItem& item : input.summary.needsYou) {
            auto* card = new AttentionCard(item, input.date, input.actions, input.curtain, content);
            layout->addWidget(input.approvalActions ? input.approvalActions(card, item, content) : card);
        }
        sections << new InboxSection(sectionText("Needs you"), nullptr, content, parent);
    }

    if (!input.summary.failed.isEmpty()) {
        QWidget* content = column(parent, 0);
        // Failed and finished sessions use the same row class; FinishedRow picks the mark and the
        // spoken status from the item's section.
        addFinishedRows(static_cast<QVBoxLayout*>(content->layout()), input.summary.failed, input, content);
        sections << new InboxSection(sectionText("Failed"), nullptr, content, parent);
    }

    if (!input.summary.finished.isEmpty()) {
        QWidget* content = column(parent, 0);
        auto* layout = static_cast<QVBoxLayout*>(content->layout());
        addFinishedRows(layout, input.summary.finished, input, content);
        // The recap button belongs to this section's content, so without finished sessions it does
        // not appear even if there is activity.
        if (input.recapHasActivity) {
            auto* week = new QuillmoorTextButton(sectionText("This Week"), content);
            week->setObjectName(QStringLiteral("thisWeek"));
            week->setToolTip(sectionText("Your last seven days in Quillmoor"));
            // The callback is copied into the lambda because the input is only a reference and may
            // be gone by the time of the click. An empty callback makes the click do nothing; the
            // other buttons here work the same way.
            QObject::connect(week, &QAbstractButton::clicked, week, [show = input.showRecap] {
                if (show)
                    show();
            });
            layout->addWidget(listButton(week, content));
        }
        auto* clear = new QuillmoorTextButton(sectionText("Clear"), parent);
        clear->setObjectName(QStringLiteral("clearFinished"));
        clear->setToolTip(sectionText("Clear finished threads"));
        QObject::connect(clear, &QAbstractButton::clicked, clear, [run = input.clearFinished] {
            if (run)
                run();
        });
        // The button sits beside the title as the label's accessory, not under the rows like "This
        // Week".
        sections << new InboxSection(sectionText("Finished"), textButtonSlot(clear), content, parent);
    }

    if (!input.earlier.isEmpty()) {
        // The text names what a press will do, not the present state. The press only calls
        // toggleEarlier, and the label changes with the next build.
        auto* toggle = new QuillmoorTextButton(input.earlierOpen ? sectionText("Hide") : sectionText("Show"), parent);
        toggle->setObjectName(QStringLiteral("earlierToggle"));
        toggle->setToolTip(sectionText("Watched sessions that finished, failed or stopped, without a notice"));
        QObject::connect(toggle, &QAbstractButton::clicked, toggle, [run = input.toggleEarlier] {
            if (run)
                run();
        });
        // Stays null while closed, so no rows are created for a list that is not on screen.
        QWidget* content = nullptr;
        if (input.earlierOpen) {
            content = column(parent, 0);
            auto* layout = static_cast<QVBoxLayout*>(content->layout());
            addFinishedRows(layout, input.earlier.mid(0, InboxSectionsInput::earlierShown), input, content);
            // With 8 earlier sessions, 5 rows are shown and the button offers the other 3. With 5
            // or fewer the result is zero or negative and there is no button; mid() simply returns
            // a shorter list.
            const qsizetype more = input.earlier.size() - InboxSectionsInput::earlierShown;
            if (more > 0) {
                //: Opens the command palette, where every session can be found.
                auto* search = new QuillmoorTextButton(sectionText("Search %1 more…").arg(QLocale().toString(more)), content);
                search->setObjectName(QStringLiteral("searchMore"));
                QObject::connect(search, &QAbstractButton::clicked, search, [run = input.showPalette] {
                    if (run)
                        run();
                });
                layout->addWidget(listButton(search, content));
            }
        }
        sections << new InboxSection(sectionText("Earlier"), textButtonSlot(toggle), content, parent);
    }

    if (!input.summary.working.isEmpty()) {
        // Working rows follow each other without spacing or dividers.
        QWidget* content = column(parent, 0);
        for (const InboxItem& item : input.summary.working)
            content->layout()->addWidget(new WorkingRow(item, input.date, input.actions, input.curtain, content));
        sections << new InboxSection(sectionText("Working"), nullptr, content, parent);
    }
    return sections;
}

}  // namespace quillmoor

#include "moc_inbox_sections.cpp"
