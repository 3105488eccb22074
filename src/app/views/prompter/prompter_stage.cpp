/*
 * Draws the script of a take as it scrolls, with a floating control bar over it. The prompter
 * model, reached through the controller, holds position, pace and play state; nothing here
 * advances the scroll itself. Bar buttons other than Done change a copy of the model and set it
 * back through act(), and the controller's changed signal runs follow(), which refreshes layout,
 * frame timer, bar and limit. While playing, the timer asks for repaints and a paint works out the
 * offset from the clock. Laying out the text gives the content height, and from it the scroll
 * limit handed back to the model.
 */
#include "app/views/prompter/prompter_stage.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QVariantAnimation>
#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtGui/QTextOption>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/prompter/prompter_controller.h"
#include "app/platform/power_conditions.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

QString stageText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// Empty means no override, so screenReaderActive() falls through to the real state; a set false
// differs from empty and forces the answer to no.
std::optional<bool>& stageScreenReaderOverride() {
    static std::optional<bool> value;
    return value;
}

// The bar's capsule: elevated at 0.95, a 0.5 strong line inside its border.
class PrompterControlBar : public QWidget {
public:
    explicit PrompterControlBar(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("prompterControls"));
        setFixedHeight(int(PrompterStage::barHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 0.5 pen is centred on the path, so it reaches 0.25 to each side; insetting by 0.25
        // keeps the outer edge from being cut off by the widget's border. At a height of 40 the
        // shape is 39.5 high with a radius of 19.75.
        const QRectF shape = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        const QPainterPath capsule = continuousRoundedRect(shape, shape.height() / 2);
        painter.fillPath(capsule, T::withOpacity(T::elevated(), 0.95));
        painter.setPen(QPen(T::strongLine(), 0.5));
        painter.drawPath(capsule);
    }
};

QWidget* prompterDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 18);
    // A plain QWidget paints nothing of its own; filling with the palette's Window colour is what
    // makes the line visible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, T::line());
    line->setPalette(palette);
    return line;
}

}  // namespace

PrompterStage::PrompterStage(ModuleCenter& modules, QWidget* parent) : QWidget(parent), m_modules(modules) {
    setObjectName(QStringLiteral("prompterStage"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // A tick carries no position. It asks for a repaint, and paintEvent() reads the clock, so late
    // or merged ticks cost smoothness but never shift the script.
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));

    m_bar = new PrompterControlBar(this);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(6);
    m_back = QuillmoorButton::icon(QStringLiteral("backward.fill"), 28, m_bar);
    //: Teleprompter stage button.
    m_back->setAccessibleName(stageText("Back two lines"));
    m_play = QuillmoorButton::icon(QStringLiteral("play.fill"), 32, m_bar);
    m_forward = QuillmoorButton::icon(QStringLiteral("forward.fill"), 28, m_bar);
    //: Teleprompter stage button.
    m_forward->setAccessibleName(stageText("Forward two lines"));
    m_slower = QuillmoorButton::icon(QStringLiteral("tortoise"), 28, m_bar);
    //: Teleprompter stage button: a lower pace.
    m_slower->setAccessibleName(stageText("Slower"));
    m_slower->setToolTip(m_slower->accessibleName());
    m_faster = QuillmoorButton::icon(QStringLiteral("hare"), 28, m_bar);
    //: Teleprompter stage button: a higher pace.
    m_faster->setAccessibleName(stageText("Faster"));
    m_faster->setToolTip(m_faster->accessibleName());
    QFont readout = T::font(T::Font::callout);
    m_pace = plainLabel(QString(), readout, T::text(), m_bar);
    m_pace->setObjectName(QStringLiteral("prompterPace"));
    // A fixed width keeps the buttons still when the pace goes from 90 to 100. The bar is placed
    // on resize alone, so its width must not depend on the digits.
    m_pace->setFixedWidth(32);
    m_pace->setAlignment(Qt::AlignCenter);
    //: Teleprompter stage button that ends the take.
    m_done = new QuillmoorTextButton(stageText("Done"), m_bar);
    row->addWidget(m_back);
    row->addWidget(m_play);
    row->addWidget(m_forward);
    row->addSpacing(4);
    row->addWidget(prompterDivider(m_bar));
    row->addSpacing(4);
    row->addWidget(m_slower);
    row->addWidget(m_pace);
    row->addWidget(m_faster);
    row->addSpacing(4);
    row->addWidget(prompterDivider(m_bar));
    row->addSpacing(4);
    row->addWidget(m_done);
    m_barOpacity = new QGraphicsOpacityEffect(m_bar);
    m_barOpacity->setOpacity(1);
    m_barOpacity->setEnabled(false);
    m_bar->setGraphicsEffect(m_barOpacity);
    // Owned by the stage and reused for each fade; syncBar() sets its start, end and duration anew
    // each time.
    m_barAnimation = new QVariantAnimation(this);
    connect(m_barAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setBarOpacity(value.toDouble()); });

    // Each action reads the clock and the limit when it is clicked, not when the bar
    // was last built: while playing the bar is not rebuilt per frame.
    connect(m_back, &QAbstractButton::clicked, this,
            [this] { act([](Teleprompter& p, double at, double limit) { p.nudge(-2, at, limit); }); });
    connect(m_forward, &QAbstractButton::clicked, this,
            [this] { act([](Teleprompter& p, double at, double limit) { p.nudge(2, at, limit); }); });
    connect(m_play, &QAbstractButton::clicked, this,
            [this] { act([](Teleprompter& p, double at, double limit) { p.toggle(at, limit); }); });
    connect(m_slower, &QAbstractButton::clicked, this, [this] {
        act([](Teleprompter& p, double at, double) { p.setSpeed(p.wordsPerMinute() - 10, at); });
    });
    connect(m_faster, &QAbstractButton::clicked, this, [this] {
        act([](Teleprompter& p, double at, double) { p.setSpeed(p.wordsPerMinute() + 10, at); });
    });
    // Done ends the take in the controller directly instead of going through act(), since it is no
    // change to a copy of the model.
    connect(m_done, &QAbstractButton::clicked, &m_modules.prompter(), &PrompterController::stop);

    connect(&m_modules.prompter(), &PrompterController::changed, this, &PrompterStage::follow);
    connect(&PowerConditions::shared(), &PowerConditions::changed, this, &PrompterStage::follow);
    // Lays out the text and sets the controls at once. The stage is not visible yet, so no timer
    // starts and no limit is published here; showEvent() runs this again for that.
    follow();
}

bool PrompterStage::screenReaderActive() {
    return stageScreenReaderOverride().value_or(QAccessible::isActive());
}

void PrompterStage::setScreenReaderOverride(std::optional<bool> active) {
    stageScreenReaderOverride() = active;
}

// With 1000 of text in a stage 400 high the limit is 1000 - 400 + 96 = 696; there the text ends at
// 24 - 696 + 1000 = 328, which is 72 above the bottom. Text of 200 would give -104 and is held at
// 0, so a short script does not scroll.
double PrompterStage::scrollLimit() const {
    return std::max(m_contentHeight - double(height()) + limitRoom, 0.0);
}

// Computed afresh on each call from the current time, so two calls during play can differ; take it
// once where values must agree.
double PrompterStage::offset() const {
    return m_modules.prompter().teleprompter().offset(m_modules.now(), scrollLimit());
}

// The bar fades out just when a take plays, the pointer is elsewhere and no screen reader runs.
// Any one of the three changing brings it back.
double PrompterStage::barTarget() const {
    if (m_hovered || !m_modules.prompter().teleprompter().isPlaying())
        return 1;
    return screenReaderActive() ? 1 : 0;
}

// The model is changed as a copy and set back whole, so the controller sees one finished change.
// Time and limit are read here, at the moment of the action, which keeps the change in step with
// what is drawn.
void PrompterStage::act(const std::function<void(Teleprompter&, double, double)>& change) {
    Teleprompter prompter = m_modules.prompter().teleprompter();
    change(prompter, m_modules.now(), scrollLimit());
    m_modules.prompter().setTeleprompter(std::move(prompter));
}

// Follows the model: the layout when the script or size changed, the frame timer, the
// bar's look and the limit the model keeps.
void PrompterStage::follow() {
    const Teleprompter& prompter = m_modules.prompter().teleprompter();
    // Laying out a long script is costly, and pace or play changes leave the lines as they are, so
    // this compares with the script and size last laid out. m_laidSize starts at -1 so that the
    // first call differs from a real size.
    if (prompter.script() != m_laidScript || prompter.fontSize() != m_laidSize)
        relayout();
    const MotionPolicy policy = PowerConditions::shared().motion(ViewContext::of(this).environment().reduceMotion());
    // The policy's interval is in seconds and the timer's in milliseconds: 1/60 s becomes 17. The
    // floor of 1 matters because a zero interval makes a QTimer fire on every pass of the event
    // loop.
    m_frames.setInterval(std::max(1, int(std::lround(policy.frameInterval * 1000))));
    if (prompter.isPlaying() && isVisible()) {
        if (!m_frames.isActive())
            m_frames.start();
    } else {
        m_frames.stop();
    }
    const bool playing = prompter.isPlaying();
    m_play->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    //: Teleprompter stage button.
    m_play->setAccessibleName(playing ? stageText("Pause") : stageText("Play"));
    m_pace->setText(QString::number(qint64(prompter.wordsPerMinute())));
    // Playing or pausing changes barTarget(), so the bar is checked on every change of the model.
    syncBar(true);
    // Comes after relayout(), because the limit depends on the new content height. It may set the
    // model and bring follow() in again, so nothing after it relies on values read above.
    publishLimit();
    update();
}

// Breaks the script into centred lines and records the script and size used, which follow()
// compares against. It leaves the limit alone; the caller publishes it.
void PrompterStage::relayout() {
    const Teleprompter& prompter = m_modules.prompter().teleprompter();
    m_laidScript = prompter.script();
    m_laidSize = prompter.fontSize();
    QFont font(T::family());
    font.setPixelSize(int(NotchTextSizes::rawValue(NotchTextSizes::nearest(m_laidSize))));
    font.setWeight(QFont::Medium);
    QString text = m_laidScript;
    // QTextLayout handles a single paragraph, so a newline must become a line separator to force a
    // break. The swap is one character for one and keeps the length.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_layout.clearLayout();
    m_layout.setText(text);
    m_layout.setFont(font);
    QTextOption option(Qt::AlignHCenter);
    // Falls back to breaking inside a word when one word is wider than the column, which would
    // otherwise run past both edges.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    // Spacing from the model's own size, so a line advances the model's line height.
    const double spacing = m_laidSize * 0.35;
    double y = 0;
    double bottom = 0;
    m_layout.beginLayout();
    for (;;) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the height is read, since setting it is what fills the
        // line with text.
        line.setLineWidth(columnWidth);
        line.setPosition(QPointF(0, y));
        bottom = y + line.height();
        y = bottom + spacing;
    }
    m_layout.endLayout();
    m_contentHeight = bottom;
}

// Only a shown stage publishes, and only when its own limit moved: a stage that also
// answered every other change would trade limits with a second stage for ever.
void PrompterStage::publishLimit() {
    if (!isVisible())
        return;
    const double limit = scrollLimit();
    if (m_publishedLimit == limit)
        return;
    // Remembered before the model is set, so that if setting it leads back here through follow(),
    // the comparison above ends the round.
    m_publishedLimit = limit;
    if (m_modules.prompter().teleprompter().scrollLimit() == limit)
        return;
    Teleprompter prompter = m_modules.prompter().teleprompter();
    prompter.setScrollLimit(limit);
    m_modules.prompter().setTeleprompter(std::move(prompter));
}

void PrompterStage::syncBar(bool animate) {
    const double target = barTarget();
    const double from = m_barOpacity->opacity();
    // Follows the target and not the current opacity: a bar fading out stops taking clicks at
    // once, and one fading in takes them before it is fully visible.
    m_bar->setAttribute(Qt::WA_TransparentForMouseEvents, target == 0);
    // Already there and nothing running, so there is nothing to do. A running fade must get past
    // this even if its present value happens to equal the target, since it would carry on away
    // from it.
    if (std::abs(from - target) < 1e-9 && m_barAnimation->state() != QAbstractAnimation::Running)
        return;
    // A fade towards the same target is left to finish; restarting it on each model change would
    // stretch it out.
    if (m_barAnimation->state() == QAbstractAnimation::Running && m_barAnimation->endValue().toDouble() == target)
        return;
    m_barAnimation->stop();
    const MotionAnimation how = motionAnimation(
        PowerConditions::shared().motion(ViewContext::of(this).environment().reduceMotion()).transitions, 180);
    // Jumps to the target when motion is not wanted or nobody can see the fade. The stop above
    // comes first, or the old fade would overwrite this value.
    if (!animate || !how.animates() || !isVisible()) {
        setBarOpacity(target);
        return;
    }
    // Starts from the opacity on screen, so a fade turned round at 0.4 goes on from 0.4 without a
    // jump.
    m_barAnimation->setStartValue(from);
    m_barAnimation->setEndValue(target);
    m_barAnimation->setDuration(how.durationMs);
    m_barAnimation->setEasingCurve(how.easing);
    m_barAnimation->start();
}

// The effect only while the bar is not fully opaque: an opaque bar draws as itself.
void PrompterStage::setBarOpacity(double opacity) {
    m_barOpacity->setOpacity(opacity);
    m_barOpacity->setEnabled(opacity < 1);
}

void PrompterStage::placeBar() {
    // Centred across and kept 20 above the bottom: in a stage 600 by 400 a bar 300 wide sits at x
    // 150, from y 340 to 380.
    const QSize size = m_bar->sizeHint();
    m_bar->setGeometry((width() - size.width()) / 2, height() - int(barBottom) - int(barHeight), size.width(),
                       int(barHeight));
}

void PrompterStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBar();
    // A new height moves the limit at once.
    publishLimit();
}

void PrompterStage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Nothing was published while hidden and the model's limit may have changed since, so the
    // remembered value is dropped to make publishLimit() compare with the model again.
    m_publishedLimit.reset();
    follow();
}

void PrompterStage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden stage needs no frames; the next showEvent() starts the timer again through follow()
    // if the take still plays.
    m_frames.stop();
}

void PrompterStage::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    syncBar(true);
}

void PrompterStage::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    syncBar(true);
}

void PrompterStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setPen(T::text());
    // textTop() moves up as the offset grows: 24 at offset 0, -76 at offset 100. A stage 600 wide
    // puts the column at x 80; one narrower than 440 gives a negative x and cuts both sides
    // equally.
    const QPointF origin((width() - columnWidth) / 2, textTop());
    m_layout.draw(&painter, origin);
}

}  // namespace quillmoor

#include "moc_prompter_stage.cpp"
