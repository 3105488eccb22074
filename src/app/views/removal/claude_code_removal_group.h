#pragma once

// "Remove from Claude Code" on the Machines page: starts the scan, the removal and Put
// Back, owns the phase and the sheet that shows it. A result that arrives after the
// sheet was closed, the page left or the curtain raised is dropped (a generation
// counter, never a cancelled task: the work on the machines always completes).

#include <functional>
#include <optional>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "app/store/removal/claude_code_removal.h"
#include "app/views/removal/claude_code_removal_sheet.h"
#include "core/removal/removal_reason.h"

namespace quillmoor {

class CurtainWatch;
class Preferences;
class QuillmoorButton;
class QuillmoorStore;

class ClaudeCodeRemovalGroup : public QWidget {
    Q_OBJECT

public:
    struct Options {
        QuillmoorStore* store = nullptr;
        bool diagnostic = false;
        ClaudeCodeRemoval::Services services;  // `defaults` required unless diagnostic
        // The machines to scan; unset: those of `store`.
        std::function<QList<ApprovalMachine>()> machines;
        // Unset: the store's curtain.
        CurtainWatch* curtain = nullptr;
        // Seconds since 1970, for the saved reason.
        std::function<double()> now;
    };

    explicit ClaudeCodeRemovalGroup(Options options, QWidget* parent = nullptr);
    ~ClaudeCodeRemovalGroup() override;

    static QString title();

    void scan();
    // Takes its own copy: the phase holding the reviewed plan is replaced at once.
    void remove(ClaudeCodeRemoval::Plan plan, std::optional<RemovalReason> reason);
    void putBack();
    void close();

    const std::optional<ClaudeCodeRemovalPhase>& phase() const { return m_phase; }
    bool canPutBack() const { return m_canPutBack; }
    ClaudeCodeRemovalSheet* sheet() const { return m_sheet; }
    QuillmoorButton* removeButton() const { return m_removeButton; }
    QuillmoorButton* putBackButton() const { return m_putBackButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool mayStart() const;
    void setPhase(std::optional<ClaudeCodeRemovalPhase> phase);
    void update();

    Options m_options;
    CurtainWatch* m_curtain = nullptr;
    QuillmoorButton* m_removeButton = nullptr;
    QuillmoorButton* m_putBackButton = nullptr;
    QPointer<ClaudeCodeRemovalSheet> m_sheet;
    std::optional<ClaudeCodeRemovalPhase> m_phase;
    bool m_canPutBack = false;
    quint64 m_generation = 0;
    bool m_active = false;
};

}  // namespace quillmoor
