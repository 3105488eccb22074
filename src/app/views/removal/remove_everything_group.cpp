#include "app/views/removal/remove_everything_group.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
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
    : RemovalSheetFrame(nullptr, 600, parent),
      m_phase(std::move(phase)),
      m_diagnostic(diagnostic),
      m_onCancel(std::move(onCancel)),
      m_onRemove(std::move(onRemove)),
      m_onQuit(std::move(onQuit)) {
    setObjectName(QStringLiteral("removalSheet"));
    //: Window title of the sheet that removes everything Quillmoor added.
    setWindowTitle(text("Remove Quillmoor"));
    busy = [this] { return m_phase.kind == RemovalKind::removing || m_phase.kind == RemovalKind::finished; };
    setCancelAction([this] {
        if (m_onCancel)
            m_onCancel();
    });
    // The app can quit while the sheet is up.
    allowsApplicationTerminationInSheet(*this);
    rebuild();
}

void RemovalSheet::setPhase(RemovalPhase phase) {
    m_phase = std::move(phase);
    rebuild();
}

QAbstractButton* RemovalSheet::button(const QString& label) const {
    for (QAbstractButton* candidate : content()->findChildren<QAbstractButton*>())
        if (candidate->text() == label && candidate->parent())
            return candidate;
    return nullptr;
}

void RemovalSheet::rebuild() {
    clearContent();
    QVBoxLayout* layout = contentLayout();
    switch (m_phase.kind) {
    case RemovalKind::scanning:
        //: Progress while the app lists what it added.
        layout->addWidget(RemovalViews::progress(text("Looking for what Quillmoor added…"), content()));
        break;
    case RemovalKind::removing:
        layout->addWidget(RemovalViews::progress(text("Removing…"), content()));
        break;
    case RemovalKind::review:
        layout->addWidget(review(m_phase.plan));
        break;
    case RemovalKind::finished:
        layout->addWidget(finished(m_phase.failures));
        break;
    }
}

QWidget* RemovalSheet::review(const FootprintPlan& plan) {
    auto* screen = new QWidget(content());
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = RemovalViews::scrollColumn(screen, &column);
    QWidget* inner = column->parentWidget();
    //: Title of the list of everything the app added.
    column->addWidget(HookViews::heading(text("Remove everything Quillmoor added?"), inner));
    column->addWidget(HookViews::label(text("Quillmoor removes exactly what's listed here, then quits. Your own Claude "
                                            "Code settings, other hooks and other MCP servers stay as they are."),
                                       T::Font::body, T::secondary(), inner));
    auto* list = new QFrame(inner);
    list->setObjectName(QStringLiteral("removal.list"));
    list->setStyleSheet(QStringLiteral("QFrame#removal\\.list { background: %1; border-radius: 6px; }")
                            .arg(T::canvas().name(QColor::HexArgb)));
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(12, 12, 12, 12);
    listLayout->setSpacing(12);
    for (const FootprintItem& item : plan.items) {
        auto* texts = new QWidget;
        auto* textLayout = new QVBoxLayout(texts);
        textLayout->setContentsMargins(0, 0, 0, 0);
        textLayout->setSpacing(2);
        textLayout->addWidget(HookViews::label(item.title, T::Font::body, T::text(), texts));
        textLayout->addWidget(HookViews::label(item.detail, T::Font::caption, T::secondary(), texts, true, true));
        QWidget* row = RemovalViews::symbolRow(item.symbol, texts, list);
        row->setObjectName(QStringLiteral("removal.item"));
        row->setAccessibleName(item.title + u", " + item.detail);
        listLayout->addWidget(row);
    }
    for (const QString& warning : plan.warnings)
        listLayout->addWidget(RemovalViews::warning(warning, list, false));
    column->addWidget(list);
    //: Closing note of the list of everything the app added.
    column->addWidget(HookViews::label(text("Quillmoor keeps one backup of each settings file it changes, made just "
                                            "before. Notes and recordings you saved stay where they are."),
                                       T::Font::caption, T::tertiary(), inner));
    column->addStretch(1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    auto* buttons = new QWidget(screen);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    auto* cancel = QuillmoorButton::action(text("Cancel"), false, false, buttons);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    row->addWidget(cancel);
    //: Removes everything listed and quits; Return never presses it.
    auto* remove = QuillmoorButton::action(text("Remove and quit"), false, false, buttons);
    HookViews::setColor(remove, T::secondary());
    connect(remove, &QAbstractButton::clicked, this, [this, plan] {
        if (m_onRemove)
            m_onRemove(plan);
    });
    row->addWidget(remove);
    layout->addWidget(buttons);
    return screen;
}

QWidget* RemovalSheet::finished(const QStringList& failures) {
    auto* screen = new QWidget(content());
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = RemovalViews::scrollColumn(screen, &column);
    QWidget* inner = column->parentWidget();
    column->addWidget(HookViews::heading(failures.isEmpty() ? text("Quillmoor has removed what it added")
                                                            //: Title when some traces could not be removed.
                                                            : text("Quillmoor removed most of what it added"),
                                         inner));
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
    //: The last step after removing everything; %1 is where the program runs from.
    column->addWidget(HookViews::label(text("Its folders and preferences go as it quits. To finish, delete Quillmoor's "
                                            "program files (it runs from %1).")
                                           .arg(QCoreApplication::applicationDirPath()),
                                       T::Font::body, T::secondary(), inner, true, true));
    column->addStretch(1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    auto* buttons = new QWidget(screen);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    //: The only way out of the finished removal.
    auto* quit = QuillmoorButton::action(text("Quit Quillmoor"), true, false, buttons);
    connect(quit, &QAbstractButton::clicked, this, [this] {
        if (!m_diagnostic && m_onQuit)
            m_onQuit();
    });
    row->addWidget(quit);
    setDefaultButton(quit);
    layout->addWidget(buttons);
    return screen;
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
    row->addStretch(1);
    layout->addLayout(row);
}

RemoveEverythingGroup::~RemoveEverythingGroup() {
    if (m_sheet)
        delete m_sheet.data();
}

void RemoveEverythingGroup::start() {
    if (m_options.diagnostic || m_phase)
        return;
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
    setPhase(RemovalPhase{RemovalKind::removing, {}, {}});
    QPointer<RemoveEverythingGroup> self(this);
    // Exactly the plan on screen; nothing is scanned again.
    FootprintRemoval::remove(plan, m_options.services, nullptr, [self](QStringList failures) {
        if (self)
            self->setPhase(RemovalPhase{RemovalKind::finished, {}, std::move(failures)});
    });
}

void RemoveEverythingGroup::requestClose() {
    if (m_phase && (m_phase->kind == RemovalKind::removing || m_phase->kind == RemovalKind::finished))
        return;
    setPhase(std::nullopt);
}

void RemoveEverythingGroup::setPhase(std::optional<RemovalPhase> phase) {
    m_phase = std::move(phase);
    m_button->setEnabled(!m_phase);
    if (!m_phase) {
        if (RemovalSheet* sheet = m_sheet) {
            m_sheet = nullptr;
            sheet->busy = nullptr;
            sheet->setCancelAction({});
            sheet->hide();
            sheet->deleteLater();
        }
        return;
    }
    if (m_sheet) {
        m_sheet->setPhase(*m_phase);
        return;
    }
    QPointer<RemoveEverythingGroup> self(this);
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
    m_sheet = sheet;
    sheet->present();
}

}  // namespace quillmoor
