#pragma once

// One battery level as a ring: the track, an arc from twelve o'clock for the level, the
// number inside and the part measured below ("Low" after it at 20 % or less).

#include <optional>

#include <QtWidgets/QWidget>

namespace quillmoor {

class BatteryGauge : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BatteryGauge)

public:
    static constexpr int ringSize = 56;
    static constexpr int lowLevel = 20;

    // `label`: "Left", "Right", "Case" or "Battery"; `level`: percent, none when not reported.
    BatteryGauge(QString label, std::optional<int> level, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    std::optional<int> level() const { return m_level; }
    // What a screen reader says for a level: "85%", "20%, low battery", "Not reported".
    static QString reading(std::optional<int> level);
    static bool isLow(std::optional<int> level) { return level && *level <= lowLevel; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    std::optional<int> m_level;
};

}  // namespace quillmoor
