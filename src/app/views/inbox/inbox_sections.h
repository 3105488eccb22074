#pragma once

// The column of titled sections inside the inbox pane's scroll area: "Needs you" cards
// with their request's answer block, "Failed", "Finished" (with "Clear" and the week's
// recap), "Earlier" (collapsible, five rows and a search for the rest) and "Working".

#include <functional>
#include <optional>

#include <QtWidgets/QWidget>

#include "app/views/inbox/attention_card.h"

namespace quillmoor {

class QuillmoorTextButton;

// The thin line between rows.
class QuillmoorDivider : public QWidget {
    Q_OBJECT

public:
    explicit QuillmoorDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A section: its label (title and accessory) above its content, 8 apart.
class InboxSection : public QWidget {
    Q_OBJECT

public:
    InboxSection(const QString& title, QWidget* accessory, QWidget* content, QWidget* parent = nullptr);
    const QString& title() const { return m_title; }

private:
    QString m_title;
};

struct InboxSectionsInput {
    static constexpr qsizetype earlierShown = 5;
    static constexpr int dividerInset = 36;

    Inbox summary;
    QList<InboxItem> earlier;
    bool earlierOpen = false;
    double date = 0;
    Curtain curtain;
    InboxRowActions actions;
    bool recapHasActivity = false;
    std::function<void()> toggleEarlier;
    std::function<void()> clearFinished;
    std::function<void()> showRecap;
    std::function<void()> showPalette;
    // Under a needs-you card: the card (reparented), then its session's waiting request;
    // none shows the card alone.
    std::function<QWidget*(QWidget* card, const InboxItem& item, QWidget* parent)> approvalActions;
};

// The sections in order, each only when its list is not empty.
QList<InboxSection*> buildInboxSections(const InboxSectionsInput& input, QWidget* parent);

}  // namespace quillmoor
