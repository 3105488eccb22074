// What the store offers for use outside the app: the dialogs the weekly recap is saved
// through, and the configuration an MCP client needs to start this installation's server.

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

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
