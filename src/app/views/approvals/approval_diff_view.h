#pragma once

// A file change inside an approval card: the path with its tags and counts, the first
// 12 lines (or all of them, scrolling in a bounded box, once expanded) and a footer with
// the expand button and a note for lines the hook left out.

#include <optional>

#include <QtWidgets/QWidget>

#include "core/approvals/approval_detail.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quillmoor {

class QuillmoorTextButton;

// One diff line: a tinted row with its marker, or a one-line gap cut at its head.
class ApprovalDiffRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int markerWidth = 16;

    explicit ApprovalDiffRow(const ApprovalDiffLine& line, QWidget* parent = nullptr);

    const ApprovalDiffLine& line() const { return m_line; }
    // The tint behind the row: accent 10 % added, secondary 10 % removed, else clear.
    static QColor background(ApprovalDiffLine::Change change);
    // The gap row's text as drawn in `width`, cut at the head.
    QString gapText(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    ApprovalDiffLine m_line;
};

class ApprovalDiffView : public QWidget {
    Q_OBJECT

public:
    static constexpr int scrollExtra = 60;

    // With a request id the expanded state is the card state's: the button asks for it
    // through toggleRequested and the owner sets it on every view of the request with
    // setExpanded. Without an id the view keeps its own.
    ApprovalDiffView(const ApprovalDetail& detail, int maxHeight, std::optional<QString> requestID,
                     QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle();

    // "+1,234" and "−1,234" in the current locale.
    static QString addedText(qint64 count);
    static QString removedText(qint64 count);
    // What a screen reader says for the line box.
    QString spokenText() const;

    QWidget* box() const { return m_box; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QList<ApprovalDiffRow*> rows() const;
    QuillmoorTextButton* button() const { return m_button; }
    QLabel* note() const { return m_note; }
    QWidget* header() const { return m_header; }

Q_SIGNALS:
    void toggleRequested(const QString& requestID);

private:
    void rebuild();

    ApprovalDetail m_detail;
    int m_maxHeight;
    std::optional<QString> m_requestID;
    bool m_expanded = false;
    QList<ApprovalDiffLine> m_visible;
    QVBoxLayout* m_layout;
    QWidget* m_header;
    QWidget* m_box = nullptr;
    QScrollArea* m_scroll = nullptr;
    QuillmoorTextButton* m_button = nullptr;
    QLabel* m_note = nullptr;
};

}  // namespace quillmoor
