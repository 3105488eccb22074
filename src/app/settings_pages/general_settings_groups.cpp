/*
 * Builds two settings cards that mirror objects living outside them: a login item and a support
 * center. Each card passes a click on to its object and redraws when the object signals a change,
 * so the widgets keep no state of their own about the login entry or the draft. Both catch up in
 * showEvent, because changes can happen while they are hidden. In diagnostic mode the change
 * signals are not connected, and clicks leave the login item and the support center alone.
 */
#include "app/settings_pages/general_settings_groups.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/settings_pages/problem_report_sheet.h"
#include "app/ui/settings_notes.h"
#include "app/settings_pages/support_center.h"
#include "app/controllers/lifecycle/login_item.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/sheet_placement.h"

namespace quillmoor {

using SettingsNotes::note;
using SettingsNotes::text;

LoginItemSettingsGroup::LoginItemSettingsGroup(LoginItem& item, bool diagnostic, QWidget* parent)
    : QuillmoorSettingsGroup(text("Open at login"), SettingsNotes::column(10), parent),
      m_item(item),
      m_diagnostic(diagnostic) {
    // The approval and error lines are created here whatever the status; follow(), the
    // constructor's last call, decides which of them show.
    setObjectName(QStringLiteral("settings.openAtLogin"));
    QWidget* body = content();
    // The cast gives access to the addWidget overload with stretch and alignment, which QLayout
    // lacks. It relies on SettingsNotes::column() installing a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    // m_diagnostic is tested first, so the short circuit keeps status() from being read in
    // diagnostic mode.
    const bool on = m_diagnostic || item.status() == LoginItem::Status::enabled ||
                    item.status() == LoginItem::Status::requiresApproval;
    m_switch = new QuillmoorSwitch(text("Open Quillmoor when you log in"), on, body);
    m_switch->setObjectName(QStringLiteral("settings.openAtLogin.switch"));
    layout->addWidget(m_switch, 0, Qt::AlignLeft);
    m_approval = SettingsNotes::symbolLabel(QStringLiteral("exclamationmark.triangle"),
                                            text("Your desktop is waiting for you to allow Quillmoor to open at login."),
                                            QuillmoorTheme::Font::caption, QuillmoorTheme::secondary(), body);
    layout->addWidget(m_approval);
    m_error = SettingsNotes::label({}, QuillmoorTheme::Font::caption, QuillmoorTheme::danger(), body);
    m_error->setObjectName(QStringLiteral("settings.openAtLogin.error"));
    layout->addWidget(m_error);
    layout->addWidget(note(text("Quillmoor can only tell you something needs you while it's running. It stays the way "
                                "you set it, and if your desktop turns it off, Quillmoor says so once in the panel."),
                           body));
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        // The click has already flipped the switch by the time this runs, so diagnostic mode has
        // to put it back on.
        if (m_diagnostic) {
            m_switch->setChecked(true);
            return;
        }
        // Only the request goes out here. The switch, notice and error line are settled by
        // follow() when the item emits changed. follow() uses setChecked, which does not emit
        // clicked, so the two cannot loop.
        m_item.set(on);
    });
    if (!m_diagnostic) {
        connect(&m_item, &LoginItem::changed, this, &LoginItemSettingsGroup::follow);
        // The user may change the autostart entry elsewhere: read it again on return.
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // A hidden card skips the read, since showEvent refreshes it anyway.
            if (state == Qt::ApplicationActive && isVisible())
                refresh();
        });
    }
    follow();
}

void LoginItemSettingsGroup::showEvent(QShowEvent* event) {
    QuillmoorSettingsGroup::showEvent(event);
    refresh();
}

void LoginItemSettingsGroup::refresh() {
    if (m_diagnostic)
        return;
    m_item.refresh();
}

// Copies the item's current state into the three widgets. It is called once from the constructor
// and then on each changed signal, so it must give the right picture from any earlier state.
void LoginItemSettingsGroup::follow() {
    if (m_diagnostic) {
        m_switch->setChecked(true);
        m_approval->hide();
        m_error->hide();
        return;
    }
    const LoginItem::Status status = m_item.status();
    // Waiting for approval counts as on, because the user has already asked for it:
    // requiresApproval gives a checked switch plus the notice, enabled a checked switch alone, and
    // other statuses an unchecked one.
    m_switch->setChecked(status == LoginItem::Status::enabled || status == LoginItem::Status::requiresApproval);
    m_approval->setVisible(status == LoginItem::Status::requiresApproval);
    m_error->setVisible(m_item.lastError().has_value());
    m_error->setText(m_item.lastError().value_or(QString()));
}

HelpSettingsGroup::HelpSettingsGroup(SupportCenter& center, Workspace& workspace, bool diagnostic, QWidget* parent)
    : QuillmoorSettingsGroup(text("Help"), SettingsNotes::column(10), parent),
      m_center(center),
      m_workspace(workspace),
      m_diagnostic(diagnostic) {
    setObjectName(QStringLiteral("settings.help"));
    QWidget* body = content();
    auto* row = new QHBoxLayout;
    row->addWidget(SettingsNotes::headingLabel(QStringLiteral("envelope"), text("Something not working?"), body), 1);
    auto* report = QuillmoorButton::action(text("Report a problem…"), false, false, body);
    report->setObjectName(QStringLiteral("settings.help.report"));
    row->addWidget(report);
    static_cast<QVBoxLayout*>(body->layout())->addLayout(row);
    //: Help note; %1 is the support address.
    body->layout()->addWidget(
        note(text("You see the whole report first: your Quillmoor and system versions, your computer's model and the "
                  "last 20 lines of the hang log. It opens in your mail app addressed to %1, and nothing is sent until "
                  "you send it.")
                 .arg(SupportCenter::address()),
             body));
    // The button only starts the report. The sheet opens later, through draftChanged and
    // presentDraft().
    connect(report, &QAbstractButton::clicked, this, [this] {
        if (!m_diagnostic)
            m_center.startReport();
    });
    if (!m_diagnostic)
        connect(&m_center, &SupportCenter::draftChanged, this, &HelpSettingsGroup::presentDraft);
}

HelpSettingsGroup::~HelpSettingsGroup() {
    // The sheet's parent is the window, not this group, so it would outlive the group. Deleting it
    // here also runs the destroyed handler while m_sheet and m_center still exist.
    delete m_sheet.data();
}

void HelpSettingsGroup::showEvent(QShowEvent* event) {
    QuillmoorSettingsGroup::showEvent(event);
    // A draft that arrived while no Help group was on screen opens now.
    presentDraft();
}

// Brings the sheet in line with the center's draft: no draft closes it, a draft without a sheet
// opens one. It may be called repeatedly, from draftChanged and from showEvent.
void HelpSettingsGroup::presentDraft() {
    if (m_diagnostic || !isVisible())
        return;
    if (!m_center.draft()) {
        // Deferred deletion matters because clearing the draft can start in the sheet's own Cancel
        // button or key handler, which must return before the sheet goes.
        if (m_sheet)
            m_sheet->deleteLater();
        return;
    }
    // An open sheet keeps the text it opened with.
    if (m_sheet)
        return;
    // Diagnostic mode has already returned above, so the sheet gets false. Its close callback only
    // clears the draft; the sheet itself goes when presentDraft() next finds none.
    auto* sheet = new ProblemReportSheet(*m_center.draft(), false, m_workspace,
                                         [this] { m_center.setDraft(std::nullopt); }, window());
    // With a parent, a QWidget would be drawn inside the window; these flags make it a window of
    // its own. They are set before show() because changing them hides a widget.
    sheet->setWindowFlags(Qt::Sheet | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    // Closed by the system (the title bar): the draft goes too.
    // The pointer is let go first: the sheet is no longer one while it is destroyed.
    connect(sheet, &QObject::destroyed, this, [this] {
        m_sheet = nullptr;
        m_center.setDraft(std::nullopt);
    });
    placeSheetOver(*sheet, *window());
    sheet->show();
}

}  // namespace quillmoor

#include "moc_general_settings_groups.cpp"
