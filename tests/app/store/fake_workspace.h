#pragma once

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include "app/platform/workspace.h"

namespace quillmoor::testing {

// Records what the store asks of the desktop and answers as told.
class FakeWorkspace final : public Workspace {
public:
    bool handlers = true;
    bool opens = true;
    QStringList installed;  // application ids that exist
    QStringList runningApps;
    QList<QUrl> opened;
    QStringList calls;

    bool canOpen(const QUrl& url) override {
        calls.append(QStringLiteral("canOpen ") + url.scheme());
        return handlers;
    }
    bool open(const QUrl& url) override {
        calls.append(QStringLiteral("open ") + url.toString(QUrl::FullyEncoded));
        if (!opens)
            return false;
        opened.append(url);
        return true;
    }
    bool openFolder(const QString& applicationID, const QString& path) override {
        if (!installed.contains(applicationID))
            return false;
        calls.append(QStringLiteral("openFolder ") + applicationID + QLatin1Char(' ') + path);
        return true;
    }
    bool activate(const QString& applicationID) override {
        if (!runningApps.contains(applicationID))
            return false;
        calls.append(QStringLiteral("activate ") + applicationID);
        return true;
    }
};

}  // namespace quillmoor::testing
