#pragma once

// The sheet where the user enters a Gregorian birth date and a lifespan for the life
// view. Nothing is stored here: "Use life perspective" hands a validated configuration
// to the save action, "Cancel" (or Escape) runs the close action.

#include <expected>
#include <functional>
#include <optional>

#include <QtWidgets/QDialog>

#include "core/foundation/calendar.h"
#include "core/year_view/year_view_preferences.h"

class QLabel;
class QLineEdit;

namespace quillmoor {

class QuillmoorButton;

class YearViewLifeEditor : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 440;
    static constexpr qint64 defaultLifespan = 80;

    using Save = std::function<void(const YearViewLifeConfiguration&)>;

    // `now` is the moment the sheet was built: its day counts as today. The fields start
    // from `life` when given, else empty with 80 years.
    YearViewLifeEditor(double now, const Calendar& calendar, const std::optional<YearViewLifeConfiguration>& life,
                          Save save, std::function<void()> close, QWidget* parent = nullptr);

    // The entries checked in order, stopping at the first failure.
    std::expected<YearViewLifeConfiguration, YearViewValidationError> configuration() const;
    // An optional sign and decimal digits, nothing else, within 64 bits.
    static std::optional<qint64> wholeNumber(const QString& text);

    QLineEdit* dayField() const { return m_day; }
    QLineEdit* monthField() const { return m_month; }
    QLineEdit* yearField() const { return m_year; }
    qint64 lifespan() const { return m_lifespan; }
    void setLifespan(qint64 years);
    // The first problem, while one is shown.
    std::optional<QString> validationMessage() const;
    QuillmoorButton* confirmButton() const { return m_confirm; }
    QuillmoorButton* cancelButton() const { return m_cancel; }
    QuillmoorButton* shorterButton() const { return m_shorter; }
    QuillmoorButton* longerButton() const { return m_longer; }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* dateField(const QString& label, QLineEdit*& field, int width);
    void refresh();
    void confirm();

    double m_now;
    Calendar m_calendar;
    Save m_save;
    std::function<void()> m_close;
    qint64 m_lifespan = defaultLifespan;
    QLineEdit* m_day = nullptr;
    QLineEdit* m_month = nullptr;
    QLineEdit* m_year = nullptr;
    QLabel* m_validation = nullptr;
    QLabel* m_lifespanLabel = nullptr;
    QuillmoorButton* m_shorter = nullptr;
    QuillmoorButton* m_longer = nullptr;
    QuillmoorButton* m_confirm = nullptr;
    QuillmoorButton* m_cancel = nullptr;
};

}  // namespace quillmoor
