// Reads any bytes as a status card the MCP server left in the inbox. The store takes
// at most that one card, removes its file either way, and keeps only a card of the
// allowed size and age.

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>

#include "app/store/quillmoor_stored_data.h"
#include "core/foundation/text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillmoor;
    using namespace Qt::StringLiterals;
    using fuzz::require;
    namespace stored = QuillmoorStoredData;
    constexpr double kNow = 1797240600.0;

    static QTemporaryDir dir;
    const QString name = u"0B6F2A3C-9D41-4E8A-B7C2-5F1E3D9A7C60.json"_s;
    QFile file(dir.path() + u'/' + name);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    file.close();

    QSet<QString> stuck;
    const QList<QuillmoorEvent> cards = stored::readCards(dir.path(), kNow, stuck);
    require(cards.size() <= 1);
    require(!QFile::exists(file.fileName()));
    require(stuck.isEmpty());
    if (cards.isEmpty())
        return 0;
    const QuillmoorEvent& card = cards.front();
    require(size <= size_t(stored::kCardMaxBytes));
    require(card.id == name);
    require(graphemeCount(card.title) <= stored::kCardTitleMaxCharacters);
    require(graphemeCount(card.detail) <= stored::kCardDetailMaxCharacters);
    require(kNow - card.occurredAt < stored::kCardMaxAge && card.occurredAt - kNow <= stored::kCardMaxLead);
    return 0;
}
