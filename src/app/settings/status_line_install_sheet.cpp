#include "app/settings/status_line_install_sheet.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "app/ui/quillmoor_theme.h"
#include "core/approvals/claude_status_line.h"
#include "core/approvals/line_diff.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
using QuillmoorTheme::Font;

namespace {

QString sheetText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

QString StatusLineInstallSheet::differenceOf(const ClaudeSettingsEdit& edit) {
    return LineDiff::unified(edit.original.value_or(QString()), edit.updated, 2);
}

StatusLineInstallSheet::StatusLineInstallSheet(const ClaudeSettingsEdit& edit, bool repairing,
                                               std::function<void()> onCancel, std::function<void()> onConfirm,
                                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"statusLineInstallSheet"_s);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    setMinimumHeight(minimumHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(12);

    m_title = repairing ? sheetText("Repair the status line helper?")
                        //: Title of the sheet that reviews the status-line helper's install.
                        : sheetText("Install the status line helper?");
    setWindowTitle(m_title);
    auto* title = new QLabel(m_title, this);
    title->setFont(QuillmoorTheme::font(Font::title));
    layout->addWidget(title);

    //: Explanation on the status-line helper's install sheet.
    auto* text = new QLabel(sheetText("Claude Code runs Quillmoor’s helper as its status line, and the helper saves "
                                      "only your plan usage to ~/.quillmoor/usage. If you already have a status line, "
                                      "the helper runs it after itself, so it prints as before."),
                            this);
    text->setWordWrap(true);
    text->setFont(QuillmoorTheme::font(Font::body));
    layout->addWidget(text);

    //: The files the status-line helper's install touches; %1 is the helper's path.
    m_files = sheetText("%1  (owner-only)").arg(ClaudeStatusLine::scriptPath.toString()) + u'\n' +
              //: %1 is the path of Claude Code's settings.json.
              sheetText("%1  (backed up first to settings.json.quillmoor-backup-<time>)").arg(edit.path);
    auto* files = new QLabel(m_files, this);
    files->setFont(QuillmoorTheme::font(Font::code));
    files->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    files->setWordWrap(true);
    layout->addWidget(files);

    m_difference = new QPlainTextEdit(differenceOf(edit), this);
    m_difference->setObjectName(u"statusLineDifference"_s);
    m_difference->setReadOnly(true);
    m_difference->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_difference->setFont(QuillmoorTheme::font(Font::code));
    m_difference->setFixedHeight(diffHeight);
    layout->addWidget(m_difference);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    //: Button of the status-line helper's install sheet.
    m_cancel = new QPushButton(sheetText("Cancel"), this);
    m_cancel->setAutoDefault(false);
    //: Button of the status-line helper's install sheet.
    m_confirm = new QPushButton(repairing ? sheetText("Repair") : sheetText("Install"), this);
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    // Escape rejects and Return accepts through QDialog's own keys.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(this, &QDialog::rejected, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    connect(this, &QDialog::accepted, this, [onConfirm = std::move(onConfirm)] {
        if (onConfirm)
            onConfirm();
    });
    resize(minimumWidth, minimumHeight);
}

QString StatusLineInstallSheet::title() const {
    return m_title;
}

QString StatusLineInstallSheet::files() const {
    return m_files;
}

QString StatusLineInstallSheet::difference() const {
    return m_difference->toPlainText();
}

}  // namespace quillmoor
