#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "connections/reg_connections_storage.h"
#include "keywords/pm_keywords.h"
#include "platform/settings/registry.h"
#include "platform/sql/session.h"
#include "shell/connections_window.h"
#include "shell/manager_window.h"
#include "shell_test_support.h"
#include "support/recording_message_box.h"

using namespace tessaly;
using tessaly::test_support::FakeServerBrowser;
using tessaly::test_support::ScriptedQuestions;

class ConnectionsTest : public QObject {
    Q_OBJECT
private:
    int probes = 0;
    QList<shell::RegisteredConnection> sessions;
    QHash<QString, QString> keyring;

    std::unique_ptr<TfrmMain> MakeMain(bool saveConnections = true)
    {
        auto main = std::make_unique<TfrmMain>();
        main->OpenConnectionsAtStart = false;
        main->Options().SaveConnections = saveConnections;
        main->SetPasswordStore(std::make_unique<test_support::MemoryPasswordStore>(&keyring));
        main->SetVersionProbe([this](const shell::RegisteredConnection& c, int) {
            ++probes;
            if (c.Password != QLatin1String("right"))
                throw sql::Error(QStringLiteral("Login failed for user '%1'.").arg(c.LoginName));
            return c.ServerName.startsWith(QLatin1String("OLD")) ? 4 : 16;
        });
        main->SetSessionFactory([this](const shell::RegisteredConnection& c, int) {
            sessions.append(c);
            return std::make_unique<FakeServerBrowser>(FakeServerBrowser::Script());
        });
        return main;
    }

    static void Type(TfrmConnections* w, const QString& server, const QString& login, const QString& password)
    {
        w->rbSQLServer()->setChecked(true);
        w->cbServers()->setEditText(server);
        w->LoginName()->setText(login);
        w->Password()->setText(password);
        // As typing does: the actions follow the boxes.
        QTest::keyClick(w->LoginName(), Qt::Key_End);
        w->LoginName()->textEdited(w->LoginName()->text());
    }

private slots:
    void init()
    {
        probes = 0;
        sessions.clear();
        keyring.clear();
        QFile::remove(TRegConnectionsStorage::DefaultFileName());
    }

    void firstRunListsTheLocalSandbox()
    {
        auto main = MakeMain();
        main->ShowConnections(false);
        TfrmConnections* w = main->ConnectionsWindow();
        QCOMPARE(w->ListView()->topLevelItemCount(), 1);
        QCOMPARE(w->ListView()->topLevelItem(0)->text(0), QStringLiteral("Local sandbox"));
        QVERIFY(w->Connections().Items().first().IsSandbox());
        QVERIFY(w->rbWin()->isChecked());
        QVERIFY(w->actConnect()->isEnabled());
    }

    void wrongPasswordGivesTheMessageAndRegistersNothing()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        main->ShowConnections(false);
        TfrmConnections* w = main->ConnectionsWindow();
        const int before = int(w->Connections().Items().size());
        Type(w, QStringLiteral("PLUTO,1433"), QStringLiteral("sa"), QStringLiteral("wrong"));
        QTest::mouseClick(w->btnOk(), Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Cannot check server version. Login failed for user 'sa'."));
        QCOMPARE(w->Connections().Items().size(), before);
        QCOMPARE(main->ChildCount(), 0);
        // A failed connect from OK leaves the window open; Cancel then closes it.
        QVERIFY(w->isVisible());
        QTest::mouseClick(w->btnCancel(), Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Rejected));
    }

    void lastConnectionSortsMostRecentFirstOnTheFirstClick()
    {
        shell::RegisteredConnections file;
        for (int day = 1; day <= 3; ++day) {
            shell::RegisteredConnection c;
            c.ServerName = QStringLiteral("SERVER%1").arg(day);
            c.LoginName = QStringLiteral("sa");
            c.ServerVersion = 16;
            c.LastConnected = QDateTime(QDate(2026, 12, 10 + (day % 3)), QTime(9, 0));
            file.Add(c);
        }
        QVERIFY(file.Save(TRegConnectionsStorage::DefaultFileName()));
        auto main = MakeMain();
        main->ShowConnections(false);
        TfrmConnections* w = main->ConnectionsWindow();
        QCOMPARE(w->ListView()->topLevelItemCount(), 3);
        w->ListView()->header()->sectionClicked(2);
        QCOMPARE(w->ListView()->topLevelItem(0)->text(0), QStringLiteral("SERVER2"));
        w->ListView()->header()->sectionClicked(2);
        QCOMPARE(w->ListView()->topLevelItem(0)->text(0), QStringLiteral("SERVER3"));
    }

    void newServerIsProbedRegisteredAndOpened()
    {
        auto main = MakeMain();
        main->ShowConnections(false);
        TfrmConnections* w = main->ConnectionsWindow();
        Type(w, QStringLiteral("  PLUTO,1433 "), QStringLiteral("sa"), QStringLiteral("right"));
        w->actConnectExecute();
        QCOMPARE(probes, 1);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QVERIFY(w->OpenChosen());
        QCOMPARE(main->ManagerCount(), 1);
        const int index = w->Connections().IndexOf(QStringLiteral("pluto,1433"), QStringLiteral("SA"));
        QVERIFY(index >= 0);
        const shell::RegisteredConnection& registered = w->Connections().Items().at(index);
        QCOMPARE(registered.ServerVersion, 16);
        QVERIFY(registered.LastConnected.isValid());
        QCOMPARE(w->CurrentConnection(), index);
        QCOMPARE(sessions.last().Password, QStringLiteral("right"));

        // The file keeps the registration; the typed password goes to the keyring, never the file.
        QVERIFY(w->SaveConnections());
        QCOMPARE(keyring.value(PasswordStore::KeyOf(QStringLiteral("PLUTO,1433"), QStringLiteral("sa"))), QStringLiteral("right"));
        QFile file(w->ConnectionsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("right"));
        shell::RegisteredConnections reread;
        QVERIFY(reread.Load(w->ConnectionsFile()));
        const int again = reread.IndexOf(QStringLiteral("PLUTO,1433"), QStringLiteral("sa"));
        QVERIFY(again >= 0);
        QCOMPARE(reread.Items().at(again).ServerVersion, 16);
        QVERIFY(reread.Items().at(again).Password.isEmpty());
        QCOMPARE(reread.Items().at(again).LastConnected.toSecsSinceEpoch(), registered.LastConnected.toSecsSinceEpoch());

        // The same server and login typed again, in other letter case, use the registration.
        main->ShowConnections(false);
        Type(w, QStringLiteral("pluto,1433"), QStringLiteral("SA"), QStringLiteral("right"));
        w->actConnectExecute();
        QCOMPARE(probes, 1);
        QVERIFY(w->OpenChosen());
        QCOMPARE(w->Connections().Items().size(), 2);
    }

    void unsupportedVersionIsNotRegistered()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        main->ShowConnections(false);
        TfrmConnections* w = main->ConnectionsWindow();
        Type(w, QStringLiteral("OLDBOX"), QStringLiteral("sa"), QStringLiteral("right"));
        w->actConnectExecute();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Version 6.5 is not supported"));
        QVERIFY(!w->Connections().Exists(QStringLiteral("OLDBOX"), QStringLiteral("sa")));
    }

    void withoutSaveConnectionsNothingIsKept()
    {
        auto main = MakeMain(false);
        main->ShowConnections(false);
        TfrmConnections* w = main->ConnectionsWindow();
        const int before = int(w->Connections().Items().size());
        Type(w, QStringLiteral("PLUTO"), QStringLiteral("sa"), QStringLiteral("right"));
        w->actConnectExecute();
        QVERIFY(w->OpenChosen());
        QCOMPARE(main->ManagerCount(), 1);
        QCOMPARE(w->Connections().Items().size(), before);
        QVERIFY(w->SaveConnections());
        shell::RegisteredConnections reread;
        QVERIFY(reread.Load(w->ConnectionsFile()));
        QCOMPARE(reread.Items().size(), 0);
        QVERIFY(keyring.isEmpty());
    }

    void registrationWithoutPasswordAsksForIt()
    {
        auto main = MakeMain();
        main->ShowConnections(false);
        TfrmConnections* w = main->ConnectionsWindow();
        Type(w, QStringLiteral("PLUTO"), QStringLiteral("sa"), QStringLiteral("right"));
        w->actConnectExecute();
        QVERIFY(w->OpenChosen());
        int asked = 0;
        TfrmConnections::SetPasswordPrompt([&asked](const shell::RegisteredConnection&) {
            ++asked;
            return std::optional<QString>(QStringLiteral("right"));
        });
        main->ShowConnections(false);
        Type(w, QStringLiteral("PLUTO"), QStringLiteral("sa"), QString());
        w->actConnectExecute();
        TfrmConnections::SetPasswordPrompt({});
        QCOMPARE(asked, 1);
        QVERIFY(w->OpenChosen());
        QCOMPARE(sessions.last().Password, QStringLiteral("right"));
    }

    void deletingClearsTheCurrentConnection()
    {
        auto main = MakeMain();
        main->ShowConnections(false);
        TfrmConnections* w = main->ConnectionsWindow();
        Type(w, QStringLiteral("PLUTO"), QStringLiteral("sa"), QStringLiteral("right"));
        w->actConnectExecute();
        QVERIFY(w->OpenChosen());
        const int index = w->CurrentConnection();
        QVERIFY(index >= 0);
        // The Delete key deletes only while no child window is open.
        {
            ScriptedQuestions questions({QMessageBox::Yes});
            QTest::keyClick(w->ListView(), Qt::Key_Delete);
            QVERIFY(questions.asked.isEmpty());
        }
        w->ListView()->clearSelection();
        for (int i = 0; i < w->ListView()->topLevelItemCount(); ++i)
            if (w->ListView()->topLevelItem(i)->data(0, Qt::UserRole).toInt() == index)
                w->ListView()->topLevelItem(i)->setSelected(true);
        ScriptedQuestions questions({QMessageBox::Yes});
        w->actDeleteConnExecute();
        QCOMPARE(questions.asked, QStringList{QStringLiteral("Delete connection 'PLUTO' ?")});
        QCOMPARE(w->CurrentConnection(), -1);
        QVERIFY(!w->Connections().Exists(QStringLiteral("PLUTO"), QStringLiteral("sa")));
        QVERIFY(w->LoginName()->text().isEmpty());
    }

    void placementAndRecentFilesSurviveARestart()
    {
        {
            auto main = MakeMain();
            main->setWindowState(Qt::WindowNoState);
            main->setGeometry(40, 50, 700, 500);
            main->AddRecentFile(QStringLiteral("/tmp/a.sql"));
            main->AddRecentFile(QStringLiteral("/tmp/b.sql"));
            main->close();
        }
        auto main = MakeMain();
        QCOMPARE(main->geometry().size(), QSize(700, 500));
        QVERIFY(!(main->windowState() & Qt::WindowMaximized));
        QCOMPARE(main->RecentFiles(), (QStringList{QStringLiteral("/tmp/b.sql"), QStringLiteral("/tmp/a.sql")}));
        QVERIFY(main->HoldsInstanceLock());
        // The keyword set was written on the first run and is loaded for the whole run.
        QVERIFY(QFile::exists(TPMKeywords::DefaultFileName()));
        QVERIFY(main->Keywords().CategoryExists(QStringLiteral("Comment")));
    }

    void listColumnWidthsSurviveARestart()
    {
        {
            auto main = MakeMain();
            main->ShowConnections(false);
            TfrmConnections* w = main->ConnectionsWindow();
            w->ListView()->setColumnWidth(0, 211);
            w->ListView()->setColumnWidth(2, 97);
            main->close();
        }
        auto main = MakeMain();
        main->ShowConnections(false);
        QTreeWidget* list = main->ConnectionsWindow()->ListView();
        QCOMPARE(list->columnWidth(0), 211);
        QCOMPARE(list->columnWidth(2), 97);
        // Where the layout is kept: one width per column under the connections form's list view key.
        settings::Registry registry;
        QVERIFY(registry.KeyExists(TTabSheetMDIParent::WorkKey()
                                   + QStringLiteral("\\Connections Form\\ListView\\Columns\\Width")));
    }

    // The error box of a failed check takes the activation away and gives it back: the checks must
    // not start again from inside the box.
    void activationChecksAreNotReenteredFromTheirOwnBox()
    {
        auto main = MakeMain();
        main->SetLayersAvailable(false, false, QStringLiteral("The data-access layer is missing."));
        QList<QString> boxes;
        MessageBoxHook previous = SetMessageBoxHook([&](MessageBoxKind, const QString& text) {
            boxes.append(text);
            if (boxes.size() < 20) {
                QEvent change(QEvent::ActivationChange);
                QApplication::sendEvent(main.get(), &change);
            }
        });
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        QTRY_VERIFY(!boxes.isEmpty());
        QTest::qWait(50);
        SetMessageBoxHook(std::move(previous));
        // One box per missing layer, then the connections action is off.
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.first(), QStringLiteral("The data-access layer is missing."));
        QAction* showConnections = main->findChild<QAction*>(QStringLiteral("actShowConns"));
        QVERIFY(showConnections);
        QVERIFY(!showConnections->isEnabled());
    }
};

TESSALY_SHELL_TEST_MAIN(ConnectionsTest)
#include "connections_test.moc"
