#include "core/foundation/text.h"

#include <QtCore/QTranslator>

namespace quillmoor {

bool installCoreTranslations(const QString& languageTag) {
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    auto* translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("quillmoor_core_") + languageTag, QStringLiteral(":/QuillmoorCore/i18n"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace quillmoor
