#pragma once

// The welcome inside the panel: the current step's card above Back, the step dots and
// Next (Done on the last card). Each step change slides the new card in from the side
// it came from, announces the step, and drops a pending approval review; so do the
// approvals pane becoming curtained and the pane going away.

#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QWidget>

#include "core/welcome/welcome_tour.h"

namespace quillmoor {

class QuillmoorButton;
class QuillmoorStore;
class WelcomeDots;
class WelcomeFlow;

class WelcomePane : public QWidget {
    Q_OBJECT

public:
    WelcomePane(QuillmoorStore& store, WelcomeFlow& flow, QWidget* parent = nullptr);
    ~WelcomePane() override;

    QWidget* card() const { return m_card; }
    QuillmoorButton* backButton() const { return m_back; }
    QuillmoorButton* nextButton() const { return m_next; }
    WelcomeDots* dots() const { return m_dots; }
    bool sliding() const { return m_slide.state() == QAbstractAnimation::Running; }

    // Where announcements go; the screen reader by default.
    static void setAnnouncer(std::function<void(const QString& text)> announce);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    void rebuildCard(bool animate);
    void placeCard(double offset);
    void announce(WelcomeTour::Step step);
    void dropReview();

    QuillmoorStore& m_store;
    WelcomeFlow& m_flow;
    QWidget* m_cardArea;
    QWidget* m_card = nullptr;
    QuillmoorButton* m_back;
    QuillmoorButton* m_next;
    QWidget* m_dotsSlot;
    WelcomeDots* m_dots = nullptr;
    std::optional<WelcomeTour::Step> m_shownStep;
    bool m_curtained = false;
    QVariantAnimation m_slide;
    double m_offset = 0;
};

}  // namespace quillmoor
