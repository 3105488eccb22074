/*
 * Runs an update cycle as a chain of asynchronous steps, each started from the callback of the one
 * before: feed, signature, choice, download, archive check, then install or handover. `m_busy` is
 * set for the whole chain and turns away a second check, while `m_call` holds the request under
 * way. Every way out goes through fail() or succeed(), which free both and report to the
 * controller. Callbacks hold a QPointer, since the engine may be gone by the time a reply or an
 * answer arrives.
 */
#include "app/welcome/update_engine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSysInfo>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "app/platform/bounded_network_reader.h"
#include "app/platform/shell_logging.h"
#include "app/welcome/update_controller.h"
#include "app/welcome/update_installer.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

namespace {

QString engineText(const char* source) {
    return QCoreApplication::translate("Quillmoor", source);
}

// A signature is 64 bytes, or 88 in base64 with a line end.
constexpr qsizetype kUpdateSignatureLimit = 1024;

// Shared by the feed, signature and archive requests. The cache is bypassed because an old cached
// feed paired with a newer signature would not verify.
HttpRequest updateRequest(const QUrl& url) {
    HttpRequest request;
    request.url = url;
    request.timeoutSeconds = 60;
    request.bypassCache = true;
    return request;
}

void presentOffer(const UpdateEngine::Offer& offer, std::function<void(bool)> answer) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Quillmoor"),
                                UpdateEngine::availableText(offer.item));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(offer.item.notes);
    box->setTextFormat(Qt::PlainText);
    //: The update window's buttons: the first when the app can replace itself.
    QPushButton* accept = box->addButton(offer.canInstall ? engineText("Install and Relaunch")
                                                          : engineText("Show in Folder"),
                                         QMessageBox::AcceptRole);
    QPushButton* later = box->addButton(engineText("Later"), QMessageBox::RejectRole);
    box->setDefaultButton(accept);
    box->setEscapeButton(later);
    // Closing the window or pressing Escape counts as a click on the escape button, so both answer
    // false and the cycle still gets its end.
    QObject::connect(box, &QMessageBox::finished, box, [box, accept, answer = std::move(answer)](int) {
        answer(box->clickedButton() == accept);
    });
    // Shown without blocking: the caller returns at once and the answer comes later from the event
    // loop.
    box->show();
    box->activateWindow();
}

}  // namespace

UpdateEngine::UpdateEngine(UpdateController& controller, QObject* parent)
    : UpdateEngine(controller, Presenter(), parent) {}

UpdateEngine::UpdateEngine(UpdateController& controller, Presenter presenter, QObject* parent)
    : QObject(parent), m_controller(controller), m_presenter(std::move(presenter)),
      m_reader(new BoundedNetworkReader(this)) {
    // Each empty hook is filled on its own, so a caller can replace one and keep the defaults of
    // the others.
    if (!m_presenter.offer)
        m_presenter.offer = presentOffer;
    if (!m_presenter.upToDate)
        m_presenter.upToDate = [](const QString& text) {
            auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Quillmoor"), text);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
        };
    if (!m_presenter.showInFolder)
        m_presenter.showInFolder = [](const QString& archive) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(archive).absolutePath()));
        };
    if (!m_presenter.relaunch)
        m_presenter.relaunch = [](const QString& program) {
            // Only notes the program and asks for the quit; starting it here would run it beside
            // the copy that is still open.
            relaunchAfterQuit() = program;
            QCoreApplication::quit();
        };
}

UpdateEngine::~UpdateEngine() = default;

QString UpdateEngine::currentArch() {
    return QSysInfo::currentCpuArchitecture();
}

QString UpdateEngine::availableText(const UpdateItem& item) {
    //: The update window's message: version and build of the new release.
    return engineText("Quillmoor %1 (%2) is available.").arg(item.version, item.build);
}

QString UpdateEngine::upToDateText(const QString& version) {
    //: A check the user started found nothing newer.
    return engineText("Quillmoor %1 is up to date.").arg(version);
}

QString UpdateEngine::installedProgram(const QString& prefix) {
    return prefix + QStringLiteral("/bin/Quillmoor");
}

// One value for the whole process, empty until a relaunch is asked for. It is static so that it
// outlives the engine, and returned by reference so that the relaunch hook can write to it.
std::optional<QString>& UpdateEngine::relaunchAfterQuit() {
    static std::optional<QString> program;
    return program;
}

void UpdateEngine::check(bool userInitiated) {
    if (m_busy)
        return;
    const QUrl feed = m_controller.configuration().feed;
    if (!UpdateFeed::allowedAddress(feed)) {
        m_busy = true;
        //: The configured update feed is neither https nor on this computer.
        fail(feedFailure, engineText("The update feed must use https."));
        return;
    }
    m_busy = true;
    BoundedNetworkReader::Options options;
    options.maximumBytes = UpdateFeed::kMaximumFeedBytes;
    QPointer<UpdateEngine> self(this);
    m_call = m_reader->send(updateRequest(feed), options, [self, userInitiated](NetworkResult result) {
        if (!self)
            return;
        // A reply with another status, such as 404, gets the general text; a request that brought
        // no reply passes on the reader's own description.
        if (!result || result->status != 200) {
            self->fail(feedFailure, result ? engineText("The update feed could not be read.")
                                           : result.error().description);
            return;
        }
        self->fetchSignature(result->body, userInitiated);
    });
}

void UpdateEngine::fetchSignature(const QByteArray& feed, bool userInitiated) {
    QUrl signature = m_controller.configuration().feed;
    // The suffix goes on the path, not on the end of the whole address, so a query stays behind
    // it: `/feed?x=1` becomes `/feed.sig?x=1`.
    signature.setPath(signature.path() + QStringLiteral(".sig"));
    BoundedNetworkReader::Options options;
    options.maximumBytes = kUpdateSignatureLimit;
    QPointer<UpdateEngine> self(this);
    // The callback carries its own copy of the feed, so the bytes that were verified are the very
    // ones choose() parses.
    m_call = m_reader->send(updateRequest(signature), options, [self, feed, userInitiated](NetworkResult result) {
        if (!self)
            return;
        // The feed is read only once its signature holds.
        if (!result || result->status != 200 ||
            !UpdateFeed::verify(feed, result->body, self->m_controller.configuration().publicKey)) {
            self->fail(signatureFailure, UpdateFeed::badSignatureText());
            return;
        }
        self->choose(feed, userInitiated);
    });
}

void UpdateEngine::choose(const QByteArray& feed, bool userInitiated) {
    const auto items = UpdateFeed::parse(feed);
    if (!items) {
        fail(feedFailure, engineText("The update feed could not be read."));
        return;
    }
    const std::optional<UpdateItem> item =
        UpdateFeed::newest(*items, UpdateController::runningBuild(), m_controller.allowedChannels(), arch);
    // A scheduled check ends silently here; both kinds report `noUpdate` to the controller.
    if (!item) {
        if (userInitiated)
            m_presenter.upToDate(upToDateText(UpdateController::runningBuild().version));
        succeed(noUpdate);
        return;
    }
    const bool canInstall = UpdateInstaller::canReplace(m_controller.configuration().installPrefix);
    // A scheduled check with automatic downloads on fetches at once; the install is
    // then taken over and held while approvals wait.
    if (!userInitiated && canInstall && m_controller.automaticallyDownloads()) {
        download(*item, canInstall);
        return;
    }
    QPointer<UpdateEngine> self(this);
    // The item is copied into the answer because the local one is gone when the user clicks.
    // `m_busy` stays set while the offer is open, so further checks return at once until it is
    // answered.
    m_presenter.offer(Offer{*item, canInstall}, [self, item = *item, canInstall](bool accept) {
        if (!self)
            return;
        if (!accept) {
            self->succeed(installationCancelled);
            return;
        }
        self->download(item, canInstall);
    });
}

void UpdateEngine::download(const UpdateItem& item, bool canInstall) {
    BoundedNetworkReader::Options options;
    options.maximumBytes = item.length;
    QPointer<UpdateEngine> self(this);
    m_call = m_reader->send(updateRequest(item.url), options, [self, item, canInstall](NetworkResult result) {
        if (!self)
            return;
        // The limit above stops only a body that is too long, so the size is compared as well:
        // with a length of 1000, a body of 999 bytes fails here.
        if (!result || result->status != 200 || result->body.size() != item.length) {
            //: The archive did not arrive whole.
            self->fail(downloadFailure, engineText("The update could not be downloaded completely."));
            return;
        }
        self->finishDownload(item, canInstall, result->body);
    });
}

void UpdateEngine::finishDownload(const UpdateItem& item, bool canInstall, const QByteArray& bytes) {
    const QString folder = m_controller.configuration().cacheDirectory;
    // Only the last part of the address's path names the file: `/a/b/app.tar.gz` gives
    // `app.tar.gz`. A path ending in a slash gives an empty name, and `..` or a hidden name starts
    // with a dot; these fall back to a name made from the build, such as `Quillmoor-42.tar.gz`.
    QString name = QFileInfo(item.url.path()).fileName();
    if (name.isEmpty() || name.startsWith(u'.'))
        name = QStringLiteral("Quillmoor-") + item.build + QStringLiteral(".tar.gz");
    const QString archive = folder + u'/' + name;
    if (!PrivateFiles::makePrivateFolder(folder) || !PrivateFiles::write(bytes, archive)) {
        fail(downloadFailure, engineText("The update could not be saved."));
        return;
    }
    // The archive is already on disk at this point, so a signature that does not hold must also
    // remove the file.
    if (!UpdateFeed::verify(bytes, item.signature, m_controller.configuration().publicKey)) {
        PrivateFiles::remove(archive);
        fail(signatureFailure, UpdateFeed::badSignatureText());
        return;
    }
    if (!canInstall) {
        // Not the user's to replace: the verified archive is theirs to install.
        m_presenter.showInFolder(archive);
        // Handing the archive over ends the cycle without a code, just as an install does.
        succeed();
        return;
    }
    QPointer<UpdateEngine> self(this);
    auto install = [self, archive] {
        if (self)
            self->installNow(archive);
    };
    // True means the controller has taken the closure, and installing now as well would do it
    // twice. `m_busy` stays set until installNow() ends the cycle.
    if (m_controller.takeOverInstall(install))
        return;
    installNow(archive);
}

void UpdateEngine::installNow(const QString& archive) {
    const QString prefix = m_controller.configuration().installPrefix;
    // A failed install leaves the archive in the cache folder; it is removed only after the swap
    // succeeded.
    const auto installed = UpdateInstaller::install(archive, prefix);
    if (!installed) {
        fail(installFailure, installed.error());
        return;
    }
    PrivateFiles::remove(archive);
    // The cycle is closed before the relaunch, which may quit the app or be held back. The outcome
    // is reported either way, and a held relaunch does not block the next check.
    succeed();
    QPointer<UpdateEngine> self(this);
    auto relaunch = [self, prefix] {
        if (self)
            self->m_presenter.relaunch(installedProgram(prefix));
    };
    // True means the controller keeps the closure for later; otherwise the relaunch happens right
    // away.
    if (!m_controller.postponeRelaunch(relaunch))
        relaunch();
}

void UpdateEngine::fail(Code code, const QString& message) {
    // The state is cleared before the controller is told. A check started from within those calls
    // then finds the engine free, and its new request is not dropped by a later reset.
    m_busy = false;
    m_call.reset();
    m_controller.updateAborted();
    m_controller.cycleFinished(UpdateCheckOutcome::updaterErrorDomain(), qint64(code), message);
}

// A code marks a cycle that ended without an update, such as 1001 for nothing newer or 4007 for
// Later; it goes out in the error domain but with no message. Without a code all three values are
// empty, which reports plain success.
void UpdateEngine::succeed(std::optional<Code> code) {
    m_busy = false;
    m_call.reset();
    if (code)
        m_controller.cycleFinished(UpdateCheckOutcome::updaterErrorDomain(), qint64(*code), std::nullopt);
    else
        m_controller.cycleFinished(std::nullopt, std::nullopt, std::nullopt);
}

}  // namespace quillmoor
