/*
 * Tests TfrmMain as a whole. Options survive an exit and restart, and session creation passes
 * settings to an injected factory whose errors reach the user. Grid banding follows the options,
 * records and fields copy to their clipboards, dropped files that are not text are refused, dock
 * state persists, and the connections window lists servers from a FreeTDS configuration file.
 * MakeMain turns off opening connections at start, clears the password store, and installs a
 * factory that appends each SessionSettings to asked and returns a FakeServerBrowser. Tests that
 * restart build several TfrmMain objects in turn, closing each one so it writes its state before
 * the next one loads it.
 */
#include <QClipboard>
#include <QComboBox>
#include <QTemporaryDir>

#include "connections/reg_connections_storage.h"
#include "foundation/options/options.h"
#include "platform/grid/banding.h"
#include "shell/connections_window.h"
#include "shell/manager_window.h"
#include "shell_test_support.h"
#include "support/recording_message_box.h"

using namespace tessaly;
using tessaly::test_support::FakeServerBrowser;

namespace {

// A registered connection to PLUTO at server version 16, which CreateServerSession accepts;
// setting version 4 on a copy makes it refuse.
TRegisteredConnection Pluto()
{
    TRegisteredConnection c;
    c.SetServerName(QStringLiteral("PLUTO"));
    c.SetLoginName(QStringLiteral("sa"));
    c.SetPassword(QStringLiteral("x"));
    c.SetServerVersion(16);
    return c;
}

// Keeps the arguments of the last SetBanding call so the test can see what ApplyGridBanding
// passed.
class RecordingGrid : public grid::BandedGrid {
public:
    void SetBanding(bool on, const QColor& first, const QColor& second) override
    {
        banded = on;
        colors = {first, second};
    }
    bool banded = false;
    QList<QColor> colors;
};

// A current record of three fields: a text, a memo and a picture.
class FakeRecord : public TDataSetRecord {
public:
    bool HasCurrentRecord() const override { return current; }
    int RecordFieldCount() const override { return 3; }
    // The data types are 200, 201 and 202, so a copied field's DataType shows which field it came
    // from.
    int FieldDataType(int field) const override { return 200 + field; }
    QString FieldName(int field) const override { return QStringList{"name", "notes", "photo"}.at(field); }
    QVariant FieldValue(int field) const override
    {
        // Throwing from the memo field's value stands for a row that disappears while the record
        // is copied.
        if (field == 1 && failOnValue)
            throw std::runtime_error("the row was deleted");
        // Field 0 keeps its surrounding spaces, so the test can see that the record copy keeps
        // them while the field copy trims them.
        return QVariantList{QStringLiteral("  Ann  "), QStringLiteral("long text"), QByteArray("\x89PNG")}.at(field);
    }
    TFieldContent FieldContent(int field) const override
    {
        return field == 0 ? TFieldContent::Plain : field == 1 ? TFieldContent::Memo : TFieldContent::Picture;
    }
    // FieldText goes through FieldValue, so it throws for field 1 too when failOnValue is set.
    QString FieldText(int field) const override { return FieldValue(field).toString(); }
    bool current = true;
    bool failOnValue = false;
};

// The docking state of a window that is not a dock widget.
class FixedDockTarget : public TDockClientTarget {
public:
    QString ComponentName() const override { return QStringLiteral("ObjectsBrowser"); }
    bool IsFloating() const override { return true; }
    bool IsVisible() const override { return true; }
    std::int32_t DockSiteTag() const override { return 2; }
    // These bounds and the undocked size are what dockingStateSurvivesARestart expects to read
    // back after two restarts.
    QRect Bounds() const override { return {30, 40, 250, 380}; }
    QSize UndockedSize() const override { return {260, 400}; }
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private:
    // The settings handed to the session factory, one entry for each session it was asked to
    // create.
    QList<TfrmMain::SessionSettings> asked;

    std::unique_ptr<TfrmMain> MakeMain()
    {
        auto main = std::make_unique<TfrmMain>();
        main->OpenConnectionsAtStart = false;
        main->SetPasswordStore(nullptr);
        // The factory ignores the connection and returns a fake browser with a default script;
        // only the recorded settings matter here.
        main->SetSessionFactory([this](const TRegisteredConnection&, const TfrmMain::SessionSettings& settings) {
            asked.append(settings);
            return std::make_unique<FakeServerBrowser>(FakeServerBrowser::Script());
        });
        return main;
    }

private slots:
    // Runs before each test slot, so asked holds only the current slot's requests.
    void init() { asked.clear(); }

    // Set, exit, start: every value is back, and what was stored before the first start (a font
    // of the user's) is not replaced by the defaults at exit.
    void optionsRoundTripThroughTheMainWindow()
    {
        // The temporary folder serves only as the working folder value stored at exit and compared
        // after the restart.
        QTemporaryDir folder;
        {
            // Saving under the default subkey before any TfrmMain exists stands for settings the
            // user already had.
            TOptions stored;
            stored.SetSubKey(TOptions::DefaultSubKey());
            stored.Font.Name = QStringLiteral("DejaVu Sans Mono");
            stored.Font.Size = 14;
            QVERIFY(stored.Save());
        }
        {
            // This window loads the stored font, takes the changes through AppOptions, and writes
            // them when it is closed at the end of the block.
            auto main = MakeMain();
            QCOMPARE(main->AppOptions().Font.Name, QStringLiteral("DejaVu Sans Mono"));
            main->AppOptions().ConnectionTimeout = 42;
            main->AppOptions().ShowGridBands = false;
            main->AppOptions().GridBandsColor2 = 0x123456;
            main->AppOptions().ObjectsViewType = 2;
            main->AppOptions().EditorOptions().SetBlockIndent(3);
            main->AppOptions().SetAlwaysShowTime(true);
            // The working folder at exit is the one the user is in then.
            main->SetWorkingFolder(folder.path());
            // close() is what stores the options; the object itself is destroyed as the block
            // ends.
            main->close();
        }
        // A fresh window reads back everything written above.
        auto main = MakeMain();
        const TOptions& options = main->AppOptions();
        QCOMPARE(options.Font.Name, QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(options.Font.Size, 14);
        QCOMPARE(int(options.ConnectionTimeout), 42);
        QVERIFY(!options.ShowGridBands);
        QCOMPARE(options.GridBandsColor2, 0x123456);
        QCOMPARE(int(options.ObjectsViewType), 2);
        QCOMPARE(int(main->AppOptions().EditorOptions().BlockIndent()), 3);
        QVERIFY(options.AlwaysShowTime());
        QCOMPARE(options.WorkingDir, folder.path());
        QCOMPARE(main->WorkingFolder(), folder.path());
    }

    // The flag goes to the one next session and is lowered by every request, failed or not;
    // the time-out is the option's and the object model's version goes along.
    void bulkCopyIsForTheNextSessionOnly()
    {
        // Two sessions in a row: the first gets enableBulkCopy and lowers BulkCopyNextSession, so
        // the second gets false.
        auto main = MakeMain();
        main->AppOptions().ConnectionTimeout = 7;
        main->BulkCopyNextSession = true;
        QVERIFY(main->CreateServerSession(Pluto()));
        QVERIFY(main->CreateServerSession(Pluto()));
        QCOMPARE(asked.size(), 2);
        QVERIFY(asked[0].enableBulkCopy);
        QVERIFY(!asked[1].enableBulkCopy);
        QCOMPARE(asked[0].loginTimeout, 7);
        // libraryMajor comes from the object model application's MajorVersion, which must be
        // positive.
        QCOMPARE(asked[0].libraryMajor, main->DmoApplication().MajorVersion);
        QVERIFY(main->DmoApplication().MajorVersion > 0);

        TRegisteredConnection old = Pluto();
        // A server at version 4 fails session creation, and the flag is still lowered.
        old.SetServerVersion(4);
        main->BulkCopyNextSession = true;
        QVERIFY(!main->CreateServerSession(old));
        QVERIFY(!main->BulkCopyNextSession);
    }

    // The session factory's message is shown as it is, not wrapped a second time.
    void aFailedSessionKeepsTheFactoryMessage()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        main->SetSessionFactory([](const TRegisteredConnection&, const TfrmMain::SessionSettings&)
                                    -> std::unique_ptr<shell::ServerBrowser> {
            // SessionCreationError carries a complete message, so OpenManager puts it unchanged
            // both into Error() and into the single box shown.
            throw shell::SessionCreationError(
                "Cannot create server object. Cannot connect to the server: 'PLUTO'. Login Name: 'sa'.\r\nLogin failed.");
        });
        QVERIFY(!main->OpenManager(Pluto()));
        const QString expected = QStringLiteral(
            "Cannot create server object. Cannot connect to the server: 'PLUTO'. Login Name: 'sa'.\r\nLogin failed.");
        QCOMPARE(main->Error().Message, expected);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, expected);
        // Anything else the factory throws is wrapped once.
        main->SetSessionFactory([](const TRegisteredConnection&, const TfrmMain::SessionSettings&)
                                    -> std::unique_ptr<shell::ServerBrowser> { throw std::runtime_error("no route"); });
        // Other exceptions get 'Cannot create server object. ' put once in front of what(), so 'no
        // route' becomes 'Cannot create server object. no route'.
        QVERIFY(!main->CreateServerSession(Pluto()));
        QCOMPARE(main->Error().Message, QStringLiteral("Cannot create server object. no route"));
    }

    void gridBandingFollowsTheOptions()
    {
        auto main = MakeMain();
        RecordingGrid grid;
        main->AppOptions().ShowGridBands = true;
        main->AppOptions().GridBandsColor1 = 0x0000FF; // red, stored as 0x00BBGGRR
        // In the 0x00BBGGRR layout, 0xCCFFFF has red FF, green FF and blue CC, which gives
        // QColor(255, 255, 204).
        main->AppOptions().GridBandsColor2 = 0xCCFFFF;
        main->ApplyGridBanding(&grid);
        QVERIFY(grid.banded);
        QCOMPARE(grid.colors, (QList<QColor>{QColor(255, 0, 0), QColor(255, 255, 204)}));
        // With the option off, SetBanding is called with on set to false.
        main->AppOptions().ShowGridBands = false;
        main->ApplyGridBanding(&grid);
        QVERIFY(!grid.banded);
        // A null grid is passed without failing the test; the cast gives nullptr the BandedGrid
        // pointer type, so that overload is the one called.
        main->ApplyGridBanding(static_cast<grid::BandedGrid*>(nullptr));
    }

    // CopyRecord fills the record clipboard with one entry per field and emits
    // RecordClipboardChanged with whether the clipboard holds anything; a failed copy empties it
    // and emits false.
    void recordAndFieldCopies()
    {
        auto main = MakeMain();
        QList<bool> announced;
        // Each emission's argument is appended, which gives the sequence true then false checked
        // below.
        connect(main.get(), &TfrmMain::RecordClipboardChanged, this, [&](bool holds) { announced.append(holds); });
        FakeRecord record;
        QVERIFY(main->CopyRecord(record));
        QCOMPARE(main->RecordClipboard().size(), std::size_t(3));
        QCOMPARE(main->RecordClipboard()[0]->FieldName, QStringLiteral("name"));
        QCOMPARE(main->RecordClipboard()[0]->Value.toString(), QStringLiteral("  Ann  "));
        QCOMPARE(main->RecordClipboard()[2]->DataType, 202);
        // A failure leaves an empty clipboard and the message.
        record.failOnValue = true;
        QVERIFY(!main->CopyRecord(record));
        // The message is 'Cannot copy the record. ' followed by the exception text and a closing
        // period.
        QCOMPARE(main->Error().Message, QStringLiteral("Cannot copy the record. the row was deleted."));
        QVERIFY(main->RecordClipboard().empty());
        QCOMPARE(announced, (QList<bool>{true, false}));

        record.failOnValue = false;
        // Copying a single field puts text on the system clipboard: a plain value trimmed, a memo
        // field as '(MEMO)' and a picture field as '(BLOB)', following FieldContent.
        const QList<QPair<int, QString>> fields{{0, QStringLiteral("Ann")}, {1, QStringLiteral("(MEMO)")}, {2, QStringLiteral("(BLOB)")}};
        for (const auto& [field, text] : fields) {
            QVERIFY(main->CopyFieldToClipboard(record, field));
            QCOMPARE(QGuiApplication::clipboard()->text(), text);
        }
    }

    // There are two paths: an existing file holding bytes that are not text, and a file that does
    // not exist. Neither opens, so the count returned is 0, and only one message box appears,
    // naming logo.png.
    void droppedFilesThatAreNotTextAreRefused()
    {
        test_support::RecordingMessageBox boxes;
        QTemporaryDir folder;
        const QString picture = folder.filePath(QStringLiteral("logo.png"));
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Exactly 16 bytes are written; the explicit length keeps the embedded zero bytes.
        file.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        file.close();
        auto main = MakeMain();
        QCOMPARE(main->OpenDroppedFiles({picture, folder.filePath(QStringLiteral("gone.sql"))}), 0);
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY(boxes.boxes[0].text.startsWith(QStringLiteral("Cannot open the file")));
        QVERIFY(boxes.boxes[0].text.contains(QStringLiteral("logo.png")));
    }

    // State captured from a floating window in the first run must survive a second run that
    // captures nothing, and must then be loaded by the third run.
    void dockingStateSurvivesARestart()
    {
        {
            auto main = MakeMain();
            FixedDockTarget browser;
            // CaptureDockState takes the target's floating flag, site tag, bounds and undocked
            // size, and close writes them out.
            main->CaptureDockState(&browser);
            main->close();
        }
        // A run in which no browser is opened writes back what it loaded.
        {
            auto main = MakeMain();
            main->close();
        }
        auto main = MakeMain();
        const TDockClientStorage& state = main->DockStorage();
        // Docked is false because the target reports itself as floating.
        QVERIFY(!state.Docked);
        QCOMPARE(int(state.DockSiteTag), 2);
        // The bounds {30, 40, 250, 380} map to Left, Top, Width and Height in that order.
        QCOMPARE(QRect(state.Left, state.Top, state.Width, state.Height), QRect(30, 40, 250, 380));
        QCOMPARE(QSize(state.UndockWidth, state.UndockHeight), QSize(260, 400));
    }

    // The server box offers the servers of FreeTDS's configuration beside the registered ones.
    void serverBoxListsFreeTdsServers()
    {
        QTemporaryDir folder;
        const QString conf = folder.filePath(QStringLiteral("freetds.conf"));
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Section headers become server names with the spaces around the name trimmed; [global]
        // and the header on a ';' comment line are not listed.
        file.write("[global]\n  tds version = 7.3\n; [commented]\n[ ProdSql ]\n  host = 10.0.0.5\n  port = 1433\n[reports]\nhost = r\n");
        file.close();
        // The environment variable points the lookup at this file. It has been read by the time
        // the box is checked, even though it is unset right after ShowConnections.
        qputenv("FREETDSCONF", conf.toLocal8Bit());
        auto main = MakeMain();
        main->ShowConnections(false);
        QComboBox* servers = main->ConnectionsWindow()->cbServers();
        qunsetenv("FREETDSCONF");
        QVERIFY(servers->findText(QStringLiteral("ProdSql")) >= 0);
        QVERIFY(servers->findText(QStringLiteral("reports")) >= 0);
        QCOMPARE(servers->findText(QStringLiteral("global")), -1);
        QCOMPARE(servers->findText(QStringLiteral("commented")), -1);
    }
};

// The .moc include below is needed because MainWindowTest uses Q_OBJECT and is defined in this
// source file.
TESSALY_SHELL_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
