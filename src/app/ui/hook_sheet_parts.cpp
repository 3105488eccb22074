/*
 * Builds the texts, sections and result lines that hook sheets share, and runs the sheet frame
 * that swaps its content for a notice while approvals are curtained. A CurtainWatch gets the
 * curtain from a read callback or a directly set override, and recheck() announces it through
 * changed. HookSheet connects that signal to follow(), which passes the curtain to the sheet's own
 * ViewContext and picks the page of a two-page stack. An owner fills contentLayout(), adds the
 * button row and then calls present(). Cancelling runs through reject(), which closes the dialog
 * before it runs the stored cancel action.
 */
#include "app/ui/hook_sheet_parts.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QResizeEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/retired_widgets.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace HookViews {

QString text(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

// Edits a copy of the widget's palette, so its other roles stay as they were. Labels draw with
// WindowText and text editors with Text, so both are set.
void setColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

namespace {

// A wrapping label whose height is exactly what its text needs at its current width, so
// columns of them sit without gaps inside scroll areas.
class WrapLabel : public QLabel {
public:
    using QLabel::QLabel;
    // With wrapping on and a width above 0, the height comes from heightForWidth() at the current
    // width; otherwise QLabel's own hint stands.
    QSize sizeHint() const override {
        QSize size = QLabel::sizeHint();
        if (wordWrap() && width() > 0)
            size.setHeight(QLabel::heightForWidth(width()));
        return size;
    }
    // Reports the same wrapped height as sizeHint(), so a layout short of room does not squeeze
    // the label below its text.
    QSize minimumSizeHint() const override {
        QSize size = QLabel::minimumSizeHint();
        if (wordWrap() && width() > 0)
            size.setHeight(QLabel::heightForWidth(width()));
        return size;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // The wrapped height depends on the width alone. Reacting to height changes too would ask
        // for another layout pass each time the layout had merely applied the new height.
        if (wordWrap() && event->size().width() != event->oldSize().width())
            updateGeometry();
    }
};

}  // namespace

QLabel* label(const QString& value, T::Font font, const QColor& color, QWidget* parent, bool wrap, bool selectable) {
    auto* result = new WrapLabel(parent);
    // Fixed to plain text so that characters such as < in a value appear literally; QLabel's
    // automatic detection could take them for markup.
    result->setTextFormat(Qt::PlainText);
    result->setText(value);
    result->setFont(T::font(font));
    setColor(result, color);
    result->setWordWrap(wrap);
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A wrapping label takes the height its text needs at its width, never more.
    if (wrap) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Comes after setWordWrap(), which turns height-for-width on in the label's policy. With
        // it off, the layout uses the height from WrapLabel::sizeHint().
        policy.setHeightForWidth(false);
        result->setSizePolicy(policy);
    }
    if (selectable)
        result->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return result;
}

QLabel* heading(const QString& value, QWidget* parent) {
    QLabel* result = label(value, T::Font::title, T::text(), parent);
    result->setAccessibleName(value);
    setAccessibleRole(result, QAccessible::Heading);
    return result;
}

QLabel* note(const QString& value, QWidget* parent) {
    return label(value, T::Font::caption, T::secondary(), parent);
}

QLabel* codeLine(const QString& value, QWidget* parent) {
    QLabel* result = label(value, T::Font::code, T::text(), parent, true, true);
    // Paths and commands read left to right in any interface.
    result->setLayoutDirection(Qt::LeftToRight);
    return result;
}

QWidget* section(const QString& title, QWidget* content, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(label(title, T::Font::sectionLabel, T::secondary(), block, false));
    // The block becomes the parent of the content, so deleting the block deletes both title and
    // content.
    content->setParent(block);
    layout->addWidget(content);
    return block;
}

// Walks the descendants of `root`, not `root` itself, and does not test them for visibility. A
// widget that is none of the three kinds adds nothing, but its children are still visited.
QStringList shownTexts(const QWidget* root) {
    QStringList result;
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (auto* l = qobject_cast<QLabel*>(child))
            result.append(l->text());
        else if (auto* e = qobject_cast<QPlainTextEdit*>(child))
            result.append(e->toPlainText());
        else if (auto* b = qobject_cast<QAbstractButton*>(child))
            result.append(b->text());
    }
    return result;
}

void clearLayout(QLayout* layout) {
    retireLayoutItems(layout);
}

// Rebuilds the slot on each call. No message leaves it empty and hidden, whatever the flags say.
// With a message, `hidden` wins over `failed`: the text then goes into no widget at all, and the
// curtain bar does not get `objectName`.
void showResult(QWidget* slot, QLayout* layout, const std::optional<QString>& message, bool failed, bool hidden,
                const QString& objectName) {
    clearLayout(layout);
    if (message) {
        if (hidden) {
            layout->addWidget(new CurtainBar(Curtain::placeholder(), slot));
        } else {
            QLabel* line = label(*message, QuillmoorTheme::Font::caption,
                                 failed ? QuillmoorTheme::danger() : QuillmoorTheme::accent(), slot, true, true);
            line->setObjectName(objectName);
            layout->addWidget(line);
        }
    }
    slot->setVisible(message.has_value());
}

// The division drops the remainder before the cast to int: 150 seconds give 2 and 59 seconds give
// 0. The number goes in as the count, so a translation can choose its plural form.
QString minutes(qint64 seconds) {
    //: A wait in whole minutes, as in "5 min".
    return QCoreApplication::translate("Quillmoor", "%n min", nullptr, int(seconds / 60));
}

}  // namespace HookViews

ScriptBox::ScriptBox(const QString& script, QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Must follow setReadOnly(), which resets the interaction flags; in the other order selecting
    // by keyboard would be lost.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setFont(T::font(T::Font::code));
    setLayoutDirection(Qt::LeftToRight);
    setFixedHeight(boxHeight);
    document()->setDocumentMargin(10);
    // HexArgb keeps the alpha of the theme colours in the style sheet. The colours are read once,
    // when the box is built.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border-radius: 6px; }")
                      .arg(T::canvas().name(QColor::HexArgb), T::text().name(QColor::HexArgb)));
    setPlainText(script);
}

// timer: paint (the spinner's turn)
BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setFixedSize(16, 16);
    setAccessibleName(HookViews::text("In progress"));
    // Steps of 30 degrees every 80 ms make 12 steps, so a full turn takes 960 ms. The timer is not
    // started here: showEvent() and hideEvent() run it, so a hidden spinner asks for no repaints.
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen track(T::withOpacity(T::secondary(), 0.3), 2);
    painter.setPen(track);
    // The inset of 2 leaves a ring 12 across in the 16 pixel square. The pen is 2 wide and centred
    // on that line, so its outer edge stays inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.drawEllipse(ring);
    QPen arc(T::secondary(), 2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign makes the
    // arc turn clockwise: at an angle of 30 it starts at -480 and spans 1600, which is 100
    // degrees.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}

CurtainWatch::CurtainWatch(QObject* parent) : QObject(parent) {}

CurtainWatch* CurtainWatch::reading(std::function<Curtain()> read, QObject* parent) {
    auto* watch = new CurtainWatch(parent);
    watch->m_read = std::move(read);
    // Seeds the state by calling `read` at once, so the callback must be ready before this call.
    // Without the seed, a curtain already down would be reported as newly hiding on the first
    // recheck().
    watch->m_hiding = watch->hidesApprovals();
    return watch;
}

CurtainWatch* CurtainWatch::ofView(QWidget* widget) {
    auto* watch = new CurtainWatch(widget);
    watch->m_view = widget;
    QPointer<QWidget> weak(widget);
    // The context is looked up on each read, so a widget that has moved is answered from its new
    // place. The weak pointer turns a destroyed widget into a default Curtain instead of a
    // dangling access.
    watch->m_read = [weak] { return weak ? ViewContext::of(weak).environment().curtain : Curtain(); };
    // A view may be built first and put into the panel later.
    widget->installEventFilter(watch);
    watch->followContext();
    watch->m_hiding = watch->hidesApprovals();
    return watch;
}

void CurtainWatch::followContext() {
    // Drops the old connection first; otherwise a moved view would keep hearing the context it
    // left. On the first call there is nothing to drop, which is harmless.
    disconnect(m_contextConnection);
    if (m_view)
        m_contextConnection = connect(&ViewContext::of(m_view), &ViewContext::changed, this, &CurtainWatch::recheck);
}

bool CurtainWatch::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends ParentChange after the move, so the lookup already finds the new surroundings. The
    // recheck() is needed because the new context may hold another curtain without emitting
    // anything.
    if (watched == m_view && event->type() == QEvent::ParentChange) {
        followContext();
        recheck();
    }
    return QObject::eventFilter(watched, event);
}

// A curtain set directly wins over the reader, and with neither the result is a default Curtain.
Curtain CurtainWatch::curtain() const {
    if (m_override)
        return *m_override;
    return m_read ? m_read() : Curtain();
}

void CurtainWatch::setCurtain(const Curtain& curtain) {
    m_override = curtain;
    recheck();
}

// Emits on each call, even when the state is the same. The argument is true only for the step from
// shown to hidden; hidden to hidden and hidden to shown both give false. The new state is stored
// before the signal, so a slot that calls back in compares against it.
void CurtainWatch::recheck() {
    const bool hiding = hidesApprovals();
    const bool started = hiding && !m_hiding;
    m_hiding = hiding;
    Q_EMIT changed(started);
}

HookSheet::HookSheet(CurtainWatch* curtain, QSize minimum, QSize ideal, QWidget* parent)
    : QDialog(parent), m_curtain(curtain), m_context(new ViewContext(this)) {
    setWindowModality(Qt::WindowModal);
    // The sheet deletes itself once closed, so an owner should hold it in a QPointer, as
    // dismissSheet() expects.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(minimum);
    resize(ideal);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, T::surface());
    palette.setColor(QPalette::WindowText, T::text());
    palette.setColor(QPalette::Base, T::canvas());
    palette.setColor(QPalette::Text, T::text());
    palette.setColor(QPalette::Highlight, T::accent());
    setPalette(palette);
    ViewContext::attach(this, m_context);

    m_stack = new QStackedLayout(this);
    m_content = new QWidget(this);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    m_notice = new QWidget(this);
    auto* noticeLayout = new QVBoxLayout(m_notice);
    noticeLayout->setContentsMargins(20, 20, 20, 20);
    noticeLayout->addWidget(new CurtainNotice(CurtainPane::approvals, m_notice));
    noticeLayout->addStretch(1);
    m_stack->addWidget(m_content);
    m_stack->addWidget(m_notice);

    if (m_curtain)
        connect(m_curtain, &CurtainWatch::changed, this, &HookSheet::follow);
    // Sets the first page, since changed only reports later rechecks. It has to come after both
    // pages are in the stack.
    follow();
}

// The cast relies on the constructor having given m_content a QVBoxLayout; installing another kind
// of layout there would break it.
QVBoxLayout* HookSheet::contentLayout() const {
    return static_cast<QVBoxLayout*>(m_content->layout());
}

bool HookSheet::showsCurtainNotice() const {
    return m_stack->currentWidget() == m_notice;
}

void HookSheet::follow() {
    const Curtain curtain = m_curtain ? m_curtain->curtain() : Curtain();
    m_context->setCurtain(curtain);
    m_stack->setCurrentWidget(curtain.hides(CurtainPane::approvals) ? m_notice : m_content);
}

void HookSheet::present() {
    open();
}

QuillmoorButton* HookSheet::addButtons(QBoxLayout* row, QWidget* parent, const QString& prefix,
                                      const QString& confirmTitle, std::function<void()> onConfirm,
                                      QuillmoorButton** cancel) {
    row->setSpacing(10);
    row->addStretch(1);
    auto* cancelButton = QuillmoorButton::action(HookViews::text("Cancel"), false, false, parent);
    cancelButton->setObjectName(prefix + QStringLiteral(".cancel"));
    connect(cancelButton, &QAbstractButton::clicked, this, &HookSheet::reject);
    row->addWidget(cancelButton);
    auto* confirm = QuillmoorButton::action(confirmTitle, true, false, parent);
    confirm->setObjectName(prefix + QStringLiteral(".confirm"));
    // Confirm does not close the sheet. Whoever supplies `onConfirm` ends it, for instance through
    // dismissSheet(); an empty function makes the click do nothing.
    connect(confirm, &QAbstractButton::clicked, this, [action = std::move(onConfirm)] {
        if (action)
            action();
    });
    row->addWidget(confirm);
    setDefaultButton(confirm);
    if (cancel)
        *cancel = cancelButton;
    return confirm;
}

// Escape, the Cancel button and the window's close event all arrive here. dismissSheet() stays
// clear of the cancel action by emptying it and calling accept().
void HookSheet::reject() {
    // The host decides whether the sheet goes; closing by the system counts as cancel.
    std::function<void()> cancel = m_cancel;
    QDialog::reject();
    if (cancel)
        cancel();
}

void HookSheet::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad carries KeypadModifier, so it counts as unmodified. Return with
    // Shift or Ctrl goes on to QDialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            // The notice check keeps Return from confirming something the curtain currently hides.
            if (m_default && m_default->isEnabled() && m_default->isVisible() && !showsCurtainNotice())
                m_default->click();
            // Accepted even when nothing was clicked, so that QDialog does not go on to press a
            // default button of its own choosing.
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quillmoor

#include "moc_hook_sheet_parts.cpp"
