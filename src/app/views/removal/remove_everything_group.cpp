/*
 * Runs the removal of everything the app added, from the settings button to the final quit.
 * RemoveEverythingGroup holds the state as an optional phase, and its setPhase() opens the sheet
 * for the first phase, hands it the later ones and drops it when there is none. RemovalSheet draws
 * the phase it was given and reports presses through callbacks. Scan and removal answer through
 * callbacks that hold the group in a QPointer, so an answer that comes after the group is gone
 * does nothing.
 */
#include "app/views/removal/remove_everything_group.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/lifecycle/sheet_termination.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace T = QuillmoorTheme;
using HookViews::text;
using RemovalKind = RemovalPhase::Kind;

RemovalSheet::RemovalSheet(RemovalPhase phase, bool diagnostic, std::function<void()> onCancel,
                           std::function<void(const FootprintPlan&)> onRemove, std::function<void()> onQuit,
                           QWidget* parent)
    // 600 high, as the other removal sheet: a 560-high sheet over the settings window was
    // left unexposed (black) under X without a window manager until something resized it.
    : RemovalSheetFrame(nullptr, 600, std::move(onCancel), parent),
      m_phase(std::move(phase)),
      m_diagnostic(diagnostic),
      m_onRemove(std::move(onRemove)),
      m_onQuit(std::move(onQuit)) {
    setObjectName(QStringLiteral("removalSheet"));
    //: Window title of the sheet that removes everything Quillmoor added.
    setWindowTitle(text("Remove Quillmoor"));
    // Reads the phase at each call, so setPhase() changes the answer without `busy` being assigned
    // again.
    busy = [this] { return m_phase.kind == RemovalKind::removing || m_phase.kind == RemovalKind::finished; };
    // The app can quit while the sheet is up.
    allowsApplicationTerminationInSheet(*this);
    // Called here and not in the frame's constructor: phaseView() is pure there, and it needs
    // m_phase, which is set by now.
    rebuild();
}

void RemovalSheet::setPhase(RemovalPhase phase) {
    // Replaces the plan and the failures the old screen was drawn from, so nothing on that screen
    // may keep a reference into them.
    m_phase = std::move(phase);
    rebuild();
}

QWidget* RemovalSheet::phaseView() {
    switch (m_phase.kind) {
    case RemovalKind::scanning:
        //: Progress while the app lists what it added.
        return progress(text("Looking for what Quillmoor added…"));
    case RemovalKind::removing:
        return progress(text("Removing…"));
    case RemovalKind::review:
        return review(m_phase.plan);
    case RemovalKind::finished:
        // Leaves the switch instead of returning inside it, so the function ends in a return
        // whatever the kind.
        break;
    }
    return finished(m_phase.failures);
}

QWidget* RemovalSheet::review(const FootprintPlan& plan) {
    //: Title of the list of everything the app added.
    RemovalScreen screen(this, text("Remove everything Quillmoor added?"));
    QVBoxLayout* column = screen.column();
    QWidget* inner = screen.inner();
    column->addWidget(HookViews::label(text("Quillmoor removes exactly what's listed here, then quits. Your own Claude "
                                            "Code settings, other hooks and other MCP servers stay as they are."),
                                       T::Font::body, T::secondary(), inner));
    auto* list = new QFrame(inner);
    list->setObjectName(QStringLiteral("removal.list"));
    // The dot in the object name is escaped, as a style sheet would otherwise read what follows it
    // as a class. Selecting by name keeps the background off the labels inside, and HexArgb keeps
    // the colour's alpha.
    list->setStyleSheet(QStringLiteral("QFrame#removal\\.list { background: %1; border-radius: 6px; }")
                            .arg(T::canvas().name(QColor::HexArgb)));
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(12, 12, 12, 12);
    listLayout->setSpacing(12);
    for (const FootprintItem& item : plan.items) {
        // Made without a parent; symbolRow() puts it into its row.
        auto* texts = new QWidget;
        auto* textLayout = new QVBoxLayout(texts);
        textLayout->setContentsMargins(0, 0, 0, 0);
        textLayout->setSpacing(2);
        textLayout->addWidget(HookViews::label(item.title, T::Font::body, T::text(), texts));
        textLayout->addWidget(HookViews::label(item.detail, T::Font::caption, T::secondary(), texts, true, true));
        QWidget* row = RemovalViews::symbolRow(item.symbol, texts, list);
        row->setObjectName(QStringLiteral("removal.item"));
        // Gives the row one spoken name: a title "Hook" with the detail "settings.json" reads as
        // "Hook, settings.json".
        row->setAccessibleName(item.title + u", " + item.detail);
        listLayout->addWidget(row);
    }
    // Warnings share the frame with the items and follow them, so a plan with warnings alone still
    // shows a list.
    for (const QString& warning : plan.warnings)
        listLayout->addWidget(RemovalViews::warning(warning, list, false));
    column->addWidget(list);
    //: Closing note of the list of everything the app added.
    column->addWidget(HookViews::label(text("Quillmoor keeps one backup of each settings file it changes, made just "
                                            "before. Notes and recordings you saved stay where they are."),
                                       T::Font::caption, T::tertiary(), inner));
    // Neither button on this screen is a closing one, so after rebuild() has cleared the default
    // button none is set again.
    screen.addButton(text("Cancel"), RemovalScreen::Press::plain, [this] { cancel(); });
    //: Removes everything listed and quits; Return never presses it.
    screen.addButton(text("Remove and quit"), RemovalScreen::Press::destructive, [this, plan] {
        // The lambda holds its own copy of the plan, since the callback leads through confirm() to
        // a new phase that replaces m_phase.plan.
        if (m_onRemove)
            m_onRemove(plan);
    });
    return screen.widget();
}

// Whether `failures` is empty decides everything here: with none, the title reports success and
// the note tells how to finish by hand; with one or more, the title says "most", the lines are
// listed, the note explains what stays and Try again may appear.
QWidget* RemovalSheet::finished(const QStringList& failures) {
    RemovalScreen screen(this, failures.isEmpty() ? text("Quillmoor has removed what it added")
                                                  //: Title when some traces could not be removed.
                                                  : text("Quillmoor removed most of what it added"));
    QVBoxLayout* column = screen.column();
    QWidget* inner = screen.inner();
    if (!failures.isEmpty()) {
        column->addWidget(HookViews::label(text("These couldn't be removed:"), T::Font::body, T::secondary(), inner));
        auto* list = new QWidget(inner);
        auto* listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(0, 0, 0, 0);
        listLayout->setSpacing(12);
        for (const QString& failure : failures)
            listLayout->addWidget(RemovalViews::warning(failure, list, true));
        column->addWidget(list);
    }
    if (failures.isEmpty())
        //: The last step after removing everything; %1 is where the program runs from.
        column->addWidget(HookViews::label(text("Its folders and preferences go as it quits. To finish, delete "
                                                "Quillmoor's program files (it runs from %1).")
                                               .arg(QCoreApplication::applicationDirPath()),
                                           T::Font::body, T::secondary(), inner, true, true));
    else
        //: After a removal that could not finish: what stays and how to finish it.
        column->addWidget(HookViews::label(text("What's listed above is still there, and Quillmoor keeps its preferences "
                                                "so that you can finish: deal with each line, then press Try again, now "
                                                "or after opening Quillmoor again. Its other folders go as it quits."),
                                           T::Font::body, T::secondary(), inner, true, true));
    // Looked up while the screen is built. The group assigns onTryAgain only after constructing
    // the sheet, which is early enough because start() opens it in the scanning phase.
    if (!failures.isEmpty() && onTryAgain)
        //: Looks again for what is left after a removal that could not finish.
        screen.addButton(text("Try again"), RemovalScreen::Press::plain, [this] {
            // Asked again at the press, since onTryAgain is a public member that may have been
            // cleared since. In diagnostic mode the button shows but does nothing.
            if (!m_diagnostic && onTryAgain)
                onTryAgain();
        });
    //: The only way out of the finished removal.
    screen.addButton(text("Quit Quillmoor"), RemovalScreen::Press::closing, [this] {
        if (!m_diagnostic && m_onQuit)
            m_onQuit();
    });
    return screen.widget();
}

// The group -----------------------------------------------------------------------------

QString RemoveEverythingGroup::title() {
    //: Title of the settings group that removes everything the app added.
    return text("Remove Quillmoor");
}

RemoveEverythingGroup::RemoveEverythingGroup(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("settings.removeEverything"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(13);
    layout->addWidget(HookViews::note(text("Takes out everything Quillmoor added to this computer and to Claude Code, then "
                                           "quits. You see the full list before anything is removed. To keep using "
                                           "Quillmoor without its Claude Code hook and status line, use Remove Quillmoor "
                                           "from Claude Code in Machines instead."),
                                      this));
    //: Opens the list of everything the app added.
    m_button = QuillmoorButton::action(text("Remove everything Quillmoor added…"), false, false, this);
    m_button->setObjectName(QStringLiteral("settings.removeEverything.start"));
    connect(m_button, &QAbstractButton::clicked, this, &RemoveEverythingGroup::start);
    auto* row = new QHBoxLayout;
    row->addWidget(m_button);
    // Keeps the button at its natural width on the left.
    row->addStretch(1);
    layout->addLayout(row);
}

RemoveEverythingGroup::~RemoveEverythingGroup() {
    // The sheet's parent is the window, not this group, so it would outlive the group otherwise.
    // The QPointer is null if the window has already deleted it.
    if (m_sheet)
        delete m_sheet.data();
}

void RemoveEverythingGroup::start() {
    // Any phase at all means a run is under way, so a second start is ignored until requestClose()
    // has cleared it.
    if (m_options.diagnostic || m_phase)
        return;
    scan();
}

void RemoveEverythingGroup::tryAgain() {
    // Arrives through a queued call, so the phase may have moved on since the press. After two
    // quick presses the first call sets scanning and the second turns back here.
    if (m_options.diagnostic || !m_phase || m_phase->kind != RemovalKind::finished || m_phase->failures.isEmpty())
        return;
    scan();
}

void RemoveEverythingGroup::scan() {
    // Set before the scan begins, because its callback accepts a plan only while the phase is
    // scanning.
    setPhase(RemovalPhase{RemovalKind::scanning, {}, {}});
    QPointer<RemoveEverythingGroup> self(this);
    FootprintRemoval::scan(m_options.services, nullptr, [self](FootprintPlan plan) {
        // A sheet closed meanwhile drops the plan.
        if (!self || !self->m_phase || self->m_phase->kind != RemovalKind::scanning)
            return;
        self->setPhase(RemovalPhase{RemovalKind::review, std::move(plan), {}});
    });
}

void RemoveEverythingGroup::confirm(FootprintPlan plan) {
    if (m_options.diagnostic)
        return;
    // From here until the removal answers, the sheet refuses to close and requestClose() turns
    // back.
    setPhase(RemovalPhase{RemovalKind::removing, {}, {}});
    QPointer<RemoveEverythingGroup> self(this);
    // Exactly the plan on screen; nothing is scanned again.
    FootprintRemoval::remove(plan, m_options.services, nullptr, [self](QStringList failures) {
        // The phase needs no check as in scan(): while removing, start(), tryAgain() and
        // requestClose() all leave it alone. An empty list is the full success.
        if (self)
            self->setPhase(RemovalPhase{RemovalKind::finished, {}, std::move(failures)});
    });
}

void RemoveEverythingGroup::requestClose() {
    if (m_phase && (m_phase->kind == RemovalKind::removing || m_phase->kind == RemovalKind::finished))
        return;
    // Reached from scanning and review, where nothing has been removed yet. A running scan isn't
    // stopped; its callback finds the phase changed.
    setPhase(std::nullopt);
}

void RemoveEverythingGroup::setPhase(std::optional<RemovalPhase> phase) {
    m_phase = std::move(phase);
    // The button in the settings works only while no run is under way.
    m_button->setEnabled(!m_phase);
    if (!m_phase) {
        if (RemovalSheet* sheet = m_sheet) {
            // Forgotten first, so anything that asks for the sheet while it is being hidden finds
            // none.
            m_sheet = nullptr;
            // Cut off before hide(), so the sheet's going is neither refused by `busy` nor
            // reported back through the cancel action.
            sheet->busy = nullptr;
            sheet->setCancelAction({});
            sheet->hide();
            // Deferred, because this can run inside the click of the sheet's own Cancel button.
            sheet->deleteLater();
        }
        return;
    }
    // One sheet serves the whole run; later phases only change what it shows.
    if (m_sheet) {
        m_sheet->setPhase(*m_phase);
        return;
    }
    QPointer<RemoveEverythingGroup> self(this);
    // Passing false for diagnostic is right here: start(), tryAgain() and confirm() return early
    // in that mode, so no phase is set and no sheet is made.
    auto* sheet = new RemovalSheet(
        *m_phase, false,
        [self] {
            if (self)
                self->requestClose();
        },
        [self](const FootprintPlan& plan) {
            if (self)
                self->confirm(plan);
        },
        [self] {
            if (self && self->m_options.quit)
                self->m_options.quit();
        },
        window());
    sheet->onTryAgain = [self] {
        if (self)
            // Not inside the button's own signal: the rescan rebuilds the sheet.
            QMetaObject::invokeMethod(self, &RemoveEverythingGroup::tryAgain, Qt::QueuedConnection);
    };
    // Stored before present(), so a callback that comes while the sheet opens already finds it.
    m_sheet = sheet;
    sheet->present();
}

}  // namespace quillmoor

#include "moc_remove_everything_group.cpp"
