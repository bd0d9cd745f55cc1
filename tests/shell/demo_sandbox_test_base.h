// The base of the window tests on the demo database, on both transports: the sandbox in-process,
// or a tessaly-sandboxd started on a free loopback port and reached through FreeTDS.
#pragma once

#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "platform/sql/collected_result.h"
#include "platform/sql/session.h"
#include "sandbox/demo/demo.h"
#include "shell/explorers/model_explorer.h"
#include "shell/main_window.h"
#include "shell/manager_window.h"
#include "support/sandbox_daemon.h"

namespace tessaly::test_support {

class DemoSandboxTest : public QObject {
public:
    explicit DemoSandboxTest(bool overTds) : overTds(overTds) {}

protected:
    const bool overTds;
    QTemporaryDir dir;
    SandboxDaemon daemon;
    int port = 0;
    const QString password = QStringLiteral("Explore#Pw1");
    const QString demo = sandbox::demoDatabaseName();

    TRegisteredConnection Connection() const
    {
        TRegisteredConnection connection;
        if (overTds) {
            connection.SetServerName(QStringLiteral("127.0.0.1,%1").arg(port));
            connection.SetLoginName(QStringLiteral("sa"));
            connection.SetPassword(password);
        } else {
            connection.SetServerName(QStringLiteral("sandbox:") + dir.filePath(QStringLiteral("instance")));
        }
        connection.SetServerVersion(16);
        return connection;
    }

    // The administrator's connection, or another login's with its password.
    std::unique_ptr<sql::Session> Connect(const QString& login = QString(), const QString& loginPassword = QString()) const
    {
        sql::ConnectOptions options;
        options.server = Connection().ServerName();
        options.integrated = !overTds && login.isEmpty();
        options.login = login.isEmpty() ? QStringLiteral("sa") : login;
        options.password = login.isEmpty() ? password : loginPassword;
        return sql::connect(options);
    }

    // Runs a batch in a database (the demo's by default); an error fails the test.
    void Exec(const QString& batch, const QString& database = QString(), const QString& login = QString(),
              const QString& loginPassword = QString()) const
    {
        auto session = Connect(login, loginPassword);
        sql::CollectedResult result;
        session->execute(QStringLiteral("USE ") + (database.isEmpty() ? demo : database), result);
        session->execute(batch, result);
        QVERIFY2(!result.hasErrors(), qPrintable(result.errorText()));
    }

    // Starts the daemon when the test goes over TDS, then writes the demo database.
    void StartDemo()
    {
        QVERIFY(dir.isValid());
        if (overTds) {
            QString error;
            QVERIFY2(daemon.Start(QStringLiteral(TESSALY_SANDBOXD_PATH), dir.filePath(QStringLiteral("instance")), password, &error),
                     qPrintable(error));
            port = daemon.Port();
        }
        auto session = Connect();
        QString error;
        QVERIFY2(sandbox::runDemoScript(*session, &error), qPrintable(error));
    }

    std::unique_ptr<TfrmMain> MakeMain() const
    {
        auto main = std::make_unique<TfrmMain>();
        main->OpenConnectionsAtStart = false;
        main->SetPasswordStore(nullptr);
        main->AppOptions().ObjectsViewType = 0;
        return main;
    }

    // Selects a node by its path, expanding the way down; the explorer it shows.
    static TfrmModelExplorer* Select(TfrmManager* manager, const QStringList& path)
    {
        for (int i = 1; i <= path.size(); ++i)
            if (QTreeWidgetItem* node = manager->FindNode(path.mid(0, i)))
                node->setExpanded(true);
        QTreeWidgetItem* node = manager->FindNode(path);
        if (!node)
            return nullptr;
        manager->TreeView()->setCurrentItem(node);
        return qobject_cast<TfrmModelExplorer*>(manager->CurrentExplorer());
    }

    static QStringList Column(const ExplorerList& list, int column)
    {
        QStringList cells;
        for (const ExplorerRow& row : list.Rows())
            cells << row.cells.value(column);
        return cells;
    }
};

} // namespace tessaly::test_support
