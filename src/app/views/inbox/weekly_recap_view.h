#pragma once

// The weekly recap: the card that shows a recap (drawn by a small painter so the share
// image and the panel page draw the same card), the panel's recap page with its copy
// and save actions, and the one-line summary strip that offers to open it.

#include <functional>

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "core/inbox/weekly_recap.h"

class QPainter;
class QHBoxLayout;
class QLabel;

namespace quillmoor {

class PaneHeader;
class QuillmoorButton;
class QuillmoorStore;

// The recap card: header, period, three numbers (or the empty state), the details line.
class WeeklyRecapCard {
public:
    static constexpr double padding = 20;
    static constexpr double spacing = 20;

    WeeklyRecapCard(WeeklyRecap recap, QString machine, bool demo)
        : m_recap(std::move(recap)), m_machine(std::move(machine)), m_demo(demo) {}

    const WeeklyRecap& recap() const { return m_recap; }

    // The card's height at a width, both in points.
    double height(double width) const;
    // Draws the card, background and border included, into `frame` (its height as
    // `height(frame.width())` gives it).
    void paint(QPainter& painter, const QRectF& frame) const;
    // One sentence for screen readers: the whole card as one element.
    QString accessibleText() const;

    // "Today" when the recap starts and ends on the same day in the system's zone, else
    // "Mar 3 – Mar 9".
    static QString periodLabel(const WeeklyRecap& recap);
    // "59 minutes", "1.0 hours", "1.5 hours".
    static QString observedTime(double minutes);

private:
    // Lays the card out from `top`; draws only when a painter is given. The height used.
    double layout(QPainter* painter, const QRectF& frame) const;

    WeeklyRecap m_recap;
    QString m_machine;
    bool m_demo;
};

// The card as a widget whose height follows its width.
class WeeklyRecapCardView : public QWidget {
    Q_OBJECT

public:
    explicit WeeklyRecapCardView(QWidget* parent = nullptr);

    void setCard(const WeeklyRecapCard& card);
    const WeeklyRecapCard& card() const { return m_card; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WeeklyRecapCard m_card;
};

// The recap page of the open panel.
class WeeklyRecapView : public QWidget {
    Q_OBJECT

public:
    explicit WeeklyRecapView(QuillmoorStore& store, QWidget* parent = nullptr);

    // Reads the store's recap, demo mode, snapshot and source name again.
    void refresh();

    const WeeklyRecapCardView* cardView() const { return m_card; }
    // Present only while the recap has activity.
    QuillmoorButton* copyButton() const { return m_copy; }
    QuillmoorButton* saveButton() const { return m_save; }

    // Puts the store's recap image on the clipboard as the app's own write; nothing
    // without an image.
    void copyImage();

private:
    QuillmoorStore& m_store;
    PaneHeader* m_header;
    WeeklyRecapCardView* m_card;
    QHBoxLayout* m_actions;
    QuillmoorButton* m_copy = nullptr;
    QuillmoorButton* m_save = nullptr;
};

// The one-line strip of the open panel that offers the recap.
class WeeklySummaryRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 26;

    WeeklySummaryRow(const QString& line, std::function<void()> onRecap, std::function<void()> onDismiss,
                     QWidget* parent = nullptr);

private:
    QLabel* m_line;
};

}  // namespace quillmoor
