#pragma once

#include <QString>

namespace tessaly::sql::tds {

// Where a TDS server is reached, as a user writes it: "host", "host\instance", "host,port",
// "host:port", "[v6-address]:port". "." and "(local)" stand for this machine.
struct ServerAddress {
    QString host;
    int port = 0;       // 0: the default (1433), or the port the instance resolves to
    QString instance;   // resolved through the SQL Server browser, only when given

    // Parses `text`; false with a reason in `error` when it is not a server name.
    static bool parse(const QString& text, ServerAddress* out, QString* error);

    // The name handed to db-lib's dbopen: "host", "host:port" or "host\instance".
    QString dbopenName() const;
};

} // namespace tessaly::sql::tds
