/*
 * Shows a report in an editor and hands the edited text to a mail app or the clipboard. Both ways
 * out read the editor through text() at that moment, so the user's changes are what leaves the
 * sheet. Closing is left to the owner: Cancel, Escape and a successful mail hand-over all end in
 * cancel(), which calls onClose. The note under the editor stays hidden until setMessage() is
 * first called.
 */
#include "app/settings_pages/problem_report_sheet.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/platform/own_pasteboard.h"
#include "app/platform/workspace.h"
#include "app/ui/settings_notes.h"
#include "app/settings_pages/support_center.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/surfaces.h"
#include "core/diagnostics/problem_report.h"

namespace quillmoor {

namespace {

// Inside the class the bare name text means the member that returns the editor's content, so
// translated strings need this other name or the full SettingsNotes::text.
QString sheetText(const char* english) {
    return SettingsNotes::text(english);
}

}  // namespace

// The report is copied into the editor once; later changes to the caller's string do not reach the
// sheet. workspace is kept by reference and must outlive it.
ProblemReportSheet::ProblemReportSheet(const QString& report, bool diagnostic, Workspace& workspace,
                                       std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_diagnostic(diagnostic), m_workspace(workspace), m_onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("problemReportSheet"));
    setWindowTitle(sheetText("Report a problem"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    QScrollArea* scroll = SettingsNotes::scrollArea(this);
    QWidget* fields = SettingsNotes::column(14);
    fields->setAutoFillBackground(false);
    QLabel* heading = SettingsNotes::label(sheetText("Report a problem"), QuillmoorTheme::Font::title, QuillmoorTheme::text(), fields);
    heading->setAccessibleDescription(QStringLiteral("heading"));
    fields->layout()->addWidget(heading);
    fields->layout()->addWidget(SettingsNotes::label(
        sheetText("This is the whole report. Say what happened and remove anything you'd rather not share, then open it "
             "in your email app. Nothing is sent until you send it there."),
        QuillmoorTheme::Font::body, QuillmoorTheme::secondary(), fields));
    m_editor = new QPlainTextEdit(report, fields);
    m_editor->setObjectName(QStringLiteral("problemReportEditor"));
    QFont mono(QStringLiteral("monospace"));
    // If no family called "monospace" is found, the style hint steers Qt to another fixed-width
    // font, which keeps the report's columns aligned.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    m_editor->setFont(mono);
    m_editor->setMinimumHeight(220);
    m_editor->setAccessibleName(sheetText("Problem report"));
    m_editor->setAccessibleDescription(sheetText("Edit the report and describe what happened before sharing"));
    fields->layout()->addWidget(m_editor);
    m_message = SettingsNotes::label({}, QuillmoorTheme::Font::caption, QuillmoorTheme::accent(), fields);
    m_message->setObjectName(QStringLiteral("problemReportMessage"));
    // An explicit hide, because message() reads the hidden flag to tell whether there is a note.
    m_message->hide();
    fields->layout()->addWidget(m_message);
    // Takes up spare height below the fields so that they stay together at the top.
    static_cast<QVBoxLayout*>(fields->layout())->addStretch(1);
    scroll->setWidget(fields);
    // The stretch of 1 gives extra height to the scrolling part, while the row of controls stays
    // at the bottom at its own height.
    layout->addWidget(scroll, 1);

    auto* controls = new QuillmoorControlGroup(Qt::Horizontal, this);
    //: Line of the report sheet; %1 is the support address.
    QLabel* to = SettingsNotes::label(sheetText("To %1").arg(SupportCenter::address()), QuillmoorTheme::Font::caption,
                                      QuillmoorTheme::tertiary(), controls);
    to->setWordWrap(false);
    controls->addWidget(to);
    auto* spacer = new QWidget(controls);
    // The expanding spacer pushes the three buttons to the far end, away from the address.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    controls->addWidget(spacer);
    auto* cancelButton = QuillmoorButton::action(sheetText("Cancel"), false, false, controls);
    cancelButton->setObjectName(QStringLiteral("problemReportCancel"));
    auto* copyButton = QuillmoorButton::action(sheetText("Copy"), false, false, controls);
    copyButton->setObjectName(QStringLiteral("problemReportCopy"));
    copyButton->setAccessibleName(sheetText("Copy problem report"));
    auto* mail = QuillmoorButton::action(sheetText("Open in Email App"), true, false, controls);
    mail->setObjectName(QStringLiteral("problemReportMail"));
    controls->addWidget(cancelButton);
    controls->addWidget(copyButton);
    controls->addWidget(mail);
    layout->addWidget(controls);
    connect(cancelButton, &QAbstractButton::clicked, this, &ProblemReportSheet::cancel);
    connect(copyButton, &QAbstractButton::clicked, this, &ProblemReportSheet::copy);
    connect(mail, &QAbstractButton::clicked, this, &ProblemReportSheet::openInMail);
}

QString ProblemReportSheet::text() const {
    return m_editor->toPlainText();
}

std::optional<QString> ProblemReportSheet::message() const {
    // isHidden() is used rather than !isVisible(), which is also true while the sheet itself is
    // not on screen. A note set before the sheet shows is therefore still returned.
    if (m_message->isHidden())
        return std::nullopt;
    return m_message->text();
}

void ProblemReportSheet::setMessage(const QString& message) {
    m_message->setText(message);
    m_message->show();
}

// Diagnostic mode skips only the clipboard; the note appears all the same.
void ProblemReportSheet::copy() {
    if (!m_diagnostic)
        OwnPasteboard::writeText(text());
    setMessage(SettingsNotes::text("Copied. Paste it into an email or a message to us."));
}

// Tries the mail app first and falls back to the clipboard. In diagnostic mode nothing happens,
// not even a note.
void ProblemReportSheet::openInMail() {
    if (m_diagnostic)
        return;
    // The workspace refuses when no application takes mailto links (xdg-open alone
    // would report success without a mail app).
    const std::optional<QUrl> link = ProblemReport::mailURL(text(), SupportCenter::address());
    // Two failures share the fallback below: no link could be made from the text, or the workspace
    // did not open it. On success the sheet closes through cancel(), which clears the draft too if
    // the owner's callback does so.
    if (link && m_workspace.open(*link)) {
        cancel();
        return;
    }
    // The copy comes before the note, which tells the user that the report is already on the
    // clipboard.
    OwnPasteboard::writeText(text());
    //: Note of the report sheet; %1 is the support address.
    setMessage(SettingsNotes::text("No mail app opened, so the report is on your clipboard. Paste it into an email to %1.")
                   .arg(SupportCenter::address()));
}

void ProblemReportSheet::cancel() {
    // The sheet does not close itself here. Without a callback, Cancel and Escape have no effect.
    if (m_onClose)
        m_onClose();
}

// Sees the keys that the focused child did not consume, plus those sent to the sheet itself.
void ProblemReportSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    // While the editor has the focus, Return and Enter belong to the text, so a new line must not
    // open the mail app. Key_Enter is the one on the keypad.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_editor->hasFocus()) {
        openInMail();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A plain QWidget subclass paints no background by default when it overrides this, so the whole
// area is filled with the theme's surface colour.
void ProblemReportSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QuillmoorTheme::surface());
}

}  // namespace quillmoor

#include "moc_problem_report_sheet.cpp"
