/*
 * Builds a modal sheet that turns typed text and a stepped lifespan into a checked life
 * configuration. Every edit or step ends in refresh(), which runs configuration() again and sets
 * the problem line and the confirm button from that one result, so the two cannot disagree.
 * confirm() repeats the check before it hands the value to the save action. The moment and the
 * calendar are fixed at construction, so one sheet checks against the same today however long it
 * stays open. Cancelling runs the close action through reject(); confirming does not.
 */
#include "app/views/year_view/life_data_editor.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

// Looks the text up under the "Quillmoor" translation context; with no match Qt returns the source
// text. Placeholders such as %1 must survive translation, because callers fill them in afterwards.
QString lifeEditorText(const char* text, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", text, comment);
}

QLabel* lifeEditorWrapping(const QString& text, T::Font font, const QColor& color, QWidget* parent) {
    QLabel* label = plainLabel(text, T::font(font), color, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

YearViewLifeEditor::YearViewLifeEditor(double now, const Calendar& calendar,
                                             const std::optional<YearViewLifeConfiguration>& life, Save save,
                                             std::function<void()> close, QWidget* parent)
    : QDialog(parent), m_now(now), m_calendar(calendar), m_save(std::move(save)), m_close(std::move(close)) {
    setObjectName(QStringLiteral("yearViewLifeEditor"));
    //: Window title of the life-data sheet.
    setWindowTitle(lifeEditorText("Life in weeks"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);
    setAutoFillBackground(true);
    // Child widgets inherit this palette unless they set their own. Highlight takes the text
    // colour and HighlightedText the canvas colour, so selected text appears inverted.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, T::canvas());
    palette.setColor(QPalette::WindowText, T::text());
    palette.setColor(QPalette::Base, T::surface());
    palette.setColor(QPalette::Text, T::text());
    palette.setColor(QPalette::Highlight, T::text());
    palette.setColor(QPalette::HighlightedText, T::canvas());
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    //: Heading of the life-data sheet.
    layout->addWidget(plainLabel(lifeEditorText("Life in weeks"), T::font(T::Font::title), T::text(), this));
    layout->addWidget(lifeEditorWrapping(
        //: Explanation at the top of the life-data sheet.
        lifeEditorText("Choose a birth date and a lifespan for this view. These are saved only when you confirm below."),
        T::Font::body, T::secondary(), this));

    auto* birth = new QWidget(this);
    auto* birthLayout = new QVBoxLayout(birth);
    birthLayout->setContentsMargins(0, 0, 0, 0);
    birthLayout->setSpacing(8);
    //: Label above the birth-date fields.
    birthLayout->addWidget(plainLabel(lifeEditorText("Birth date · Gregorian calendar"), T::font(T::Font::sectionLabel),
                                      T::text(), birth));
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    //: Birth-date field.
    fields->addWidget(dateField(lifeEditorText("Day"), m_day, 70));
    //: Birth-date field.
    fields->addWidget(dateField(lifeEditorText("Month"), m_month, 70));
    //: Birth-date field.
    fields->addWidget(dateField(lifeEditorText("Year"), m_year, 100));
    fields->addStretch(1);
    birthLayout->addLayout(fields);
    // Starts empty and hidden; refresh() fills and shows it when there is a problem to report.
    m_validation = lifeEditorWrapping(QString(), T::Font::caption, T::text(), birth);
    m_validation->setObjectName(QStringLiteral("yearViewLifeValidation"));
    m_validation->hide();
    birthLayout->addWidget(m_validation);
    layout->addWidget(birth);

    auto* stepper = new QHBoxLayout;
    stepper->setSpacing(8);
    m_lifespanLabel = plainLabel(QString(), T::font(T::Font::body), T::text(), this);
    m_lifespanLabel->setObjectName(QStringLiteral("yearViewLifespan"));
    m_shorter = QuillmoorButton::icon(QStringLiteral("minus"), 22, this);
    //: Screen-reader label of the lifespan stepper's minus button.
    m_shorter->setAccessibleName(lifeEditorText("Shorter lifespan"));
    m_longer = QuillmoorButton::icon(QStringLiteral("plus"), 22, this);
    //: Screen-reader label of the lifespan stepper's plus button.
    m_longer->setAccessibleName(lifeEditorText("Longer lifespan"));
    // Both lambdas read m_lifespan at click time, and setLifespan() clamps the result, so a step
    // past either bound leaves the value where it was.
    connect(m_shorter, &QAbstractButton::clicked, this, [this] { setLifespan(m_lifespan - 1); });
    connect(m_longer, &QAbstractButton::clicked, this, [this] { setLifespan(m_lifespan + 1); });
    stepper->addWidget(m_lifespanLabel);
    stepper->addStretch(1);
    stepper->addWidget(m_shorter);
    stepper->addWidget(m_longer);
    layout->addLayout(stepper);

    layout->addWidget(lifeEditorWrapping(
        //: Footnote of the life-data sheet.
        lifeEditorText("A chosen perspective, not a prediction. Partial weeks are rounded up. Your birth date stays on "
                       "this computer and can be cleared at any time."),
        T::Font::callout, T::secondary(), this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    //: Button of the life-data sheet.
    m_cancel = QuillmoorButton::action(lifeEditorText("Cancel"), false, false, this);
    m_cancel->setObjectName(QStringLiteral("yearViewLifeCancel"));
    //: Confirm button of the life-data sheet.
    m_confirm = QuillmoorButton::action(lifeEditorText("Use life perspective"), true, false, this);
    m_confirm->setObjectName(QStringLiteral("yearViewLifeConfirm"));
    connect(m_cancel, &QAbstractButton::clicked, this, &YearViewLifeEditor::reject);
    connect(m_confirm, &QAbstractButton::clicked, this, &YearViewLifeEditor::confirm);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    // Stored values go in before textChanged is connected, so filling the three fields does not
    // set off three refreshes on a half-filled date. The single refresh() at the end settles the
    // label, buttons and problem line for a filled and an empty form alike.
    if (life) {
        m_day->setText(QString::number(life->birthDate().day()));
        m_month->setText(QString::number(life->birthDate().month()));
        m_year->setText(QString::number(life->birthDate().year()));
        m_lifespan = life->lifespanYears();
    }
    for (QLineEdit* field : {m_day, m_month, m_year})
        connect(field, &QLineEdit::textChanged, this, &YearViewLifeEditor::refresh);
    refresh();
}

// Puts a caption over a line edit in one fixed-width column and hands the edit back through
// `field`, a reference to the member pointer. All three calls must come before configuration() or
// refresh(), which read those pointers without a null check.
QWidget* YearViewLifeEditor::dateField(const QString& label, QLineEdit*& field, int width) {
    auto* column = new QWidget(this);
    column->setFixedWidth(width);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(plainLabel(label, T::font(T::Font::caption), T::secondary(), column));
    field = new QLineEdit(column);
    styleSettingsField(field);
    //: Screen-reader label of a birth-date field: "Birth day", "Birth month", "Birth year".
    field->setAccessibleName(lifeEditorText("Birth %1").arg(label.toLower()));
    layout->addWidget(field);
    return column;
}

// Skips one leading sign, then requires at least one digit and nothing but digits. "-12" is
// scanned from index 1 and gives -12; "" and "+" leave no digit to scan and give nothing; "1 2"
// stops at the space.
std::optional<qint64> YearViewLifeEditor::wholeNumber(const QString& text) {
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        start = 1;
    if (start >= text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        // The range admits ASCII digits alone, so digits of other scripts are refused.
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // toLongLong takes the sign itself but also spaces; the scan above refused those.
    const qint64 value = text.toLongLong(&ok, 10);
    // The text is known to be a sign and digits by now, so a failure here means the value does not
    // fit 64 bits, as with twenty nines.
    if (!ok)
        return std::nullopt;
    return value;
}

std::expected<YearViewLifeConfiguration, YearViewValidationError> YearViewLifeEditor::configuration() const {
    const std::optional<qint64> year = wholeNumber(m_year->text());
    const std::optional<qint64> month = wholeNumber(m_month->text());
    const std::optional<qint64> day = wholeNumber(m_day->text());
    // An empty field is not a number either. Day "3" with month and year still empty therefore
    // ends here as invalidBirthDate, before a date is even tried.
    if (!year || !month || !day)
        return std::unexpected(YearViewValidationError::invalidBirthDate);
    const auto birth = YearViewBirthDate::make(*year, *month, *day);
    if (!birth)
        return std::unexpected(birth.error());
    // The date has passed on its own; this step judges it together with the lifespan, the sheet's
    // moment and its calendar, and its error goes to the caller unchanged.
    return YearViewLifeConfiguration::make(*birth, m_lifespan, m_now, m_calendar);
}

std::optional<QString> YearViewLifeEditor::validationMessage() const {
    // isHidden() reads the label's own flag rather than whether it is on screen, so the answer
    // also holds before the sheet is shown.
    return m_validation->isHidden() ? std::nullopt : std::optional(m_validation->text());
}

void YearViewLifeEditor::setLifespan(qint64 years) {
    m_lifespan = std::clamp(years, YearViewLifeConfiguration::minimumLifespan,
                            YearViewLifeConfiguration::maximumLifespan);
    refresh();
}

void YearViewLifeEditor::refresh() {
    //: Lifespan stepper of the life-data sheet; always plural.
    m_lifespanLabel->setText(lifeEditorText("Chosen lifespan: %1 years").arg(m_lifespan));
    m_shorter->setEnabled(m_lifespan > YearViewLifeConfiguration::minimumLifespan);
    m_longer->setEnabled(m_lifespan < YearViewLifeConfiguration::maximumLifespan);
    const auto result = configuration();
    // An untouched form fails the check too, but it should not greet the user with a problem. The
    // message waits for the first character, while the confirm button stays disabled either way.
    const bool typed = !m_day->text().isEmpty() || !m_month->text().isEmpty() || !m_year->text().isEmpty();
    if (!result && typed) {
        m_validation->setText(description(result.error()));
        //: Screen-reader label of the birth-date problem line.
        m_validation->setAccessibleName(lifeEditorText("Birth date: %1").arg(description(result.error())));
        m_validation->show();
    } else {
        m_validation->hide();
    }
    m_confirm->setEnabled(result.has_value());
    // The sheet grows with the problem line (and shrinks back) rather than squeezing the
    // date fields, whose digits would be cut.
    if (isWindow() && isVisible() && height() != heightForWidth(width()) && heightForWidth(width()) > 0)
        resize(width(), heightForWidth(width()));
}

// Checks again rather than relying on the button's state. The save action runs before accept(),
// because closing may schedule the sheet's deletion.
void YearViewLifeEditor::confirm() {
    const auto result = configuration();
    if (!result)
        return;
    if (m_save)
        m_save(*result);
    accept();
}

// Qt also routes Escape and closing the window here, so the close action belongs in this override
// and not in the Cancel button's handler.
void YearViewLifeEditor::reject() {
    if (m_close)
        m_close();
    QDialog::reject();
}

// Plain Return confirms from any date field. It is swallowed even while confirming is disabled;
// passed on, QDialog could click a default button instead.
void YearViewLifeEditor::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (m_confirm->isEnabled())
            confirm();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quillmoor

#include "moc_life_data_editor.cpp"
