// What the store offers for use outside the app: the weekly recap as an image, and the
// configuration an MCP client needs to start this installation's server.

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <QtGui/QPainter>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

#include "app/inbox/recap_share_card.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/plain_message_box.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

QString sharingText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

RecapSaveDialog RecapSaveDialog::system() {
    RecapSaveDialog dialog;
    dialog.chooseFile = [](const QString& suggestedName) -> std::optional<QString> {
        QFileDialog panel;
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setFileMode(QFileDialog::AnyFile);
        //: File type offered when saving the weekly recap image.
        panel.setNameFilter(sharingText("PNG image (*.png)"));
        panel.setDefaultSuffix(u"png"_s);
        panel.selectFile(suggestedName);
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
            return std::nullopt;
        return panel.selectedFiles().first();
    };
    dialog.warn = [](const QString& title, const QString& message) {
        // The message names the chosen file, which may hold markup.
        QMessageBox box(QMessageBox::Warning, title, message);
        keepMessagePlain(&box);
        box.exec();
    };
    return dialog;
}

QImage QuillmoorStore::recapImage() const {
    QString machine = m_snapshot ? m_snapshot->machine.hostname : m_destination;
    if (m_demoMode)
        machine = u"Demo \u00b7 "_s + machine;
    const RecapShareCard card(m_recap, machine);
    QImage image(RecapShareCard::kSize * 2, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter;
    if (!painter.begin(&image))
        return {};
    card.paint(painter);
    painter.end();
    return image;
}

void QuillmoorStore::exportRecap() {
    const QImage image = recapImage();
    if (image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return;
    if (!recapSaveDialog.chooseFile)
        return;
    const std::optional<QString> path = recapSaveDialog.chooseFile(u"Quillmoor-week.png"_s);
    if (!path || path->isEmpty())
        return;
    // Written beside the target and moved over it, so a failed write leaves the old file.
    QSaveFile file(*path);
    if (file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.commit())
        return;
    const QString reason = file.errorString();
    file.cancelWriting();
    if (recapSaveDialog.warn)
        //: Warning when the weekly recap image could not be written; %1 is the file, %2 the system's reason.
        recapSaveDialog.warn(sharingText("The recap image could not be saved"),
                             sharingText("Quillmoor couldn’t write “%1”: %2").arg(QFileInfo(*path).fileName(), reason));
}

QString QuillmoorStore::mcpConfiguration() const {
    // Read anew each time, so a moved installation gives its new place.
    const QString command = QCoreApplication::applicationDirPath() + u"/QuillmoorMCP"_s;
    const QJsonObject server{{u"args"_s, QJsonArray()}, {u"command"_s, command}};
    const QJsonObject root{{u"mcpServers"_s, QJsonObject{{u"quillmoor"_s, server}}}};
    QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (text.endsWith('\n'))
        text.chop(1);
    return QString::fromUtf8(text);
}

}  // namespace quillmoor
