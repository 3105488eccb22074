#include "app/ui/pane_controls_gallery.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/airdrop_drop_zone.h"
#include "app/ui/module_dock_button.h"
#include "app/ui/module_source_list.h"
#include "app/ui/quillmoor_segmented.h"
#include "app/ui/quillmoor_slider.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor::ControlGallery {

namespace {

namespace T = QuillmoorTheme;
using M = QuillmoorModuleID;

constexpr int kCaptionWidth = 96;

// One labelled sample: a caption above the control, in a context of its own when the
// sample needs high contrast.
class Sample : public QWidget {
public:
    Sample(const QString& caption, bool highContrast, QWidget* parent) : QWidget(parent) {
        if (highContrast) {
            auto* context = new ViewContext(this);
            context->setPreview(QuillmoorAccessibilityPreview{true, false, false});
            ViewContext::attach(this, context);
        }
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(6);
        auto* label = new QLabel(caption, this);
        label->setFont(T::font(T::Font::caption));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, T::tertiary());
        label->setPalette(p);
        m_layout->addWidget(label);
    }

    QHBoxLayout* row() {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        m_layout->addLayout(row);
        m_layout->addStretch(1);
        return row;
    }

private:
    QVBoxLayout* m_layout;
};

QString capitalised(const QVariant& option) {
    const QString raw = option.toString();
    return raw.left(1).toUpper() + raw.mid(1);
}

const QList<QVariant> kRanges{QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month")};

std::optional<QString> weekBadge(const QVariant& option) {
    if (option.toString() == QStringLiteral("week"))
        return QStringLiteral("3");
    return std::nullopt;
}

struct Line {
    QGridLayout* grid;
    QWidget* host;
    int row = 0;
    // Samples drawn with keyboard focus.
    QList<QWidget*> focused;

    QHBoxLayout* start(const char* name) {
        auto* caption = new QLabel(QString::fromLatin1(name), host);
        caption->setFont(T::font(T::Font::caption));
        QPalette p = caption->palette();
        p.setColor(QPalette::WindowText, T::tertiary());
        caption->setPalette(p);
        caption->setFixedWidth(kCaptionWidth);
        grid->addWidget(caption, row, 0, Qt::AlignTop);
        auto* samples = new QHBoxLayout;
        samples->setSpacing(20);
        grid->addLayout(samples, row, 1);
        ++row;
        return samples;
    }
};

void sliders(Line& line) {
    QHBoxLayout* samples = line.start("slider");
    const struct {
        const char* caption;
        double value;
        bool enabled;
        bool highContrast;
        bool focused;
    } cases[] = {
        {"0.5", 0.5, true, false, false},    {"0", 0, true, false, false},
        {"1", 1, true, false, false},        {"0.03", 0.03, true, false, false},
        {"disabled 0.4", 0.4, false, false, false}, {"high contrast", 0.5, true, true, false},
        {"focus", 0.5, true, false, true},
    };
    for (const auto& c : cases) {
        auto* sample = new Sample(QString::fromLatin1(c.caption), c.highContrast, line.host);
        auto* slider = new QuillmoorSlider(QStringLiteral("Volume"), 0.05, sample);
        slider->setValue(c.value);
        slider->setEnabled(c.enabled);
        QWidget* slot = sliderSlot(slider);
        slot->setFixedWidth(96);
        sample->row()->addWidget(slot);
        if (c.focused)
            line.focused << slider;
        samples->addWidget(sample);
    }
    samples->addStretch(1);
}

void segmented(Line& line) {
    QHBoxLayout* samples = line.start("segmented");
    const struct {
        const char* caption;
        QList<QVariant> options;
        QVariant selection;
        bool badge;
        bool highContrast;
        bool focused;
    } cases[] = {
        {"second chosen", kRanges, kRanges[1], false, false, false},
        {"badge on week", kRanges, kRanges[0], true, false, false},
        {"high contrast", kRanges, kRanges[1], false, true, false},
        {"none chosen", kRanges, QStringLiteral("year"), false, false, false},
        {"no options", {}, QVariant(), false, false, false},
        {"focus", kRanges, kRanges[2], false, false, true},
    };
    for (const auto& c : cases) {
        auto* sample = new Sample(QString::fromLatin1(c.caption), c.highContrast, line.host);
        auto* control = new QuillmoorSegmented(QStringLiteral("Range"), c.options, c.selection, capitalised,
                                               c.badge ? QuillmoorSegmented::Badge(weekBadge) : QuillmoorSegmented::Badge(),
                                               sample);
        sample->row()->addWidget(control, 0, Qt::AlignLeft);
        if (c.focused && !control->segments().isEmpty())
            line.focused << control->segments().first();
        samples->addWidget(sample);
    }
    samples->addStretch(1);
}

void switches(Line& line) {
    QHBoxLayout* samples = line.start("switch");
    const struct {
        const char* caption;
        bool on;
        bool enabled;
        bool highContrast;
        bool focused;
    } cases[] = {
        {"off", false, true, false, false},          {"on", true, true, false, false},
        {"disabled on", true, false, false, false},  {"disabled off", false, false, false, false},
        {"high contrast off", false, true, true, false}, {"high contrast on", true, true, true, false},
        {"focus", true, true, false, true},
    };
    for (const auto& c : cases) {
        auto* sample = new Sample(QString::fromLatin1(c.caption), c.highContrast, line.host);
        auto* control = new QuillmoorSwitch(QStringLiteral("Sounds"), c.on, sample);
        control->setEnabled(c.enabled);
        sample->row()->addWidget(switchSlot(control), 0, Qt::AlignLeft);
        if (c.focused)
            line.focused << control;
        samples->addWidget(sample);
    }
    samples->addStretch(1);
}

void dock(Line& line) {
    QHBoxLayout* samples = line.start("dock");
    const struct {
        const char* caption;
        bool showsTitle;
        bool highContrast;
        bool hover;
        bool focused;
    } cases[] = {
        {"symbols, badges", false, false, false, false},
        {"hover title", false, false, true, false},
        {"high contrast", false, true, false, false},
        {"with titles", true, false, false, false},
        {"focus", false, false, false, true},
    };
    for (const auto& c : cases) {
        auto* sample = new Sample(QString::fromLatin1(c.caption), c.highContrast, line.host);
        auto* hover = new ModuleDockHover(sample);
        auto* tabs = new QWidget(sample);
        tabs->setMinimumHeight(c.hover ? 64 : 32);
        auto* row = new QHBoxLayout(tabs);
        row->setContentsMargins(0, c.hover ? 32 : 0, 0, 0);
        row->setSpacing(2);
        const struct {
            M module;
            std::optional<ModuleDockBadge> badge;
        } modules[] = {
            {M::inbox, ModuleDockBadge::needsYou()},
            {M::focus, ModuleDockBadge::focus(0.6, QStringLiteral("Running"))},
            {M::audio, std::nullopt},
        };
        QList<ModuleDockButton*> buttons;
        for (const auto& m : modules) {
            auto* button = new ModuleDockButton(m.module, m.module == M::inbox, c.showsTitle, m.badge, hover, tabs);
            row->addWidget(button);
            buttons << button;
        }
        row->addStretch(1);
        sample->row()->addWidget(tabs);
        if (c.hover)
            hover->enter(M::focus);
        if (c.focused)
            line.focused << buttons[1];
        samples->addWidget(sample);
    }
    samples->addStretch(1);
}

void sourceList(Line& line) {
    QHBoxLayout* samples = line.start("module list");
    ModuleSourceList::Content content;
    content.modules = {M::inbox, M::today, M::focus, M::sounds, M::audio, M::shelf};
    content.selected = M::focus;
    content.enabled = {M::inbox, M::today, M::focus, M::audio, M::shelf};
    content.waitingCount = 3;
    content.badges[M::focus] = ModuleDockBadge::focus(0, QStringLiteral("Running"));
    auto* sample = new Sample(QStringLiteral("inbox 3 waiting, sounds off, focus running"), false, line.host);
    auto* list = new ModuleSourceList(content, {}, {}, sample);
    list->setFixedSize(240, 6 * NavigationTable::rowHeight + 4);
    sample->row()->addWidget(list, 0, Qt::AlignLeft);
    samples->addWidget(sample);
    samples->addStretch(1);
}

void airDrop(Line& line) {
    QHBoxLayout* samples = line.start("Send drop zone");
    const struct {
        const char* caption;
        bool targeted;
        bool available;
    } cases[] = {
        {"available", false, true},
        {"available, targeted", true, true},
        {"unavailable", false, false},
        {"unavailable, targeted", true, false},
    };
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(12);
    for (int i = 0; i < 4; ++i) {
        auto* sample = new Sample(QString::fromLatin1(cases[i].caption), false, line.host);
        auto* zone = new AirDropDropZone(cases[i].targeted, cases[i].available, sample);
        zone->setFixedWidth(380);
        sample->row()->addWidget(zone);
        grid->addWidget(sample, i / 2, i % 2);
    }
    samples->addLayout(grid);
    samples->addStretch(1);
}

}  // namespace

QImage renderPaneControls(qreal dpr) {
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, T::canvas());
    palette.setColor(QPalette::WindowText, T::text());
    host.setPalette(palette);
    auto* grid = new QGridLayout(&host);
    grid->setContentsMargins(8, 12, 16, 16);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(24);
    Line line{grid, &host, 0, {}};
    sliders(line);
    segmented(line);
    switches(line);
    dock(line);
    sourceList(line);
    airDrop(line);
    host.resize(host.sizeHint().expandedTo(QSize(1120, 0)));
    host.show();
    grid->activate();
    QApplication::setActiveWindow(&host);

    QImage image(QSize(int(host.width() * dpr), int(host.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(T::canvas());
    QPainter painter(&image);
    host.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    // Only one widget holds the focus at a time: each focused sample is drawn again over
    // itself while it does.
    for (QWidget* widget : std::as_const(line.focused)) {
        widget->clearFocus();
        widget->setFocus(Qt::TabFocusReason);
        widget->render(&painter, widget->mapTo(&host, QPoint(0, 0)), QRegion(), QWidget::DrawChildren);
    }
    painter.end();
    return image;
}

}  // namespace quillmoor::ControlGallery
