#pragma once

// The user's handle on automatic answers: the switch with its warning, the banner at the
// top of the inbox while it is on, and a session's list of what was answered for it.

#include <QtWidgets/QWidget>

#include "core/approvals/auto_approval_log.h"

class QLabel;
class QVBoxLayout;

namespace quillmoor {

class ApprovalButton;
class ApprovalCenter;
class QuillmoorStore;
class QuillmoorSwitch;

class YOLOModeToggle : public QWidget {
    Q_OBJECT

public:
    YOLOModeToggle(ApprovalCenter& center, QuillmoorStore& store, QWidget* parent = nullptr);

    QuillmoorSwitch* control() const { return m_switch; }
    QLabel* description() const { return m_description; }
    static QString descriptionText();

private:
    void sync();

    ApprovalCenter& m_center;
    QuillmoorSwitch* m_switch;
    QLabel* m_description;
};

// Shows only while automatic answers are on.
class YOLOBanner : public QWidget {
    Q_OBJECT

public:
    YOLOBanner(ApprovalCenter& center, QuillmoorStore& store, QWidget* parent = nullptr);

    ApprovalButton* turnOffButton() const { return m_turnOff; }

private:
    void sync();

    ApprovalCenter& m_center;
    ApprovalButton* m_turnOff;
};

// The newest eight automatic answers of one session; nothing when there are none.
class AutoApprovedList : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype shownRows = 8;

    explicit AutoApprovedList(QList<AutoApprovalLog::Entry> entries, QWidget* parent = nullptr);
    // Keeps to the center's log for one session of one agent.
    AutoApprovedList(ApprovalCenter& center, const QString& session, Agent agent, QWidget* parent = nullptr);

    void setEntries(QList<AutoApprovalLog::Entry> entries);
    // One row's text; under any curtain the summary is left out.
    static QString line(const AutoApprovalLog::Entry& entry, bool curtained);
    // The row texts shown now.
    QStringList lines() const;

protected:
    bool event(QEvent* event) override;

private:
    void rebuild();

    QList<AutoApprovalLog::Entry> m_entries;
    QVBoxLayout* m_layout;
    QMetaObject::Connection m_contextConnection;
    bool m_curtained = false;
};

}  // namespace quillmoor
