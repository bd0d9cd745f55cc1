// Loads arbitrary bytes as a connections file through the connections storage itself: container,
// version record, records and the unscrambling of their names.
#include <cstddef>
#include <cstdint>
#include <QFile>
#include <QTemporaryDir>

#include "connections/reg_connections_storage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tessaly.cns"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    tessaly::ConnectionsMemoryListView view;
    tessaly::TRegisteredConnections list;
    list.SetListView(&view);
    tessaly::TRegConnectionsStorage storage(tessaly::TFieldScrambler::Defaults());
    storage.SetConnections(&list);
    storage.Load(path);
    return 0;
}
