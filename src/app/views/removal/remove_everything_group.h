#pragma once

// "Remove Quillmoor" on the Privacy page: lists every trace the app left (scanning,
// review), removes exactly that list (removing) and ends with the one way out, quitting
// (finished). Closing is refused while removing and once finished; a removal that could
// not finish says what is left and can look again.

#include <functional>
#include <optional>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "app/store/removal/footprint_removal.h"
#include "app/views/removal/removal_sheet_parts.h"

namespace quillmoor {

class QuillmoorButton;

struct RemovalPhase {
    enum class Kind : quint8 { review, finished, scanning, removing };
    Kind kind = Kind::scanning;
    FootprintPlan plan;   // review
    QStringList failures;  // finished
};

class RemovalSheet : public RemovalSheetFrame {
    Q_OBJECT

public:
    RemovalSheet(RemovalPhase phase, bool diagnostic, std::function<void()> onCancel,
                 std::function<void(const FootprintPlan&)> onRemove, std::function<void()> onQuit,
                 QWidget* parent = nullptr);

    void setPhase(RemovalPhase phase);
    const RemovalPhase& phase() const { return m_phase; }

    // "Try again" on a finished removal that left something; none shows no such button.
    std::function<void()> onTryAgain;

private:
    QWidget* phaseView() override;
    QWidget* review(const FootprintPlan& plan);
    QWidget* finished(const QStringList& failures);

    RemovalPhase m_phase;
    bool m_diagnostic = false;
    std::function<void(const FootprintPlan&)> m_onRemove;
    std::function<void()> m_onQuit;
};

class RemoveEverythingGroup : public QWidget {
    Q_OBJECT

public:
    struct Options {
        bool diagnostic = false;
        FootprintRemoval::Services services;
        // The app's ordered quit.
        std::function<void()> quit;
    };

    explicit RemoveEverythingGroup(Options options, QWidget* parent = nullptr);
    ~RemoveEverythingGroup() override;

    static QString title();

    void start();
    // After a removal that could not finish: looks again for what is left.
    void tryAgain();
    // Takes its own copy: the phase holding the reviewed plan is replaced at once.
    void confirm(FootprintPlan plan);
    // Closing asked for by the user or the system; refused while removing or finished.
    void requestClose();

    const std::optional<RemovalPhase>& phase() const { return m_phase; }
    RemovalSheet* sheet() const { return m_sheet; }
    QuillmoorButton* button() const { return m_button; }

private:
    void setPhase(std::optional<RemovalPhase> phase);
    void scan();

    Options m_options;
    QuillmoorButton* m_button = nullptr;
    QPointer<RemovalSheet> m_sheet;
    std::optional<RemovalPhase> m_phase;
};

}  // namespace quillmoor
