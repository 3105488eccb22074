#pragma once

// The teleprompter during a take: the script scrolls up at reading pace in a 440-point
// column under the camera housing, with a floating bar (back, play or pause, forward,
// slower, pace, faster, done). The offset comes from the model and the clock; the stage
// measures how far the text may scroll and hands that limit to the model. It repaints on
// a frame timer only while playing.

#include <functional>
#include <optional>

#include <QtCore/QTimer>
#include <QtGui/QTextLayout>
#include <QtWidgets/QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

namespace quillmoor {

class ModuleCenter;
class QuillmoorButton;
class QuillmoorTextButton;
class Teleprompter;

class PrompterStage : public QWidget {
    Q_OBJECT

public:
    static constexpr double columnWidth = 440;
    static constexpr double topInset = 24;
    static constexpr double limitRoom = 96;  // the text ends 72 above the bottom at the limit
    static constexpr double barHeight = 40;
    static constexpr double barBottom = 20;

    explicit PrompterStage(ModuleCenter& modules, QWidget* parent = nullptr);

    // max(content − stage + 96, 0).
    double scrollLimit() const;
    double contentHeight() const { return m_contentHeight; }
    // The offset drawn now.
    double offset() const;
    // Where the first line's top is drawn, from the stage's top.
    double textTop() const { return topInset - offset(); }
    bool hovered() const { return m_hovered; }
    // The bar's opacity it is heading for (0 or 1).
    double barTarget() const;
    bool ticking() const { return m_frames.isActive(); }
    int frameInterval() const { return m_frames.interval(); }
    QWidget* bar() const { return m_bar; }
    QuillmoorButton* backButton() const { return m_back; }
    QuillmoorButton* playButton() const { return m_play; }
    QuillmoorButton* forwardButton() const { return m_forward; }
    QuillmoorButton* slowerButton() const { return m_slower; }
    QuillmoorButton* fasterButton() const { return m_faster; }
    QuillmoorTextButton* doneButton() const { return m_done; }
    QLabel* paceReadout() const { return m_pace; }

    // Whether a screen reader is running; the bar stays shown while one is.
    static bool screenReaderActive();
    // For tests: stands in for the screen reader's state.
    static void setScreenReaderOverride(std::optional<bool> active);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void follow();
    void relayout();
    void publishLimit();
    void syncBar(bool animate);
    void placeBar();
    void setBarOpacity(double opacity);
    void act(const std::function<void(Teleprompter&, double at, double limit)>& change);

    ModuleCenter& m_modules;
    QTextLayout m_layout;
    QString m_laidScript;
    double m_laidSize = -1;
    double m_contentHeight = 0;
    std::optional<double> m_publishedLimit;
    bool m_hovered = false;
    QTimer m_frames;  // timer: paint (the scroll's frames)
    QWidget* m_bar = nullptr;
    QGraphicsOpacityEffect* m_barOpacity = nullptr;
    QVariantAnimation* m_barAnimation = nullptr;
    QuillmoorButton* m_back = nullptr;
    QuillmoorButton* m_play = nullptr;
    QuillmoorButton* m_forward = nullptr;
    QuillmoorButton* m_slower = nullptr;
    QuillmoorButton* m_faster = nullptr;
    QuillmoorTextButton* m_done = nullptr;
    QLabel* m_pace = nullptr;
};

}  // namespace quillmoor
