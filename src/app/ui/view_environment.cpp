#include "app/ui/view_environment.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include "app/platform/dbus_call.h"
#include "app/platform/power_conditions.h"

namespace quillmoor {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kEnvironmentPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kContrast = QStringLiteral("contrast");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimations = QStringLiteral("enable-animations");
constexpr int kReadTimeoutMs = 2000;
constexpr const char* kContextProperty = "quillmoorViewContext";

// Read() wraps the value in one more variant than SettingChanged does.
QVariant unwrap(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace

MotionPolicy ViewEnvironment::motion() const { return PowerConditions::shared().motion(reduceMotion()); }

SystemAccessibility& SystemAccessibility::shared() {
    static SystemAccessibility* instance = new SystemAccessibility;
    return *instance;
}

SystemAccessibility::SystemAccessibility() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(kPortalService, kEnvironmentPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(kAppearance, kContrast);
    read(kGnomeInterface, kAnimations);
}

void SystemAccessibility::read(const QString& nameSpace, const QString& key) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kEnvironmentPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    call << nameSpace << key;
    // Never start a portal just to ask; a missing one means every flag is off.
    call.setAutoStartService(false);
    auto* watcher =
        new QDBusPendingCallWatcher(DBusCall::send(QDBusConnection::sessionBus(), call, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, nameSpace, key] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isValid())
            apply(nameSpace, key, reply.value().variant());
    });
}

void SystemAccessibility::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    apply(nameSpace, key, value.variant());
}

std::optional<std::pair<bool SystemAccessibilityFlags::*, bool>> SystemAccessibility::interpret(
    const QString& nameSpace, const QString& key, const QVariant& raw) {
    const QVariant value = unwrap(raw);
    if (nameSpace == kAppearance && key == kContrast) {
        if (value.metaType() != QMetaType::fromType<uint>())
            return std::nullopt;
        return std::pair{&SystemAccessibilityFlags::highContrast, value.toUInt() == 1};
    }
    if (nameSpace == kGnomeInterface && key == kAnimations) {
        if (value.metaType() != QMetaType::fromType<bool>())
            return std::nullopt;
        return std::pair{&SystemAccessibilityFlags::reduceMotion, !value.toBool()};
    }
    return std::nullopt;
}

void SystemAccessibility::apply(const QString& nameSpace, const QString& key, const QVariant& value) {
    const auto flag = interpret(nameSpace, key, value);
    if (!flag)
        return;
    SystemAccessibilityFlags next = m_flags;
    next.*(flag->first) = flag->second;
    setFlags(next);
}

void SystemAccessibility::setFlags(const SystemAccessibilityFlags& flags) {
    if (flags == m_flags)
        return;
    m_flags = flags;
    Q_EMIT changed();
}

ViewContext::ViewContext(QObject* parent) : QObject(parent) {
    connect(&SystemAccessibility::shared(), &SystemAccessibility::changed, this, &ViewContext::changed);
    connect(&PowerConditions::shared(), &PowerConditions::changed, this, &ViewContext::changed);
}

ViewContext& ViewContext::fallback() {
    static ViewContext* context = new ViewContext;
    return *context;
}

ViewContext& ViewContext::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kContextProperty);
        if (auto* context = qobject_cast<ViewContext*>(value.value<QObject*>()))
            return *context;
    }
    return fallback();
}

void ViewContext::attach(QWidget* widget, ViewContext* context) {
    widget->setProperty(kContextProperty, QVariant::fromValue<QObject*>(context));
}

ViewEnvironment ViewContext::environment() const {
    ViewEnvironment environment = m_environment;
    environment.system = SystemAccessibility::shared().flags();
    return environment;
}

void ViewContext::setPreview(std::optional<QuillmoorAccessibilityPreview> preview) {
    if (preview == m_environment.preview)
        return;
    m_environment.preview = preview;
    Q_EMIT changed();
}

void ViewContext::setCurtain(const Curtain& curtain) {
    if (curtain == m_environment.curtain)
        return;
    m_environment.curtain = curtain;
    Q_EMIT curtainChanged(curtain.hidesDetails());
    Q_EMIT changed();
}

void ViewContext::setRevealCurtainPane(RevealCurtainPane reveal) {
    m_environment.revealCurtainPane = std::move(reveal);
}

void ViewContext::setApprovalVisualState(std::optional<ApprovalVisualState> state) {
    if (state == m_environment.approvalVisualState)
        return;
    m_environment.approvalVisualState = std::move(state);
    Q_EMIT changed();
}

void ViewContext::setEnvironment(const ViewEnvironment& environment) {
    m_environment.revealCurtainPane = environment.revealCurtainPane;
    const bool curtainMoved = environment.curtain != m_environment.curtain;
    const bool moved = curtainMoved || environment.preview != m_environment.preview ||
                       environment.approvalVisualState != m_environment.approvalVisualState;
    m_environment.preview = environment.preview;
    m_environment.curtain = environment.curtain;
    m_environment.approvalVisualState = environment.approvalVisualState;
    if (curtainMoved)
        Q_EMIT curtainChanged(environment.curtain.hidesDetails());
    if (moved)
        Q_EMIT changed();
}

}  // namespace quillmoor

namespace quillmoor {

namespace {

class ContextWatch : public QObject {
public:
    ContextWatch(QWidget* widget, std::function<void()> refresh)
        : QObject(widget), m_widget(widget), m_refresh(std::move(refresh)) {
        widget->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
            follow();
        return false;
    }

private:
    void follow() {
        ViewContext* context = &ViewContext::of(m_widget);
        if (context == m_context)
            return;
        if (m_context)
            disconnect(m_context, nullptr, this, nullptr);
        m_context = context;
        connect(context, &ViewContext::changed, this, [this] { refresh(); });
        // The new context may hide what the old one showed.
        refresh();
    }
    void refresh() {
        if (m_refresh)
            m_refresh();
        else
            m_widget->update();
    }

    QWidget* m_widget;
    std::function<void()> m_refresh;
    QPointer<ViewContext> m_context;
};

}  // namespace

void watchViewContext(QWidget* widget, std::function<void()> refresh) {
    new ContextWatch(widget, std::move(refresh));
}

}  // namespace quillmoor

#include "moc_view_environment.cpp"
