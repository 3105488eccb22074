#pragma once

// A proposed change of an agent settings file as a line diff in a box exactly `height`
// high: a "Changes" strip with the added ("+N") and removed ("−N") counts, each only
// when there is one, above the coloured, selectable lines in their own scroll area.
// "+++" and "---" file headers are not changes.

#include <QtWidgets/QFrame>

class QLabel;
class QPlainTextEdit;

namespace quillmoor {

class SettingsDiffView : public QFrame {
    Q_OBJECT

public:
    SettingsDiffView(const QString& diff, int height, QWidget* parent = nullptr);

    // Lines starting "+" but not "+++", and "-" but not "---".
    static int addedLines(const QString& diff);
    static int removedLines(const QString& diff);

    // The kind a line is drawn as.
    enum class LineKind : quint8 { added, removed, other };
    static LineKind kindOf(QStringView line);
    static QColor colorOf(LineKind kind);

    // The coloured, selectable lines alone, `height` high.
    static QPlainTextEdit* box(const QString& diff, int height, QWidget* parent);

    // "Changes" and the counts shown, space-separated.
    QString header() const;
    QString diff() const;
    QLabel* addedLabel() const { return m_added; }
    QLabel* removedLabel() const { return m_removed; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_changes = nullptr;
    QLabel* m_added = nullptr;    // none when nothing was added
    QLabel* m_removed = nullptr;  // none when nothing was removed
    QPlainTextEdit* m_text;
};

}  // namespace quillmoor
