#pragma once

// The welcome's progress: one capsule per step, the current one wide, and "2/3".

#include <QtWidgets/QWidget>

namespace quillmoor {

class WelcomeDots : public QWidget {
    Q_OBJECT

public:
    WelcomeDots(int current, int count, QWidget* parent = nullptr);

    int current() const { return m_current; }
    // "2/3"
    QString fraction() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_current;
    int m_count;
};

}  // namespace quillmoor
