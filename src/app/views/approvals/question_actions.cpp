/*
 * Shows a request's questions one at a time and passes the chosen options to the approval center.
 * look() takes the answering progress from the center and condenses it, with the curtain, busy and
 * armed states, into a Look; refresh() rebuilds the body only when that has changed. A click
 * changes nothing in this class directly: it goes to the center by option index, and the new
 * progress comes back through refresh(). The full form adds a footer with a caption, the way out
 * to the terminal and, for multiple choice, a Done button.
 */
#include "app/views/approvals/question_actions.h"

#include <algorithm>

#include <QtCore/QLocale>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_button.h"
#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/approval_view_parts.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/approvals/approval_key_map.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

ApprovalQuestionActions::ApprovalQuestionActions(const PendingApproval& approval, ApprovalCenter& center,
                                                 QuillmoorStore& store, bool compact, QWidget* parent)
    : ApprovalLiveView(center, store, parent), m_approval(approval), m_compact(compact) {
    setObjectName(QStringLiteral("approvalQuestionActions"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    refresh();
}

QList<ApprovalQuestion> ApprovalQuestionActions::questions() const {
    // A request without questions is treated like one with an empty list.
    return m_approval.questions.value_or(QList<ApprovalQuestion>{});
}

// Computed afresh, so it follows the center's progress even before the next refresh.
std::optional<ApprovalQuestion> ApprovalQuestionActions::shownQuestion() const { return look().shown; }

ApprovalQuestionActions::Look ApprovalQuestionActions::look() const {
    const ViewEnvironment environment = this->environment();
    const auto& forced = environment.approvalVisualState;
    const QList<ApprovalQuestion> all = questions();
    const ApprovalQuestionProgress progress = center().cards().answering().value(m_approval.id);
    Look look;
    look.forced = forced.has_value();
    look.current = progress.current(all);
    // Once every question is answered there is no current one, and the last stays on screen
    // instead of the area going blank. With three questions answered, the third remains. Only a
    // request without questions shows nothing.
    look.shown = look.current ? look.current : (all.isEmpty() ? std::nullopt : std::optional(all.last()));
    // One entry per option, in the options' order, so rebuild() can look them up by index. Being
    // part of the Look, a changed choice is enough to cause a rebuild.
    if (look.shown)
        for (const ApprovalOption& option : look.shown->options)
            look.chosen << progress.answers().isChosen(option, *look.shown);
    // The compact form and a forced state never count as armed, so neither shows key glyphs.
    look.armed = !forced && !m_compact && center().armedID() == m_approval.id;
    look.busy = forced ? forced->busy : center().sending().contains(m_approval.id);
    look.curtained = environment.curtain.hidesDetails();
    return look;
}

void ApprovalQuestionActions::refresh() {
    const Look now = look();
    if (m_look == now)
        return;
    // Stored first, so a refresh during the rebuild finds no difference and returns.
    m_look = now;
    rebuild(now);
}

void ApprovalQuestionActions::rebuild(const Look& look) {
    // The widgets below are children of the body and go with it; their pointers and lists are
    // cleared so that the accessors do not hand out retired widgets.
    retireWidget(m_body);
    m_body = nullptr;
    m_question = nullptr;
    m_bar = nullptr;
    m_options.clear();
    m_glyphs.clear();
    m_caption = nullptr;
    m_terminal = nullptr;
    m_done = nullptr;
    // Hidden as a whole when there is no question, so an empty area takes no space in the parent's
    // layout.
    setVisible(look.shown.has_value());
    if (!look.shown)
        return;
    const ApprovalQuestion& shown = *look.shown;
    const QList<ApprovalQuestion> all = questions();

    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_layout->addWidget(m_body);

    // Chords only on the armed card, and only for the question keys would answer.
    std::optional<ApprovalKeyCard> card;
    // After the last answer the question shown is no longer the current one, and its options then
    // get no chords.
    if (look.armed && look.current && *look.current == shown)
        card = center().keyCard(m_approval, store());

    // The curtain replaces both the question and its options. The footer is built outside this
    // branch, so the full form can still hand the request to the terminal.
    if (look.curtained) {
        auto* bar = new CurtainBar(Curtain::placeholder(), m_body);
        bar->setObjectName(QStringLiteral("approvalQuestionCurtain"));
        m_bar = bar;
        column->addWidget(bar, 0, Qt::AlignLeft);
    } else {
        if (!m_compact) {
            // The agent's words, shown as written: markup in them stays text.
            m_question = new QLabel(shown.question, m_body);
            m_question->setTextFormat(Qt::PlainText);
            m_question->setObjectName(QStringLiteral("approvalQuestionText"));
            QFont font = T::font(T::Font::body);
            font.setWeight(QFont::Medium);
            m_question->setFont(font);
            m_question->setWordWrap(true);
            QPalette palette = m_question->palette();
            palette.setColor(QPalette::WindowText, T::text());
            m_question->setPalette(palette);
            column->addWidget(m_question);
        }
        auto* options = new QWidget(m_body);
        QBoxLayout* optionLayout = m_compact ? static_cast<QBoxLayout*>(new QHBoxLayout(options))
                                             : static_cast<QBoxLayout*>(new QVBoxLayout(options));
        optionLayout->setContentsMargins(0, 0, 0, 0);
        optionLayout->setSpacing(m_compact ? 6 : 5);
        // Options past the limit of the form get no button. Counting from zero without gaps keeps
        // each index equal to the option's place in the request, which choose() and the key chords
        // rely on.
        const qsizetype limit = std::min(shown.options.size(), m_compact ? compactOptions : fullOptions);
        for (qsizetype index = 0; index < limit; ++index) {
            // The agent writes the options: their direction controls are shown, not obeyed.
            ApprovalOption option = shown.options.at(index);
            option.label = HiddenCharacters::reveal(option.label);
            if (option.description)
                option.description = HiddenCharacters::reveal(*option.description);
            // value() gives false for an index outside the list rather than failing.
            const bool chosen = look.chosen.value(index);
            const auto chord = card ? ApprovalKeyMap::chord(ApprovalKeyAction::choose(index), *card) : std::nullopt;
            const QString glyph = chord ? chord->glyph() : QString();
            const bool described = option.description && !option.description->isEmpty();
            const ApprovalButtonRole role = chosen ? ApprovalButtonRole::allow : ApprovalButtonRole::deny;
            ApprovalButton* button = nullptr;
            if (m_compact) {
                button = new ApprovalButton(option.label, role, true, false, options);
                if (!glyph.isEmpty())
                    button->setGlyph(glyph, 0.55);
            } else {
                auto* content = new QWidget;
                auto* row = new QHBoxLayout(content);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(8);
                // Only multiple choice gets a box; with a single choice the button's role alone
                // shows what is chosen.
                if (shown.multiSelect) {
                    auto* box = new SymbolView(chosen ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                                               T::pixelSize(T::Font::control), chosen ? T::text() : T::secondary(),
                                               content);
                    hideFromAccessibility(box);
                    row->addWidget(box, 0, Qt::AlignTop);
                }
                auto* texts = new QWidget(content);
                auto* textColumn = new QVBoxLayout(texts);
                textColumn->setContentsMargins(0, 0, 0, 0);
                textColumn->setSpacing(4);
                auto* label = new QLabel(option.label, texts);
                label->setTextFormat(Qt::PlainText);
                QFont font = T::font(T::Font::control);
                font.setWeight(QFont::DemiBold);
                label->setFont(font);
                label->setWordWrap(true);
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, T::text());
                palette.setColor(QPalette::ButtonText, T::text());
                label->setPalette(palette);
                textColumn->addWidget(label);
                // An empty description is treated as none, so no blank line is left under the
                // label.
                if (described)
                    textColumn->addWidget(makeCaption(*option.description, T::secondary(), texts));
                row->addWidget(texts, 1);
                if (!glyph.isEmpty()) {
                    row->addSpacing(8);
                    auto* key = makeCaption(glyph, T::withOpacity(T::text(), 0.55), content);
                    key->setWordWrap(false);
                    // The chord is spoken through the button's accessible description, so the bare
                    // glyph would only be read out a second time.
                    hideFromAccessibility(key);
                    row->addWidget(key, 0, Qt::AlignTop);
                }
                button = new ApprovalButton(content, role, options);
            }
            button->setObjectName(QStringLiteral("approvalOption"));
            button->setToolTip(option.description ? *option.description : option.label);
            // The texts of the full form sit in child labels, so the button needs a name of its
            // own. Label "Yes" with description "Run it now" is spoken as "Yes, Run it now";
            // without a description it is just "Yes".
            QStringList spoken;
            if (!option.label.isEmpty())
                spoken << option.label;
            if (described)
                spoken << *option.description;
            button->setAccessibleName(spoken.join(QStringLiteral(", ")));
            button->setCheckable(true);
            button->setChecked(chosen);
            button->setAccessibleDescription(chord ? tr("Press %1").arg(chord->spokenName()) : QString());
            // The index is captured by value and names the option in the request itself, so the
            // revealed copy of the label made above is never sent as the answer.
            connect(button, &QAbstractButton::clicked, this, [this, index] {
                if (environment().approvalVisualState)
                    return;
                center().choose(index, m_approval, store());
            });
            optionLayout->addWidget(button, 0, m_compact ? Qt::Alignment(Qt::AlignVCenter) : Qt::Alignment());
            m_options << button;
            // Added for every button, empty when there is no chord, so both lists stay parallel.
            m_glyphs << glyph;
        }
        if (m_compact)
            optionLayout->addStretch(1);
        column->addWidget(options);
    }

    if (!m_compact) {
        auto* footer = new QWidget(m_body);
        auto* row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        QString captionText;
        const QLocale locale;
        // With three questions and the second on screen this reads "Question 2 of 3". A lone
        // single-choice question says that a click is final, and a lone multiple-choice one gets
        // no caption because Done sends it.
        if (all.size() >= 2) {
            qsizetype position = 1;
            for (qsizetype i = 0; i < all.size(); ++i)
                if (all.at(i) == shown) {
                    position = i + 1;
                    break;
                }
            captionText = tr("Question %1 of %2").arg(locale.toString(position), locale.toString(all.size()));
        } else if (!shown.multiSelect) {
            captionText = tr("Choosing sends your answer");
        }
        if (!captionText.isEmpty()) {
            m_caption = makeCaption(captionText, T::tertiary(), footer);
            m_caption->setObjectName(QStringLiteral("approvalQuestionCaption"));
            m_caption->setWordWrap(false);
            row->addWidget(m_caption);
        }
        row->addStretch(1);
        // Handing over to the terminal does not depend on which question is shown, so this card
        // needs only the armed state, unlike the one for the options.
        const std::optional<ApprovalKeyCard> keys =
            look.armed ? std::optional(center().keyCard(m_approval, store())) : std::nullopt;
        const auto skip =
            keys ? ApprovalKeyMap::chord(ApprovalKeyAction::decide(ApprovalDecision::Choice::skip), *keys) : std::nullopt;
        m_terminal = new QuillmoorTextButton(
            skip ? tr("Answer in Terminal") + QStringLiteral("  ") + skip->glyph() : tr("Answer in Terminal"), footer);
        m_terminal->setObjectName(QStringLiteral("approvalAnswerInTerminal"));
        // Set explicitly so that the glyph in the visible title is not read out; the chord follows
        // in the description.
        m_terminal->setAccessibleName(tr("Answer in Terminal"));
        m_terminal->setAccessibleDescription(skip ? tr("Press %1").arg(skip->spokenName()) : QString());
        connect(m_terminal, &QAbstractButton::clicked, this, [this] {
            if (environment().approvalVisualState)
                return;
            center().decide(m_approval, ApprovalDecision::Choice::skip, std::nullopt, std::nullopt, store());
        });
        row->addWidget(m_terminal);
        if (shown.multiSelect) {
            m_done = new ApprovalButton(tr("Done"), ApprovalButtonRole::allow, true, false, footer);
            m_done->setObjectName(QStringLiteral("approvalQuestionDone"));
            // At least one option must be chosen. Choosing changes the Look, so the button is made
            // anew with the right state after each change.
            m_done->setEnabled(std::find(look.chosen.cbegin(), look.chosen.cend(), true) != look.chosen.cend());
            // The question is captured as a copy, because shown refers into a Look that is gone by
            // the time of the click.
            connect(m_done, &QAbstractButton::clicked, this, [this, shown] {
                if (environment().approvalVisualState)
                    return;
                center().confirm(shown, m_approval, store());
            });
            row->addWidget(m_done);
        }
        column->addWidget(footer);
    }
    // While the answer is being sent the options, Done and the terminal button are all locked
    // together.
    setEnabled(!look.busy);
}

}  // namespace quillmoor

#include "moc_question_actions.cpp"
