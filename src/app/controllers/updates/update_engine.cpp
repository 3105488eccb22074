#include "app/controllers/updates/update_engine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QSysInfo>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "app/platform/bounded_network_reader.h"
#include "app/platform/shell_logging.h"
#include "app/controllers/updates/update_controller.h"
#include "app/ui/plain_message_box.h"
#include "app/controllers/updates/update_installer.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

namespace {

QString engineText(const char* source) {
    return QCoreApplication::translate("Quillmoor", source);
}

// A signature is 64 bytes, or 88 in base64 with a line end.
constexpr qsizetype kUpdateSignatureLimit = 1024;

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
    keepMessagePlain(box);
    //: The update window's buttons: the first when the app can replace itself.
    QPushButton* accept = box->addButton(offer.canInstall ? engineText("Install and Relaunch")
                                                          : engineText("Show in Folder"),
                                         QMessageBox::AcceptRole);
    QPushButton* later = box->addButton(engineText("Later"), QMessageBox::RejectRole);
    box->setDefaultButton(accept);
    box->setEscapeButton(later);
    QObject::connect(box, &QMessageBox::finished, box, [box, accept, answer = std::move(answer)](int) {
        answer(box->clickedButton() == accept);
    });
    box->show();
    box->activateWindow();
}

// The engine whose verified update the quit installs.
QPointer<UpdateEngine>& quitInstallEngine() {
    static QPointer<UpdateEngine> engine;
    return engine;
}

}  // namespace

UpdateEngine::UpdateEngine(UpdateController& controller, QObject* parent)
    : UpdateEngine(controller, Presenter(), parent) {}

UpdateEngine::UpdateEngine(UpdateController& controller, Presenter presenter, QObject* parent)
    : QObject(parent), m_controller(controller), m_presenter(std::move(presenter)),
      m_reader(new BoundedNetworkReader(this)) {
    if (!m_presenter.offer)
        m_presenter.offer = presentOffer;
    if (!m_presenter.upToDate)
        m_presenter.upToDate = [](const QString& text) {
            auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Quillmoor"), text);
            keepMessagePlain(box);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
        };
    if (!m_presenter.showInFolder)
        m_presenter.showInFolder = [](const QString& archive) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(archive).absolutePath()));
        };
    if (!m_presenter.relaunch)
        m_presenter.relaunch = [](const QString& program) {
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
    signature.setPath(signature.path() + QStringLiteral(".sig"));
    BoundedNetworkReader::Options options;
    options.maximumBytes = kUpdateSignatureLimit;
    QPointer<UpdateEngine> self(this);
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
    // A ready update with held work (an accepted "Install and Relaunch" waiting for
    // approvals, or a taken-over install) stays until that work runs or another update
    // replaces it; a check never drops it silently.
    const bool held = m_ready && m_controller.holding();
    if (!item) {
        // An update the feed no longer offers is not installed at quit either.
        if (!held)
            dropReady();
        if (userInitiated)
            m_presenter.upToDate(upToDateText(UpdateController::runningBuild().version));
        succeed(noUpdate);
        return;
    }
    const bool canInstall = UpdateInstaller::canReplace(m_controller.configuration().installPrefix);
    const bool alreadyReady = m_ready && m_ready->item == *item;
    if (!alreadyReady && !held)
        dropReady();
    // A scheduled check finding the update it already holds ready asks again whether the
    // controller takes its installation over (the answer follows the switch as it is now).
    if (!userInitiated && canInstall && alreadyReady) {
        offerInstallOnQuit();
        succeed();
        return;
    }
    // With automatic downloads on, a scheduled check fetches at once, without asking; the
    // update is then ready to install at quit, and the controller is offered it.
    if (!userInitiated && canInstall && automaticallyDownloads()) {
        download(*item, canInstall, false);
        return;
    }
    qCInfo(lcUpdates, "Showing update %s", qUtf8Printable(item->version));
    QPointer<UpdateEngine> self(this);
    m_presenter.offer(Offer{*item, canInstall}, [self, item = *item, canInstall](bool accept) {
        if (!self)
            return;
        if (!accept) {
            self->succeed(installationCancelled);
            return;
        }
        if (self->m_ready && self->m_ready->item == item) {
            self->relaunchWhenFree();
            return;
        }
        self->download(item, canInstall, true);
    });
}

void UpdateEngine::download(const UpdateItem& item, bool canInstall, bool userAccepted) {
    BoundedNetworkReader::Options options;
    options.maximumBytes = item.length;
    QPointer<UpdateEngine> self(this);
    m_call = m_reader->send(updateRequest(item.url), options,
                            [self, item, canInstall, userAccepted](NetworkResult result) {
                                if (!self)
                                    return;
                                if (!result || result->status != 200 || result->body.size() != item.length) {
                                    //: The archive did not arrive whole.
                                    self->fail(downloadFailure,
                                               engineText("The update could not be downloaded completely."));
                                    return;
                                }
                                self->finishDownload(item, canInstall, userAccepted, result->body);
                            });
}

void UpdateEngine::finishDownload(const UpdateItem& item, bool canInstall, bool userAccepted,
                                  const QByteArray& bytes) {
    const QString folder = m_controller.configuration().cacheDirectory;
    QString name = QFileInfo(item.url.path()).fileName();
    if (name.isEmpty() || name.startsWith(u'.'))
        name = QStringLiteral("Quillmoor-") + item.build + QStringLiteral(".tar.gz");
    const QString archive = folder + u'/' + name;
    if (!PrivateFiles::makePrivateFolder(folder) || !PrivateFiles::write(bytes, archive)) {
        fail(downloadFailure, engineText("The update could not be saved."));
        return;
    }
    if (!UpdateFeed::verify(bytes, item.signature, m_controller.configuration().publicKey)) {
        PrivateFiles::remove(archive);
        fail(signatureFailure, UpdateFeed::badSignatureText());
        return;
    }
    if (!canInstall) {
        // Not the user's to replace: the verified archive is theirs to install.
        m_presenter.showInFolder(archive);
        succeed();
        return;
    }
    makeReady(item, archive);
    if (userAccepted) {
        relaunchWhenFree();
        return;
    }
    offerInstallOnQuit();
    succeed();
}

bool UpdateEngine::automaticallyDownloads() const {
    return m_controller.automaticallyDownloads();
}

std::optional<QString> UpdateEngine::readyArchive() const {
    return m_ready ? std::optional(m_ready->archive) : std::nullopt;
}

void UpdateEngine::makeReady(const UpdateItem& item, const QString& archive) {
    // A newer update replaces a held one: its archive goes, the held work installs this.
    if (m_ready && m_ready->archive != archive)
        PrivateFiles::remove(m_ready->archive);
    m_ready = Ready{item, archive};
    // Unless something installs it sooner, the quit does.
    quitInstallEngine() = this;
}

void UpdateEngine::dropReady() {
    if (!m_ready)
        return;
    PrivateFiles::remove(m_ready->archive);
    m_ready.reset();
}

void UpdateEngine::offerInstallOnQuit() {
    // Declined (automatic downloads off), the update stays ready for the quit and an
    // installation the controller took over earlier stays held.
    QPointer<UpdateEngine> self(this);
    m_controller.takeOverInstall(automaticallyDownloads(), [self] {
        if (self && self->m_ready)
            self->installAndRelaunch(false);
    });
}

void UpdateEngine::relaunchWhenFree() {
    // Nothing is replaced while the relaunch waits: the swap comes right before the quit.
    QPointer<UpdateEngine> self(this);
    auto resume = [self] {
        if (self && self->m_ready)
            self->installAndRelaunch(false);
    };
    if (m_controller.postponeRelaunch(resume)) {
        // The cycle ends here; the held work reports its own outcome.
        succeed();
        return;
    }
    installAndRelaunch(true);
}

void UpdateEngine::installAndRelaunch(bool inCycle) {
    const Ready ready = *m_ready;
    m_ready.reset();
    const QString prefix = m_controller.configuration().installPrefix;
    const auto installed = UpdateInstaller::install(ready.archive, prefix);
    PrivateFiles::remove(ready.archive);
    reportInstall(installed, inCycle);
    if (installed)
        m_presenter.relaunch(installedProgram(prefix));
}

void UpdateEngine::reportInstall(const std::expected<void, QString>& installed, bool inCycle) {
    if (inCycle) {
        if (installed)
            succeed();
        else
            fail(installFailure, installed.error());
        return;
    }
    // Held work runs outside any cycle: a cycle that may run meanwhile is left alone.
    if (installed) {
        m_controller.cycleFinished(std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    m_controller.updateAborted();
    m_controller.cycleFinished(UpdateCheckOutcome::updaterErrorDomain(), qint64(installFailure), installed.error());
}

void UpdateEngine::installAtQuit() {
    if (!m_ready)
        return;
    const Ready ready = *m_ready;
    m_ready.reset();
    const auto installed = UpdateInstaller::install(ready.archive, m_controller.configuration().installPrefix);
    PrivateFiles::remove(ready.archive);
    // A failure is remembered, so the next launch's settings card shows it.
    reportInstall(installed, false);
    m_controller.flushDefaults();
}

void UpdateEngine::finishQuit() {
    if (UpdateEngine* engine = quitInstallEngine())
        engine->installAtQuit();
    if (const std::optional<QString>& program = relaunchAfterQuit())
        QProcess::startDetached(*program, {});
}

void UpdateEngine::fail(Code code, const QString& message) {
    m_busy = false;
    m_call.reset();
    // Held work (an install, a relaunch the user asked for) belongs to the update that is
    // ready; a later check failing does not take it away. Without one it is stale.
    if (!m_ready)
        m_controller.updateAborted();
    m_controller.cycleFinished(UpdateCheckOutcome::updaterErrorDomain(), qint64(code), message);
}

void UpdateEngine::succeed(std::optional<Code> code) {
    m_busy = false;
    m_call.reset();
    if (code)
        m_controller.cycleFinished(UpdateCheckOutcome::updaterErrorDomain(), qint64(*code), std::nullopt);
    else
        m_controller.cycleFinished(std::nullopt, std::nullopt, std::nullopt);
}

}  // namespace quillmoor

#include "moc_update_engine.cpp"
