#pragma once

// A unified line diff of a settings file under a "Changes" header that counts the added
// and removed lines, in a scroll area of a fixed height.

#include <QtWidgets/QWidget>

class QLabel;
class QPlainTextEdit;

namespace quillmoor {

class SettingsDiffView : public QWidget {
    Q_OBJECT

public:
    SettingsDiffView(const QString& diff, int height, QWidget* parent = nullptr);

    // Lines starting "+" but not "+++", and "-" but not "---".
    static int addedLines(const QString& diff);
    static int removedLines(const QString& diff);

    // The coloured, selectable diff box alone, `height` high.
    static QPlainTextEdit* box(const QString& diff, int height, QWidget* parent);

    QString header() const;
    QString diff() const;

private:
    QLabel* m_header;
    QPlainTextEdit* m_text;
};

}  // namespace quillmoor
