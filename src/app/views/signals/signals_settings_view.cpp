/*
 * Shows and edits the Mixpanel and RevenueCat connections in a window-modal dialog. The fields are
 * filled once from a copy of the monitor's configuration; later monitor changes reach just the
 * placeholders, buttons and saved-key rows through refreshState, so typing is not overwritten.
 * Saving checks the project rows, hands the configuration to the Mixpanel monitor and, when that
 * succeeds, the keys to the RevenueCat monitor. While an operation runs, m_working blocks a second
 * one and keeps the dialog open. The callbacks hold guarded pointers, since the dialog may be gone
 * when they run.
 */
#include "app/views/signals/signals_settings_view.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>

#include "app/controllers/signals/signals_monitor.h"
#include "app/controllers/signals/revenue_cat_monitor.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/views/settings/settings_window.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace {

// One shared translation context for the page; without a translation the source text comes back.
QString connectionsText(const char* text) {
    //: The Connections settings page (Mixpanel and RevenueCat).
    return QCoreApplication::translate("Quillmoor", text);
}

QLabel* connectionsNote(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, T::font(T::Font::caption), T::secondary(), parent);
    label->setWordWrap(true);
    return label;
}

// A caption over its control, 6 apart.
QWidget* connectionsFieldBlock(const QString& title, QWidget* control, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(plainLabel(title, T::font(T::Font::caption), T::secondary(), block));
    layout->addWidget(control);
    return block;
}

// The caption that connectionsFieldBlock puts above a field is not tied to it as a buddy, so the
// field carries its accessible name itself.
QLineEdit* connectionsField(const QString& accessibleName, QWidget* parent, bool masked = false) {
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(accessibleName);
    styleSettingsField(field);
    if (masked) {
        field->setEchoMode(QLineEdit::Password);
        // A typed secret never goes to the clipboard or an input method's memory.
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    } else {
        field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    }
    return field;
}

// A project row's fields, found by object name.
QLineEdit* projectField(QWidget* row, const char* name) {
    // Gives null for a name that addRow did not set. save uses the result without a check, so the
    // names in both places must stay the same.
    return row->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// A project ID as typed: digits only (no sign), base 10, within 64 bits, at least 1.
std::optional<qint64> parsedProjectID(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    // toLongLong alone would also take a sign or spaces around the number, so "+12" and "-5" are
    // turned away here, as are digits of other scripts.
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    // Digits alone can still be too large: 9223372036854775807 passes, one more makes `ok` false.
    // "007" gives 7, and "0" fails the lower bound.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < 1)
        return std::nullopt;
    return value;
}

}  // namespace

// `monitor` is required, `revenue` is optional. Without it the RevenueCat group is not built and
// m_revenueKeys stays unset, which is why save and clearSecrets test that pointer. The groups are
// built before the signals are connected, as refreshState uses their widgets.
SignalsSettingsView::SignalsSettingsView(Options options, QWidget* parent)
    : QDialog(parent), m_options(options), m_alive(std::make_shared<bool>(true)) {
    Q_ASSERT(m_options.monitor);
    setObjectName(QStringLiteral("connectionsSheet"));
    setWindowTitle(connectionsText("Connections"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(600, 600);
    resize(640, 600);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, T::canvas());
    palette.setColor(QPalette::WindowText, T::text());
    palette.setColor(QPalette::Base, T::surface());
    palette.setColor(QPalette::Text, T::text());
    palette.setColor(QPalette::Highlight, T::accent());
    palette.setColor(QPalette::PlaceholderText, T::tertiary());
    setPalette(palette);
    // A diagnostic page takes no mouse input. Keys can still reach it, so save and the two remove
    // methods check the flag as well.
    if (m_options.diagnostic)
        setAttribute(Qt::WA_TransparentForMouseEvents);

    // Must come before the groups are built, because they fill their fields from this copy. save
    // starts from it too.
    m_configuration = m_options.monitor->configuration();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(20, 20, 20, 20);
    headerLayout->setSpacing(7);
    QLabel* title = plainLabel(connectionsText("Connections"), T::font(T::Font::paneTitle), T::text(), header);
    title->setAccessibleDescription(QStringLiteral("heading"));
    headerLayout->addWidget(title);
    QLabel* subtitle = plainLabel(
        connectionsText("Revenue from RevenueCat and rolling 24-hour users from Mixpanel. Read-only."),
        T::font(T::Font::body), T::secondary(), header);
    subtitle->setWordWrap(true);
    headerLayout->addWidget(subtitle);
    layout->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(scroll);
    column->setAutoFillBackground(false);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(20, 0, 20, 24);
    columnLayout->setSpacing(20);
    if (m_options.revenue)
        columnLayout->addWidget(buildRevenueGroup());
    columnLayout->addWidget(buildMixpanelGroup());
    columnLayout->addWidget(buildProjectsGroup());
    columnLayout->addStretch(1);
    scroll->setWidget(column);
    scroll->viewport()->setAutoFillBackground(false);
    m_scroll = scroll;
    layout->addWidget(scroll, 1);

    // Sits outside the scroll area, so a message stays in view wherever the page is scrolled. It
    // takes no room while hidden.
    m_error = plainLabel(QString(), T::font(T::Font::caption), T::danger(), this);
    m_error->setObjectName(QStringLiteral("connectionsError"));
    m_error->setWordWrap(true);
    m_error->setContentsMargins(20, 12, 20, 12);
    m_error->hide();
    layout->addWidget(m_error);

    // A plain widget draws nothing of its own; the line is its automatically filled background,
    // one pixel high, in the Window colour.
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, T::line());
    rule->setPalette(rulePalette);
    layout->addWidget(rule);

    auto* footer = new QWidget(this);
    footer->setFixedHeight(60);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(20, 0, 20, 0);
    m_status = plainLabel(QString(), T::font(T::Font::caption), T::secondary(), footer);
    m_status->setObjectName(QStringLiteral("connectionsStatus"));
    footerLayout->addWidget(m_status);
    footerLayout->addStretch(1);
    auto* controls = new QuillmoorControlGroup(Qt::Horizontal, footer);
    m_cancel = QuillmoorButton::action(connectionsText("Cancel"), false, false, controls);
    m_cancel->setObjectName(QStringLiteral("connectionsCancel"));
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        clearSecrets();
        finish();
    });
    controls->addWidget(m_cancel);
    m_activity = new SymbolView(QStringLiteral("clock"), 14, T::secondary(), controls);
    m_activity->setFixedSize(18, 18);
    m_activity->setAccessibleName(connectionsText("Saving connections"));
    controls->addWidget(m_activity);
    m_save = QuillmoorButton::action(connectionsText("Save"), true, false, controls);
    m_save->setObjectName(QStringLiteral("connectionsSave"));
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(false); });
    controls->addWidget(m_save);
    footerLayout->addWidget(controls);
    layout->addWidget(footer);

    connect(m_options.monitor, &SignalsMonitor::changed, this, &SignalsSettingsView::refreshState);
    if (m_options.revenue)
        connect(m_options.revenue, &RevenueCatMonitor::changed, this, &SignalsSettingsView::refreshState);
    // These two come last: setWorking needs the scroll area and footer, refreshState the group
    // widgets. Together they set the first status text, placeholders and visible rows.
    setWorking(false);
    refreshState();
}

SignalsSettingsView::~SignalsSettingsView() {
    *m_alive = false;
}

// Called when there is a RevenueCat monitor. The field may hold several keys in one text; it is
// not split here but given to the monitor as typed. The row with the saved keys is filled and
// shown by refreshState.
QWidget* SignalsSettingsView::buildRevenueGroup() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(QuillmoorSettingsGroup::spacing);
    m_revenueKeys = connectionsField(connectionsText("V2 secret keys"), content, true);
    m_revenueKeys->setObjectName(QStringLiteral("revenueKeys"));
    layout->addWidget(connectionsFieldBlock(connectionsText("V2 secret keys"), m_revenueKeys, content));
    layout->addWidget(connectionsNote(
        connectionsText("Create a v2 secret key in each RevenueCat project under API keys, with read access to project "
                        "configuration and charts & metrics. Paste several at once separated by spaces. Keys stay "
                        "in the desktop’s keyring."),
        content));
    m_keysRow = new QWidget(content);
    auto* row = new QHBoxLayout(m_keysRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(QStringLiteral("key"), 12, T::accent(), m_keysRow));
    m_keysSaved = plainLabel(QString(), T::font(T::Font::caption), T::accent(), m_keysRow);
    m_keysSaved->setObjectName(QStringLiteral("revenueKeysSaved"));
    row->addWidget(m_keysSaved);
    m_keyProjects = plainLabel(QString(), T::font(T::Font::caption), T::secondary(), m_keysRow);
    m_keyProjects->setObjectName(QStringLiteral("revenueKeyProjects"));
    row->addWidget(m_keyProjects, 1);
    row->addStretch(1);
    QuillmoorButton* remove = QuillmoorButton::action(connectionsText("Remove keys"), false, false, m_keysRow);
    remove->setObjectName(QStringLiteral("revenueRemoveKeys"));
    connect(remove, &QAbstractButton::clicked, this, [this] { removeRevenueKeys(); });
    row->addWidget(remove);
    layout->addWidget(m_keysRow);
    return new QuillmoorSettingsGroup(connectionsText("RevenueCat"), content);
}

// Username and region come from the configuration, while the secret field starts blank. That a
// secret is already saved is shown by its placeholder and by the credential row, both set in
// refreshState.
QWidget* SignalsSettingsView::buildMixpanelGroup() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(QuillmoorSettingsGroup::spacing);

    m_username = connectionsField(connectionsText("API username"), content);
    m_username->setObjectName(QStringLiteral("mixpanelUsername"));
    m_username->setText(m_configuration.mixpanelUsername);
    layout->addWidget(connectionsFieldBlock(connectionsText("API username"), m_username, content));

    m_secret = connectionsField(connectionsText("API secret"), content, true);
    m_secret->setObjectName(QStringLiteral("mixpanelSecret"));
    layout->addWidget(connectionsFieldBlock(connectionsText("API secret"), m_secret, content));

    m_region = new QComboBox(content);
    m_region->setObjectName(QStringLiteral("mixpanelRegion"));
    m_region->setAccessibleName(connectionsText("Data region"));
    m_region->setFont(T::font(T::Font::body));
    m_region->setMinimumHeight(34);
    // The list shows translated names, but the configuration is matched and saved by the short
    // code held as item data.
    m_region->addItem(connectionsText("United States"), QStringLiteral("us"));
    m_region->addItem(connectionsText("European Union"), QStringLiteral("eu"));
    m_region->addItem(connectionsText("India"), QStringLiteral("in"));
    // findData gives -1 for a region that is not in the list, and max turns that into 0, so United
    // States is selected. A later save then stores "us".
    m_region->setCurrentIndex(std::max(0, m_region->findData(m_configuration.mixpanelRegion)));
    layout->addWidget(connectionsFieldBlock(connectionsText("Data region"), m_region, content));

    layout->addWidget(connectionsNote(connectionsText("Use an account with read access to every project below. Your "
                                                      "secret stays in the desktop’s keyring."),
                                      content));

    // Holds the button that turns access on. refreshState hides the whole block once access is
    // allowed, and the plain Save then handles further changes.
    m_connectBlock = new QWidget(content);
    auto* connectLayout = new QVBoxLayout(m_connectBlock);
    connectLayout->setContentsMargins(0, 0, 0, 0);
    connectLayout->setSpacing(8);
    connectLayout->addWidget(connectionsNote(connectionsText("Save keeps your project settings. Connect Mixpanel enables "
                                                             "keyring access and starts reading Mixpanel."),
                                             m_connectBlock));
    m_connect = QuillmoorButton::action(connectionsText("Connect Mixpanel"), true, false, m_connectBlock);
    m_connect->setObjectName(QStringLiteral("mixpanelConnect"));
    connect(m_connect, &QAbstractButton::clicked, this, [this] { save(true); });
    connectLayout->addWidget(m_connect, 0, Qt::AlignLeft);
    layout->addWidget(m_connectBlock);

    m_credentialRow = new QWidget(content);
    auto* credential = new QHBoxLayout(m_credentialRow);
    credential->setContentsMargins(0, 0, 0, 0);
    credential->setSpacing(6);
    m_credentialSaved = plainLabel(connectionsText("Credential saved"), T::font(T::Font::caption), T::accent(),
                                   m_credentialRow);
    m_credentialSaved->setObjectName(QStringLiteral("mixpanelCredentialSaved"));
    credential->addWidget(m_credentialSaved);
    credential->addStretch(1);
    QuillmoorButton* disconnect =
        QuillmoorButton::action(connectionsText("Disconnect Mixpanel"), false, false, m_credentialRow);
    disconnect->setObjectName(QStringLiteral("mixpanelDisconnect"));
    disconnect->setAccessibleName(connectionsText("Disconnect Mixpanel and remove the saved credential"));
    connect(disconnect, &QAbstractButton::clicked, this, [this] { removeCredential(); });
    credential->addWidget(disconnect);
    layout->addWidget(m_credentialRow);
    return new QuillmoorSettingsGroup(connectionsText("Mixpanel service account"), content);
}

// Builds the list in the order header, empty note, rows, add button. The rows from the
// configuration are added before the add button exists, so the last updateRowsState call is the
// one that applies the project limit to it.
QWidget* SignalsSettingsView::buildProjectsGroup() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(QuillmoorSettingsGroup::spacing);

    m_projectHeader = new QWidget(content);
    auto* header = new QHBoxLayout(m_projectHeader);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    header->addWidget(plainLabel(connectionsText("Project name"), T::font(T::Font::caption), T::secondary(),
                                 m_projectHeader),
                      1);
    QLabel* idHeader = plainLabel(connectionsText("Project ID"), T::font(T::Font::caption), T::secondary(),
                                  m_projectHeader);
    // The 150 here and the 28 below repeat the width of a row's ID field and the size of its
    // remove button, so the captions stand over their fields. Change them together with addRow.
    idHeader->setFixedWidth(150);
    header->addWidget(idHeader);
    header->addSpacing(28);
    layout->addWidget(m_projectHeader);
    m_noProjects = connectionsNote(
        connectionsText("No projects yet. Add one for each Mixpanel project you want a card for."), content);
    layout->addWidget(m_noProjects);

    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    layout->addLayout(m_rowsLayout);
    for (const MixpanelProject& project : m_configuration.mixpanelProjects)
        addRow(project.name, QString::number(project.projectID));

    m_addProject = QuillmoorButton::action(connectionsText("Add project"), false, false, content);
    m_addProject->setSymbol(QStringLiteral("plus"));
    m_addProject->setObjectName(QStringLiteral("mixpanelAddProject"));
    connect(m_addProject, &QAbstractButton::clicked, this, [this] { addRow(QString(), QString()); });
    layout->addWidget(m_addProject, 0, Qt::AlignLeft);
    layout->addWidget(connectionsNote(
        connectionsText("Each card shows unique users across all events in the past 24 hours. The project ID is the "
                        "number in your Mixpanel project URL. Up to %1 projects.")
            .arg(SignalsConfiguration::maxProjects),
        content));
    updateRowsState();
    return new QuillmoorSettingsGroup(connectionsText("Projects"), content);
}

// Adds one editable row, blank for the add button or filled from a saved project. It does not
// check the project limit itself; updateRowsState keeps it by turning the add button off.
void SignalsSettingsView::addRow(const QString& name, const QString& projectID) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("mixpanelProjectRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLineEdit* nameField = connectionsField(connectionsText("Project name"), row);
    nameField->setObjectName(QStringLiteral("projectName"));
    nameField->setPlaceholderText(connectionsText("Name"));
    nameField->setText(name);
    layout->addWidget(nameField, 1);
    QLineEdit* idField = connectionsField(connectionsText("Project ID"), row);
    idField->setObjectName(QStringLiteral("projectID"));
    idField->setPlaceholderText(connectionsText("Project ID"));
    idField->setFixedWidth(150);
    idField->setText(projectID);
    layout->addWidget(idField);
    QuillmoorButton* remove = QuillmoorButton::icon(QStringLiteral("minus.circle"), 28, row);
    remove->setObjectName(QStringLiteral("projectRemove"));
    remove->setToolTip(connectionsText("Remove project"));
    // Names the button after its project for screen readers: "Remove Shop" for a project called
    // Shop, "Remove project" while the name is blank. It is called once directly because the text
    // was set before the connection was made.
    const auto label = [remove, nameField] {
        remove->setAccessibleName(nameField->text().isEmpty() ? connectionsText("Remove project")
                                                              : connectionsText("Remove %1").arg(nameField->text()));
    };
    label();
    connect(nameField, &QLineEdit::textChanged, remove, label);
    connect(remove, &QAbstractButton::clicked, this, [this, row] { removeRow(row); });
    layout->addWidget(remove);
    // m_rows is the list that save reads and updateRowsState counts, in the order shown, so the
    // row must be in it before the update below.
    m_rows << row;
    m_rowsLayout->addWidget(row);
    updateRowsState();
}

// Usually runs inside the click of a button that belongs to the row, so the row is hidden now and
// deleted later; deleting it here would destroy the button during its own signal. It leaves m_rows
// first, so a save no longer sees it.
void SignalsSettingsView::removeRow(QWidget* row) {
    m_rows.removeAll(row);
    row->hide();
    row->deleteLater();
    updateRowsState();
}

void SignalsSettingsView::updateRowsState() {
    // Both checks are for calls made while the group is still being built. The add button in
    // particular does not exist yet when the saved rows are added.
    if (!m_projectHeader)
        return;
    m_projectHeader->setVisible(!m_rows.isEmpty());
    m_noProjects->setVisible(m_rows.isEmpty());
    if (m_addProject)
        m_addProject->setEnabled(m_rows.size() < SignalsConfiguration::maxProjects);
}

// The parts that follow the monitors: placeholders, the connect block, the saved rows.
void SignalsSettingsView::refreshState() {
    const MixpanelAccessState access = m_options.monitor->accessState();
    // A diagnostic page takes this from its options instead of the monitor, so what it shows does
    // not depend on real credentials.
    const bool saved = m_options.diagnostic ? m_options.fixtureHasCredentials
                                            : m_options.monitor->hasMixpanelCredentials();
    m_secret->setPlaceholderText(saved ? connectionsText("New secret (leave blank to keep the saved one)")
                                       : connectionsText("API secret"));
    // Saved credentials and allowed access are separate things. A credential can be saved while
    // access is off, and then the connect block and the credential row show together.
    const bool connectShown = m_options.diagnostic ? !m_options.fixtureHasCredentials : !access.allowsKeychain();
    m_connectBlock->setVisible(connectShown);
    m_connect->setText(access.state() == MixpanelAccessState::State::reconnectRequired
                           ? connectionsText("Reconnect Mixpanel")
                           : connectionsText("Connect Mixpanel"));
    // The row also shows when access is on without a saved credential, so it can still be
    // disconnected; just the "Credential saved" label is hidden then.
    m_credentialRow->setVisible(saved || access.isEnabled());
    m_credentialSaved->setVisible(saved);
    // With two keys and projects Alpha and Beta the row reads "2 keys saved" and "· Alpha, Beta".
    // With no keys the row is hidden; with keys but no projects, just the names are.
    if (RevenueCatMonitor* revenue = m_options.revenue) {
        const int count = revenue->keyCount();
        m_revenueKeys->setPlaceholderText(count < 1 ? QStringLiteral("sk_…")
                                                    : connectionsText("Add another key (leave blank to keep saved keys)"));
        m_keysRow->setVisible(count >= 1);
        m_keysSaved->setText(QString::number(count) + u' ' + connectionsText("keys saved"));
        QStringList names;
        for (const RevenueProject& project : revenue->projects())
            names << project.name;
        m_keyProjects->setVisible(!names.isEmpty());
        m_keyProjects->setText(QStringLiteral("· ") + names.join(QStringLiteral(", ")));
    }
}

// isHidden tells whether the label itself was hidden. isVisible would also be false while the
// dialog is not on screen and would lose an error set before it is shown.
QString SignalsSettingsView::error() const {
    return m_error->isHidden() ? QString() : m_error->text();
}

// An empty message clears the error and hides its strip, so error() is empty again.
void SignalsSettingsView::setError(const QString& message) {
    m_error->setText(message);
    m_error->setAccessibleName(connectionsText("Settings error, %1").arg(message));
    m_error->setVisible(!message.isEmpty());
}

// Turning off the scroll area turns off each field and button inside it, connect and remove
// included. The m_working flag is still needed, because Return and Escape reach the dialog itself.
void SignalsSettingsView::setWorking(bool working) {
    m_working = working;
    m_scroll->setEnabled(!working);
    m_cancel->setEnabled(!working);
    m_save->setEnabled(!working);
    m_activity->setVisible(working);
    m_status->setText(working ? connectionsText("Saving your connections…") : connectionsText("Save to apply your changes."));
}

// Puts the page into a given state without calling a monitor. The connect block and credential row
// are left alone, as they follow the options through refreshState.
void SignalsSettingsView::setDiagnosticState(const SignalsConfiguration& configuration,
                                                 const QString& error, bool working) {
    m_configuration = configuration;
    m_username->setText(configuration.mixpanelUsername);
    m_region->setCurrentIndex(std::max(0, m_region->findData(configuration.mixpanelRegion)));
    // Walks a copy of the list, because removeRow takes rows out of m_rows during the loop.
    for (QWidget* row : QList<QWidget*>(m_rows))
        removeRow(row);
    for (const MixpanelProject& project : configuration.mixpanelProjects)
        addRow(project.name, QString::number(project.projectID));
    setError(error);
    setWorking(working);
}

// Runs on cancel, on hiding and after a successful save. A failed save does not call it, so the
// typed secrets stay for another try.
void SignalsSettingsView::clearSecrets() {
    m_secret->clear();
    if (m_revenueKeys)
        m_revenueKeys->clear();
}

// QDialog answers close() by calling reject(), so the override below decides whether the page
// really closes.
void SignalsSettingsView::finish() {
    close();
}

// Works in two stages: first the rows are read and checked without side effects, then the monitors
// are called in turn, each result leading to the next step. `connecting` is true for the Connect
// Mixpanel button, which also turns access on.
void SignalsSettingsView::save(bool connecting) {
    // Needed besides the disabled Save button, since Return calls this directly.
    if (m_options.diagnostic || m_working)
        return;
    setError(QString());
    QList<MixpanelProject> projects;
    for (QWidget* row : std::as_const(m_rows)) {
        const QString name = projectField(row, "projectName")->text().trimmed();
        const QString id = projectField(row, "projectID")->text().trimmed();
        // A row left wholly blank is skipped. A name without an ID is an error, as is "12a"; " 42
        // " is trimmed and gives 42. The first bad row stops the save before anything is sent.
        if (name.isEmpty() && id.isEmpty())
            continue;
        const std::optional<qint64> parsed = parsedProjectID(id);
        if (!parsed) {
            setError(SignalError::invalidProject().errorDescription());
            return;
        }
        projects << MixpanelProject{name, *parsed};
    }
    // Starts from the copy taken at construction, so settings that have no field on this page keep
    // their values.
    SignalsConfiguration configuration = m_configuration;
    configuration.mixpanelUsername = m_username->text();
    configuration.mixpanelRegion = m_region->currentData().toString();
    configuration.mixpanelProjects = projects;

    // Comes after the checks, so a bad row leaves the page usable, and before the monitor calls,
    // so a callback that runs at once can end the working state.
    setWorking(true);
    SignalsMonitor& monitor = *m_options.monitor;
    // Read now rather than in the callbacks: hiding the dialog clears these fields, and the keys
    // are not needed until the Mixpanel step is done.
    const QString secret = m_secret->text();
    const QString keys = m_revenueKeys ? m_revenueKeys->text() : QString();
    const std::weak_ptr<bool> alive = m_alive;
    QPointer<RevenueCatMonitor> revenue = m_options.revenue;
    QPointer<SignalsSettingsView> page = this;
    // Shows the error and makes the page usable again. The typed fields are left as they are.
    const auto failed = [page](const SignalError& error) {
        if (!page)
            return;
        page->setError(error.errorDescription());
        page->setWorking(false);
    };
    // The working state must end before finish(): closing goes through reject(), which returns
    // early while m_working is set, and the page would stay open.
    const auto succeeded = [page] {
        if (!page)
            return;
        page->clearSecrets();
        page->setWorking(false);
        page->finish();
    };
    // Mixpanel goes first, and its error stops the keys from being sent. Without a RevenueCat
    // monitor, or once the page is gone, the chain ends here. If adding the keys fails, the
    // Mixpanel step is already done and is not undone; the page stays open with the error.
    const auto afterMixpanel = [failed, succeeded, revenue, keys, alive](std::optional<SignalError> error) {
        if (error) {
            failed(*error);
            return;
        }
        if (!revenue || alive.expired()) {
            succeeded();
            return;
        }
        revenue->addKeys(keys, [failed, succeeded](std::optional<SignalError> keyError) {
            if (keyError)
                failed(*keyError);
            else
                succeeded();
        });
    };
    // A blank secret is passed as no value rather than as an empty text, in line with the
    // placeholder that says blank keeps the saved one.
    if (connecting) {
        monitor.connectMixpanel(configuration, secret.isEmpty() ? std::nullopt : std::optional<QString>(secret),
                                afterMixpanel);
    } else {
        // A plain Save writes a secret only while access is on.
        const bool passSecret = monitor.accessState().allowsKeychain() && !secret.isEmpty();
        monitor.configure(configuration, passSecret ? std::optional<QString>(secret) : std::nullopt, afterMixpanel);
    }
}

// Success also clears a secret that was typed but not saved; an error leaves it in place. The
// credential row and connect block are not touched here but follow the monitor's changed signal.
void SignalsSettingsView::removeCredential() {
    if (m_options.diagnostic || m_working)
        return;
    setWorking(true);
    QPointer<SignalsSettingsView> page = this;
    m_options.monitor->removeMixpanelCredentials([page](std::optional<SignalError> error) {
        if (!page)
            return;
        if (error) {
            page->setError(error->errorDescription());
        } else {
            page->m_secret->clear();
            page->setError(QString());
        }
        page->setWorking(false);
    });
}

// Same course as removeCredential, for the RevenueCat keys. The check for the monitor also ensures
// that the key field used in the callback was built.
void SignalsSettingsView::removeRevenueKeys() {
    if (m_options.diagnostic || m_working || !m_options.revenue)
        return;
    setWorking(true);
    QPointer<SignalsSettingsView> page = this;
    m_options.revenue->removeKeys([page](std::optional<SignalError> error) {
        if (!page)
            return;
        if (error) {
            page->setError(error->errorDescription());
        } else {
            page->m_revenueKeys->clear();
            page->setError(QString());
        }
        page->setWorking(false);
    });
}

// Asks for the key count when the page is shown rather than when it is built. refreshState picks
// up the count when the monitor reports a change.
void SignalsSettingsView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_options.revenue && !m_options.diagnostic)
        m_options.revenue->loadKeyCount();
}

// Also covers hiding that does not pass through reject(), so typed secrets do not stay in the
// fields of a hidden dialog.
void SignalsSettingsView::hideEvent(QHideEvent* event) {
    clearSecrets();
    QDialog::hideEvent(event);
}

// Escape, close() and the window's close button all arrive here through QDialog. Returning without
// hiding is what keeps the dialog open during an operation.
void SignalsSettingsView::reject() {
    // Escape does nothing while an operation runs, as Cancel is off then.
    if (m_working)
        return;
    clearSecrets();
    QDialog::reject();
}

// Plain Return saves, whichever field has the focus, without relying on QDialog's default button.
// Other keys go on to QDialog, which turns Escape into reject().
void SignalsSettingsView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        save(false);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Opens the page over `window` and returns at once, without waiting for it to close. The sheet
// deletes itself on closing, so the returned pointer must not be used after that. It keeps
// pointers to the store's monitors, so the store must outlive it.
SignalsSettingsView* SignalsSettingsView::present(QuillmoorStore& store, QWidget* window) {
    Options options;
    options.monitor = &store.signalsMonitor();
    options.revenue = &store.revenue();
    auto* sheet = new SignalsSettingsView(options, window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowFlag(Qt::Sheet);
    sheet->show();
    return sheet;
}


}  // namespace quillmoor

#include "moc_signals_settings_view.cpp"
