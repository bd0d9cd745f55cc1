/*
 * Tests the connections window and the main window's start-up and saved state with Qt Test,
 * without a real server. MakeMain swaps in a version probe, a session factory and an in-memory
 * password store, so a connect goes probe, then registration, then a fake session. The probe
 * counts its calls in `probes` and fails like a login error unless the password is "right". The
 * session factory keeps each connection it is given in `sessions`. init resets those members, the
 * keyring and the default connections file before each slot. ReadFile and WriteFile go through the
 * program's own storage classes, so a slot can seed the file or check what was written.
 */
#include <QComboBox>
#include <QLocale>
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
    // Counts probe calls, so a slot can show that a reused registration is not probed again.
    int probes = 0;
    // Each connection the session factory received, used to check which password a session was
    // opened with.
    QList<TRegisteredConnection> sessions;
    // Stands in for the system keyring. Entries are keyed by PasswordStore::KeyOf(server, login).
    QHash<QString, QString> keyring;

    std::unique_ptr<TfrmMain> MakeMain(bool saveConnections = true)
    {
        auto main = std::make_unique<TfrmMain>();
        main->OpenConnectionsAtStart = false;
        main->AppOptions().SaveConnections = saveConnections;
        main->SetPasswordStore(std::make_unique<test_support::MemoryPasswordStore>(&keyring));
        // The second argument is ignored. Any password other than "right" throws the same error a
        // login failure gives, and the window shows it behind its own prefix.
        main->SetVersionProbe([this](const TRegisteredConnection& c, int) {
            ++probes;
            if (c.Password() != QLatin1String("right"))
                throw sql::Error(QStringLiteral("Login failed for user '%1'.").arg(c.LoginName()));
            // A server whose name starts with OLD reports the version the window refuses to
            // register; every other server reports 16.
            return c.ServerName().startsWith(QLatin1String("OLD")) ? 4 : 16;
        });
        main->SetSessionFactory([this](const TRegisteredConnection& c, const TfrmMain::SessionSettings&) {
            sessions.append(c);
            // Every session is a FakeServerBrowser with an empty script, so opening a manager
            // window needs no server.
            return std::make_unique<FakeServerBrowser>(FakeServerBrowser::Script());
        });
        return main;
    }

    // The connections a file holds, read as the program reads it.
    static std::vector<TRegisteredConnection> ReadFile(const QString& fileName)
    {
        ConnectionsMemoryListView view;
        TRegisteredConnections list;
        list.SetListView(&view);
        TRegConnectionsStorage storage;
        storage.SetConnections(&list);
        // A failed load only logs a warning. The caller then gets whatever the list holds, often
        // nothing, rather than a test failure.
        if (!storage.Load(fileName))
            qWarning() << storage.ErrorMessage();
        std::vector<TRegisteredConnection> read;
        for (int i = 0; i < list.Count(); ++i)
            read.push_back(*list.Items(std::int16_t(i)));
        return read;
    }

    static void WriteFile(const QString& fileName, const std::vector<TRegisteredConnection>& connections)
    {
        ConnectionsMemoryListView view;
        TRegisteredConnections list;
        list.SetListView(&view);
        for (const TRegisteredConnection& c : connections)
            list.Append(std::make_unique<TRegisteredConnection>(c));
        TRegConnectionsStorage storage;
        storage.SetConnections(&list);
        // A failed save returns only from this helper, so the calling slot goes on with an
        // unwritten file.
        QVERIFY2(storage.Save(fileName), qPrintable(storage.ErrorMessage()));
    }

    static QTreeWidgetItem* RowOf(TfrmConnections* w, const TRegisteredConnection* c)
    {
        // Maps a connection to its row through its index in the list, which assumes the rows are
        // in list order.
        return w->ListView()->topLevelItem(w->Connections().IndexOfItem(c));
    }

    static void Type(TfrmConnections* w, const QString& server, const QString& login, const QString& password)
    {
        // SQL Server login is chosen, so the login and password boxes are used instead of Windows
        // login.
        w->rbSQLServer()->setChecked(true);
        w->cbServers()->setEditText(server);
        w->LoginName()->setText(login);
        w->Password()->setText(password);
        // As typing does: the actions follow the boxes.
        QTest::keyClick(w->LoginName(), Qt::Key_End);
        // setText emits textChanged but not textEdited, so the signal is sent by hand to make the
        // window update its actions as it would for real typing.
        w->LoginName()->textEdited(w->LoginName()->text());
    }

private slots:
    void init()
    {
        probes = 0;
        sessions.clear();
        keyring.clear();
        // Removing the file makes every slot start with no saved connections, as on a first run.
        QFile::remove(TRegConnectionsStorage::DefaultFileName());
    }

    void firstRunListsTheLocalSandbox()
    {
        auto main = MakeMain();
        main->ShowConnections(false);
        TfrmConnections* w = main->ConnectionsWindow();
        QCOMPARE(w->ListView()->topLevelItemCount(), 1);
        QCOMPARE(w->ListView()->topLevelItem(0)->text(0), QStringLiteral("Local sandbox"));
        QVERIFY(w->Connections().Items(0)->IsSandbox());
        // On the first run Windows login is selected and Connect is enabled for the sandbox row.
        QVERIFY(w->rbWin()->isChecked());
        QVERIFY(w->actConnect()->isEnabled());
    }

    void wrongPasswordGivesTheMessageAndRegistersNothing()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        main->ShowConnections(false);
        TfrmConnections* w = main->ConnectionsWindow();
        const int before = w->Connections().Count();
        Type(w, QStringLiteral("PLUTO,1433"), QStringLiteral("sa"), QStringLiteral("wrong"));
        QTest::mouseClick(w->btnOk(), Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 1);
        // The probe's error text appears behind the "Cannot check server version. " prefix, and
        // nothing is registered or opened.
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Cannot check server version. Login failed for user 'sa'."));
        QCOMPARE(w->Connections().Count(), before);
        QCOMPARE(main->ChildCount(), 0);
        // A failed connect from OK leaves the window open; Cancel then closes it.
        QVERIFY(w->isVisible());
        QTest::mouseClick(w->btnCancel(), Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Rejected));
    }

    void lastConnectionSortsMostRecentFirstOnTheFirstClick()
    {
        std::vector<TRegisteredConnection> file;
        for (int day = 1; day <= 3; ++day) {
            TRegisteredConnection c;
            c.SetServerName(QStringLiteral("SERVER%1").arg(day));
            c.SetLoginName(QStringLiteral("sa"));
            c.SetServerVersion(16);
            // day % 3 makes SERVER2 the most recent and SERVER3 the oldest, so the sorted order
            // differs from both name order and file order.
            c.SetLastConnected(DaysFromDateTime(QDateTime(QDate(2026, 12, 10 + (day % 3)), QTime(9, 0))));
            file.push_back(c);
        }
        WriteFile(TRegConnectionsStorage::DefaultFileName(), file);
        auto main = MakeMain();
        main->ShowConnections(false);
        TfrmConnections* w = main->ConnectionsWindow();
        QCOMPARE(w->ListView()->topLevelItemCount(), 3);
        // The first click on the last-connected column puts the most recent first, SERVER2. The
        // second click reverses the order and brings SERVER3 up.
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
        // The spaces are trimmed off the server name before it is probed and registered.
        Type(w, QStringLiteral("  PLUTO,1433 "), QStringLiteral("sa"), QStringLiteral("right"));
        w->actConnectExecute();
        QCOMPARE(probes, 1);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QVERIFY(w->OpenChosen());
        QCOMPARE(main->ManagerCount(), 1);
        // Find ignores letter case, so the lower-case server and upper-case login find the
        // registration stored as PLUTO,1433 / sa.
        TRegisteredConnection* found = w->Connections().Find(QStringLiteral("pluto,1433"), QStringLiteral("SA"));
        QVERIFY(found);
        const TRegisteredConnection& registered = *found;
        QCOMPARE(int(registered.ServerVersion()), 16);
        QVERIFY(registered.LastConnected() > 0);
        // The row shows the time in the user's short date and long time formats.
        const QLocale locale = QLocale::system();
        QCOMPARE(RowOf(w, found)->text(2),
                 locale.toString(DateTimeFromDays(registered.LastConnected()),
                                 locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + locale.timeFormat(QLocale::LongFormat)));
        QCOMPARE(w->CurrentConnection(), found);
        QCOMPARE(sessions.last().Password(), QStringLiteral("right"));

        // The file keeps the registration; the typed password goes to the keyring, never the file.
        QVERIFY(w->SaveConnections());
        // The password is saved in the keyring under the server and login as typed, and appears
        // nowhere in the connections file.
        QCOMPARE(keyring.value(PasswordStore::KeyOf(QStringLiteral("PLUTO,1433"), QStringLiteral("sa"))), QStringLiteral("right"));
        QFile file(w->ConnectionsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("right"));
        const std::vector<TRegisteredConnection> reread = ReadFile(w->ConnectionsFile());
        const auto again = std::find_if(reread.begin(), reread.end(), [](const TRegisteredConnection& c) {
            return c.ServerName() == QLatin1String("PLUTO,1433") && c.LoginName() == QLatin1String("sa");
        });
        QVERIFY(again != reread.end());
        QCOMPARE(int(again->ServerVersion()), 16);
        QVERIFY(again->Password().isEmpty());
        QCOMPARE(again->LastConnected(), registered.LastConnected());

        // The same server and login typed again, in other letter case, use the registration.
        main->ShowConnections(false);
        // The same server and login in other letters reuse the registration. probes stays at 1,
        // and the count is the sandbox plus PLUTO.
        Type(w, QStringLiteral("pluto,1433"), QStringLiteral("SA"), QStringLiteral("right"));
        w->actConnectExecute();
        QCOMPARE(probes, 1);
        QVERIFY(w->OpenChosen());
        QCOMPARE(w->Connections().Count(), 2);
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
        // The probe succeeded, but the version it gave is refused with this message and no
        // registration is made.
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Version 6.5 is not supported"));
        QVERIFY(!w->Connections().Exists(QStringLiteral("OLDBOX"), QStringLiteral("sa")));
    }

    void withoutSaveConnectionsNothingIsKept()
    {
        auto main = MakeMain(false);
        main->ShowConnections(false);
        TfrmConnections* w = main->ConnectionsWindow();
        const int before = w->Connections().Count();
        Type(w, QStringLiteral("PLUTO"), QStringLiteral("sa"), QStringLiteral("right"));
        w->actConnectExecute();
        QVERIFY(w->OpenChosen());
        QCOMPARE(main->ManagerCount(), 1);
        // With SaveConnections off, the connection still opens a manager, but the list, the file
        // and the keyring stay as they were.
        QCOMPARE(w->Connections().Count(), before);
        QVERIFY(w->SaveConnections());
        QCOMPARE(ReadFile(w->ConnectionsFile()).size(), std::size_t(0));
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
        // The prompt is static and shared by every window, so it is reset to empty after the
        // connect to keep it out of later slots.
        TfrmConnections::SetPasswordPrompt([&asked](const TRegisteredConnection&) {
            ++asked;
            return std::optional<QString>(QStringLiteral("right"));
        });
        main->ShowConnections(false);
        // The password box is left empty. The single prompt call supplies "right", and the session
        // is opened with that password.
        Type(w, QStringLiteral("PLUTO"), QStringLiteral("sa"), QString());
        w->actConnectExecute();
        TfrmConnections::SetPasswordPrompt({});
        QCOMPARE(asked, 1);
        QVERIFY(w->OpenChosen());
        QCOMPARE(sessions.last().Password(), QStringLiteral("right"));
    }

    void deletingClearsTheCurrentConnection()
    {
        auto main = MakeMain();
        main->ShowConnections(false);
        TfrmConnections* w = main->ConnectionsWindow();
        Type(w, QStringLiteral("PLUTO"), QStringLiteral("sa"), QStringLiteral("right"));
        w->actConnectExecute();
        QVERIFY(w->OpenChosen());
        TRegisteredConnection* current = w->CurrentConnection();
        QVERIFY(current);
        // The Delete key deletes only while no child window is open.
        {
            ScriptedQuestions questions({QMessageBox::Yes});
            // While the manager window from the connect is open, the Delete key does nothing, and
            // the scripted Yes is never asked for.
            QTest::keyClick(w->ListView(), Qt::Key_Delete);
            QVERIFY(questions.asked.isEmpty());
        }
        w->ListView()->clearSelection();
        RowOf(w, current)->setSelected(true);
        ScriptedQuestions questions({QMessageBox::Yes});
        // Called directly, the delete asks one question; the scripted Yes removes the registration
        // and clears the current connection and the login box.
        w->actDeleteConnExecute();
        QCOMPARE(questions.asked, QStringList{QStringLiteral("Delete connection 'PLUTO' ?")});
        QVERIFY(!w->CurrentConnection());
        QVERIFY(!w->Connections().Exists(QStringLiteral("PLUTO"), QStringLiteral("sa")));
        QVERIFY(w->LoginName()->text().isEmpty());
    }

    void placementAndRecentFilesSurviveARestart()
    {
        {
            auto main = MakeMain();
            // The window is made normal before its geometry is set, so the saved placement is the
            // size given here and not a maximized one.
            main->setWindowState(Qt::WindowNoState);
            main->setGeometry(40, 50, 700, 500);
            main->AddRecentFile(QStringLiteral("/tmp/a.sql"));
            main->AddRecentFile(QStringLiteral("/tmp/b.sql"));
            // The first window is closed, and it is destroyed at the end of the block, before the
            // second one reads the saved state.
            main->close();
        }
        auto main = MakeMain();
        QCOMPARE(main->geometry().size(), QSize(700, 500));
        QVERIFY(!(main->windowState() & Qt::WindowMaximized));
        // Recent files come back with the most recently added first.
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
            // Widths are set on columns 0 and 2 only. Both must come back after the restart.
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
        // Both layers are reported missing, each reported by a check that shows a box when the
        // window is activated.
        main->SetLayersAvailable(false, false, QStringLiteral("The data-access layer is missing."));
        QList<QString> boxes;
        // The hook sends an ActivationChange to the main window for each box, as a real modal box
        // would when it closes. The cap of 20 ends the loop if the checks do start again from
        // inside a box.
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
        QTRY_COMPARE(boxes.size(), 2);
        QCoreApplication::processEvents(); // anything still queued would add a third box
        // The old hook is restored before the checks, because this one refers to locals that are
        // gone once the slot returns.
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
