/*
 * Renders sample approval requests under several forced looks and collects them in one image.
 * renderApprovals sets up a center and a store with a fixed time, then has `draw` lay out and
 * paint each view in a hidden root widget of its own. The sheet holds a grid with a row per sample
 * and a column per look, and below it the island cards, three to a row. The views are rendered
 * before the sheet exists, because its height depends on the tallest card of each row. Positions
 * are in logical pixels; only the image sizes are multiplied by the device pixel ratio.
 */
#include "app/views/gallery/approval_gallery.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_card.h"
#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/approval_request_card.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor::ControlGallery {

namespace T = QuillmoorTheme;

namespace {

constexpr int kCardWidth = 420;
constexpr int kIslandWidth = 560;
constexpr int kGap = 16;
constexpr int kLabelHeight = 22;
// The single time given to the center, the store, the samples and the request cards, so that what
// depends on it does not vary with the moment of rendering.
constexpr double kSampleTime = 1'700'000'000;

// One column of the grid. Without a `state`, `draw` falls back to a default one.
struct Look {
    const char* name;
    std::optional<ApprovalVisualState> state;
    bool curtain;
};

// One view laid out at `width` in a context with the look, drawn at `ratio`.
QImage draw(QWidget* view, const Look& look, int width, std::optional<int> height, qreal ratio) {
    QWidget root;
    ViewContext context;
    ViewContext::attach(&root, &context);
    context.setApprovalVisualState(look.state.value_or(ApprovalVisualState{}));
    context.setCurtain(look.curtain ? Curtain(CurtainLevel::details, {}, std::nullopt) : Curtain());
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes `root` the view's parent, so the view is deleted with `root` at the end of
    // this function. Callers pass a fresh widget and must not use it afterwards.
    layout->addWidget(view);
    // Must be set before show(): the widgets then get their normal layout and show events, but no
    // window appears.
    root.setAttribute(Qt::WA_DontShowOnScreen);
    // With no height given, 100 is only a starting point for the passes below.
    root.resize(width, height.value_or(100));
    root.show();
    if (height) {
        root.setFixedSize(width, *height);
        QCoreApplication::processEvents();
    } else {
        // Text boxes settle their heights once laid out at the final width.
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::processEvents();
            // Wrapping rows count at this width; either measure alone can overshoot.
            int fitted = layout->totalSizeHint().height();
            // With a size hint of 180 and a height for width of 150, for example, the view gets
            // 150.
            if (layout->hasHeightForWidth())
                fitted = std::min(fitted, layout->totalHeightForWidth(width));
            // The resize can change the heights of the children again, which the next pass
            // measures; the processEvents after the loop settles the last one.
            root.resize(width, fitted);
        }
        QCoreApplication::processEvents();
    }
    // A card 420 wide becomes 840 pixels at ratio 2. Setting the ratio on the image lets the
    // painting go on in logical units.
    QImage image(root.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(T::notch());
    // The panel draws the backdrop; the views add only what they paint.
    root.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace

QImage renderApprovals(qreal devicePixelRatio) {
    // The center gets fixed times, announcements that do nothing and a resource lookup that finds
    // nothing, so these do not depend on the running system.
    ApprovalCenter::Environment environment;
    environment.now = [] { return kSampleTime; };
    environment.clock = [] { return 0.0; };
    environment.announce = [](const QString&, int) {};
    environment.resource = [](QStringView) { return std::optional<QByteArray>(); };
    ApprovalCenter center(Preferences::inMemory(), environment);
    center.diagnosticDecisions = QList<ApprovalDecision>{};
    StoreEnvironment storeEnvironment = StoreEnvironment::system();
    storeEnvironment.now = [] { return kSampleTime; };
    QuillmoorStore store(true, storeEnvironment);

    // The command, the edit (editFixture) and the question.
    const QList<PendingApproval> samples = ApprovalCenter::fixtures(kSampleTime);
    const QList<Look> looks{
        {"At rest", ApprovalVisualState{}, false},
        {"Sending", ApprovalVisualState{true, std::nullopt, std::nullopt, false}, false},
        {"Failed", ApprovalVisualState{false, QStringLiteral("The agent stopped waiting."), std::nullopt, false},
         false},
        {"Key hint", ApprovalVisualState{false, std::nullopt, QStringLiteral("Press Ctrl+Return to allow"), false},
         false},
        {"Show details?", ApprovalVisualState{false, std::nullopt, std::nullopt, true}, true},
        {"Curtained", ApprovalVisualState{}, true},
    };

    QList<QList<QImage>> cells;
    QList<int> rowHeights;
    for (const PendingApproval& sample : samples) {
        QList<QImage> row;
        int tallest = 0;
        for (const Look& look : looks) {
            QImage card = draw(new ApprovalRequestCard(sample, center, store, kSampleTime), look, kCardWidth,
                               std::nullopt, devicePixelRatio);
            // The image height is in device pixels and the sheet is laid out in logical ones: 300
            // pixels at ratio 2 count as 150.
            tallest = std::max(tallest, int(card.height() / devicePixelRatio));
            row << card;
        }
        cells << row;
        rowHeights << tallest;
    }
    // Filled sample by sample with exactly three looks each, which the placing by i % 3 and i / 3
    // below relies on. The looks are picked by position, 0, 2 and 5, so reordering `looks` would
    // make the "at rest, failed, curtained" caption wrong.
    QList<QImage> islands;
    for (const PendingApproval& sample : samples)
        for (const Look& look : {looks.at(0), looks.at(2), looks.at(5)})
            islands << draw(new ApprovalCard(sample, center, store), look, kIslandWidth, 100, devicePixelRatio);

    const int columns = int(looks.size());
    // The wider block decides. Six cards need 16 + 6 * 436 = 2632, three islands 16 + 3 * 576 =
    // 1744, so the sheet is 2632 wide.
    const int width = std::max(kGap + columns * (kCardWidth + kGap), kGap + 3 * (kIslandWidth + kGap));
    int height = kGap + kLabelHeight;
    for (int h : rowHeights)
        height += h + kGap;
    // The 100 is the island height passed to `draw` above and used again when the islands are
    // placed; the three must change together.
    height += kLabelHeight + int(samples.size()) * (100 + kGap);

    QImage sheet(QSize(width, height) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(devicePixelRatio);
    sheet.fill(T::notch());
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(T::font(T::Font::caption));
    painter.setPen(T::secondary());
    for (int c = 0; c < columns; ++c)
        painter.drawText(QRectF(kGap + c * (kCardWidth + kGap), kGap, kCardWidth, kLabelHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(looks.at(c).name));
    int y = kGap + kLabelHeight;
    for (qsizetype r = 0; r < cells.size(); ++r) {
        for (int c = 0; c < columns; ++c)
            painter.drawImage(QPointF(kGap + c * (kCardWidth + kGap), y), cells.at(r).at(c));
        // Cards are aligned at the top of their row, so a shorter one leaves background below it
        // before the next row starts.
        y += rowHeights.at(r) + kGap;
    }
    painter.drawText(QRectF(kGap, y, width, kLabelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Island card: at rest, failed, curtained"));
    y += kLabelHeight;
    for (qsizetype i = 0; i < islands.size(); ++i) {
        // The fifth island, i = 4, lands in column 1 of row 1: the failed look of the second
        // sample.
        const int column = int(i % 3);
        const int row = int(i / 3);
        painter.drawImage(QPointF(kGap + column * (kIslandWidth + kGap), y + row * (100 + kGap)), islands.at(i));
    }
    return sheet;
}

}  // namespace quillmoor::ControlGallery
