#pragma once

// The report sheet: the whole report in an editor, then "Open in Email App" (addressed to the
// support address) or "Copy". When no mail application takes the link, the edited
// report goes to the clipboard and the sheet says so.

#include <functional>
#include <optional>

#include <QtWidgets/QWidget>

class QLabel;
class QPlainTextEdit;

namespace quillmoor {

class QuillmoorButton;
class Workspace;

class ProblemReportSheet : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProblemReportSheet)

public:
    static constexpr int kMinimumWidth = 600;
    static constexpr int kMinimumHeight = 440;
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 560;

    // `onClose` closes the sheet (and clears the draft); `diagnostic` leaves the
    // clipboard and the mail application alone.
    ProblemReportSheet(const QString& text, bool diagnostic, Workspace& workspace, std::function<void()> onClose,
                       QWidget* parent = nullptr);

    QString text() const;
    QPlainTextEdit* editor() const { return m_editor; }
    // The note under the editor; none until Copy or a failed Open in Email App.
    std::optional<QString> message() const;

    void copy();
    void openInMail();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setMessage(const QString& message);

    bool m_diagnostic;
    Workspace& m_workspace;
    std::function<void()> m_onClose;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_message = nullptr;
};

}  // namespace quillmoor
