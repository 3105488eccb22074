#pragma once

// One update cycle against the signed feed: read and verify the feed, pick the newest
// allowed build, download at most its length into the updates cache and verify the
// archive. "Install and Relaunch" asks the controller whether the relaunch waits (it does
// while approvals wait); when it goes ahead the archive is swapped into the installed
// copy and the app quits and starts again. A scheduled check with automatic downloads on
// fetches silently: the update is then ready to install when the app quits, and the
// controller is offered to take the installation over and run it sooner. An installed
// copy the user may not replace gets the verified archive handed over instead. Every
// cycle ends by telling the controller its outcome.

#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "app/controllers/updates/update_feed.h"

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
    // This updater's automatic-download switch (the controller's saved value, read each time).
    bool automaticallyDownloads() const;
    // The verified archive waiting to be installed when the app quits, if any.
    std::optional<QString> readyArchive() const;
    // The quit's update work: installs an update that is ready at quit (no relaunch).
    void installAtQuit();
    // The quit's last step, after the instance socket closed: the quit's install of the
    // engine that has one ready, then the relaunch an installed update asked for.
    static void finishQuit();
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
    struct Ready {
        UpdateItem item;
        QString archive;
    };

    void download(const UpdateItem& item, bool canInstall, bool userAccepted);
    void finishDownload(const UpdateItem& item, bool canInstall, bool userAccepted, const QByteArray& bytes);
    void makeReady(const UpdateItem& item, const QString& archive);
    void dropReady();
    void offerInstallOnQuit();
    void relaunchWhenFree();
    void installAndRelaunch(bool inCycle);
    void reportInstall(const std::expected<void, QString>& installed, bool inCycle);
    void fail(Code code, const QString& message);
    void succeed(std::optional<Code> code = std::nullopt);

    UpdateController& m_controller;
    Presenter m_presenter;
    BoundedNetworkReader* m_reader;
    std::unique_ptr<NetworkCall> m_call;
    bool m_busy = false;
    std::optional<Ready> m_ready;
};

}  // namespace quillmoor
