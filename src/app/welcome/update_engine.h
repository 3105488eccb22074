#pragma once

// One update cycle against the signed feed: read and verify the feed, pick the newest
// allowed build, offer it, download at most its length into the updates cache, verify
// the archive, then either swap it into the installed copy and relaunch (held while
// approvals wait) or hand the verified archive to the user. Every cycle ends by telling
// the controller its outcome.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "app/welcome/update_feed.h"

namespace quillmoor {

class BoundedNetworkReader;
class NetworkCall;
class UpdateController;

class UpdateEngine : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateEngine)

public:
    // The updater's error codes, in the updater's own error domain.
    enum Code : qint64 {
        noUpdate = 1001,
        installationCancelled = 4007,
        feedFailure = 2001,
        signatureFailure = 3001,
        downloadFailure = 2002,
        installFailure = 4005,
    };

    struct Offer {
        UpdateItem item;
        bool canInstall = false;  // false: the verified archive is handed over instead
    };

    // The windows and the relaunch; each has the app's own default.
    struct Presenter {
        // Shows the offer; `answer(true)` installs (or hands over), `answer(false)` is Later.
        std::function<void(const Offer& offer, std::function<void(bool accept)> answer)> offer;
        // "Quillmoor %1 is up to date."
        std::function<void(const QString& text)> upToDate;
        // Opens the folder holding the verified archive.
        std::function<void(const QString& archive)> showInFolder;
        // Quits and starts the installed program again once the app has quit.
        std::function<void(const QString& program)> relaunch;
    };

    explicit UpdateEngine(UpdateController& controller, QObject* parent = nullptr);
    UpdateEngine(UpdateController& controller, Presenter presenter, QObject* parent = nullptr);
    ~UpdateEngine() override;

    // Starts a cycle unless one runs; a user's check says when nothing is newer.
    void check(bool userInitiated);
    bool busy() const { return m_busy; }
    // The CPU the items must name.
    QString arch = currentArch();
    static QString currentArch();

    // "Quillmoor %1 (%2) is available."
    static QString availableText(const UpdateItem& item);
    // "Quillmoor %1 is up to date."
    static QString upToDateText(const QString& version);
    // The program relaunched after a swap, and the one the quit starts.
    static QString installedProgram(const QString& prefix);
    static std::optional<QString>& relaunchAfterQuit();

private:
    void fetchSignature(const QByteArray& feed, bool userInitiated);
    void choose(const QByteArray& feed, bool userInitiated);
    void download(const UpdateItem& item, bool canInstall);
    void finishDownload(const UpdateItem& item, bool canInstall, const QByteArray& bytes);
    void installNow(const QString& archive);
    void fail(Code code, const QString& message);
    void succeed(std::optional<Code> code = std::nullopt);

    UpdateController& m_controller;
    Presenter m_presenter;
    BoundedNetworkReader* m_reader;
    std::unique_ptr<NetworkCall> m_call;
    bool m_busy = false;
};

}  // namespace quillmoor
