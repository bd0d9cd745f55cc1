#pragma once

#include <memory>

#include "platform/dmo/fake_session.h"
#include "server/sql_server.h"

namespace tessaly::test_support {

// A 2000 (or 7.0) session connected to a fake server that knows master, model, msdb, tempdb and
// "Shop". Tests add the catalogue replies they need.
template <class Session = TSQLServer2000>
struct ConnectedSession {
    ConnectedSession()
    {
        addStandardDatabases(*fake);
        session.TakeConnection(QStringLiteral("srv\\inst"), QStringLiteral("bob"), QStringLiteral("pw"), false);
        connected = session.Connect();
        fake->batches.clear();
    }

    std::shared_ptr<FakeServer> fake = std::make_shared<FakeServer>();
    Session session{fakeFactory(fake)};
    bool connected = false;
};

// Rows of sysobjects as the object collections read them: name, owner, id, type, system flag.
inline FakeReply objectRows(const QList<QStringList>& rows)
{
    return rowsReply(5, rows);
}

} // namespace tessaly::test_support
