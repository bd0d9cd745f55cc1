// The export and import dialogs driven as a user would, offscreen, on an in-process sandbox.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "export/export_dialog.h"
#include "export/import_dialog.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/recordset.h"
#include "sandbox/engine/instance.h"
#include "server/sql_server.h"
#include "shell/shell_support.h"
#include "support/recording_message_box.h"

using namespace tessaly;

// Shares one sandbox instance across all its tests. The TSQLServer2000 session creates the data
// and serves the import, and the ADO connection feeds the recordsets that the export dialog reads.
class ExportDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // m_instance holds the shared instance for the life of the test object, after the session
        // and connection are released.
        m_instance = sandbox::Instance::shared(m_dir.path() + QStringLiteral("/instance"), m_password);
        m_session = std::make_unique<TSQLServer2000>();
        m_session->TakeConnection(server(), QStringLiteral("sa"), m_password, false);
        QVERIFY2(m_session->Connect(), qPrintable(m_session->ErrorMessage()));
        QVERIFY(m_session->ExecuteSQL(QStringLiteral("master"), QStringLiteral("CREATE DATABASE Shop")));
        // D holds 0 to 9. The four-way cross join makes 10^4 = 10000 rows of Big, with n from 0 to
        // 9999 (a=1, b=2, c=3, e=4 gives 1234), each with t 'row'. Imported is the empty target of
        // the import test.
        QVERIFY(m_session->ExecuteSQL(QStringLiteral("Shop"),
                                      QStringLiteral("CREATE TABLE D (d int)\r\nDECLARE @i int SET @i = 0\r\n"
                                                     "WHILE @i < 10 BEGIN INSERT INTO D VALUES (@i) SET @i = @i + 1 END\r\n"
                                                     "SELECT a.d * 1000 + b.d * 100 + c.d * 10 + e.d AS n, N'row' AS t INTO Big "
                                                     "FROM D a, D b, D c, D e\r\nCREATE TABLE Imported (id int, name varchar(10))")));
        m_connection = std::make_unique<ado::Connection>();
        // Logs in as sa with the same password as the session, but opens straight into Shop.
        m_connection->ConnectionString = ado::BuildConnectionString(QStringLiteral("SQLOLEDB.1"), server(), QStringLiteral("Shop"),
                                                                   QStringLiteral("sa"), m_password, false);
        m_connection->Open();
    }

    // The connection is released before the session, and m_instance is kept until the object goes.
    void cleanupTestCase()
    {
        m_connection.reset();
        m_session.reset();
    }

    void theChoicesDecideWhatOkAccepts()
    {
        ado::Recordset rs(*m_connection);
        rs.SQL = QStringLiteral("SELECT n FROM Big WHERE n < 3");
        rs.Open();
        TfrmExportData dialog;
        dialog.SetExportSource(&rs);
        dialog.show();
        // The defaults are tab-delimited text to the clipboard. OK is enabled as soon as there is
        // a source. XML, HTML and the file name stay disabled while the clipboard is chosen.
        QVERIFY(dialog.rbTab()->isChecked() && dialog.rbClipboard()->isChecked());
        QVERIFY(dialog.btnOk()->isEnabled());
        QVERIFY(!dialog.rbXml()->isEnabled() && !dialog.rbHtml()->isEnabled() && !dialog.FileName()->isEnabled());

        // File is chosen before XML because XML stays disabled while the clipboard is selected.
        dialog.rbFile()->setChecked(true);
        dialog.rbXml()->setChecked(true);
        QVERIFY(dialog.RecordsetName()->isVisible());
        dialog.FileName()->setText(m_dir.filePath(QStringLiteral("out.xml")));
        // The expected rule for names: empty, a leading digit, a space and '<' are each refused,
        // while letters, digits and an underscore are accepted.
        const struct { QString name; bool ok; } names[] = {
            {QString(), false}, {QStringLiteral("1rows"), false}, {QStringLiteral("my rows"), false},
            {QStringLiteral("a<b"), false}, {QStringLiteral("Rows_1"), true},
        };
        for (const auto& n : names) {
            dialog.RecordsetName()->setText(n.name);
            QVERIFY2(dialog.btnOk()->isEnabled() == n.ok, qPrintable(n.name));
        }
        // A bare name with no folder, a folder that does not exist and a path ending in '/' are
        // all refused. Only a full file path in an existing folder enables OK.
        const struct { QString file; bool ok; } files[] = {
            {QStringLiteral("out.xml"), false}, {m_dir.filePath(QStringLiteral("missing/out.xml")), false},
            {m_dir.path() + u'/', false}, {m_dir.filePath(QStringLiteral("out.xml")), true},
        };
        for (const auto& f : files) {
            dialog.FileName()->setText(f.file);
            QVERIFY2(dialog.btnOk()->isEnabled() == f.ok, qPrintable(f.file));
        }
        // Other shows the delimiter field and hides the recordset name. OK stays off until a
        // delimiter is typed.
        dialog.rbOther()->setChecked(true);
        QVERIFY(dialog.DelimChar()->isVisible() && !dialog.RecordsetName()->isVisible());
        QVERIFY(!dialog.btnOk()->isEnabled());
        dialog.DelimChar()->setText(QStringLiteral(";"));
        QVERIFY(dialog.btnOk()->isEnabled());

        dialog.rbXml()->setChecked(true);
        // Going back to the clipboard while XML is chosen falls back to Tab and disables the
        // file-only formats again.
        dialog.rbClipboard()->setChecked(true);
        QVERIFY(dialog.rbTab()->isChecked());
        QVERIFY(!dialog.rbXml()->isEnabled() && !dialog.rbHtml()->isEnabled());

        // no source: nothing to accept
        dialog.SetExportSource(static_cast<ado::Recordset*>(nullptr));
        QVERIFY(!dialog.btnOk()->isEnabled());
    }

    void cancellingALongExportShowsTheRecordsWrittenSoFar()
    {
        test_support::RecordingMessageBox boxes;
        ado::Recordset rs(*m_connection);
        rs.SQL = QStringLiteral("SELECT n, t FROM Big ORDER BY n");
        rs.Open();
        QCOMPARE(rs.RecordCount(), 10000);
        TfrmExportData dialog;
        dialog.SetExportSource(&rs);
        dialog.show();
        dialog.rbFile()->setChecked(true);
        dialog.rbHtml()->setChecked(true);
        const QString file = m_dir.filePath(QStringLiteral("big.html"));
        dialog.FileName()->setText(file);
        // Clicks Cancel when the 250th record is reported. The export is expected to stop at
        // exactly 250, close the dialog, report that count once, and still close the HTML page.
        connect(&dialog, &TfrmExportData::RecordExported, &dialog, [&dialog](int count) {
            if (count == 250)
                dialog.Progress()->CancelButton()->click();
        });
        QTest::mouseClick(dialog.btnOk(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("250 record(s) have been exported."));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().endsWith("</TABLE>\r\n</BODY>\r\n</HTML>\r\n"));
        QVERIFY(!dialog.RunningExporter());
        // By now no exporter is running, so this Cancel has nothing to act on.
        dialog.Progress()->CancelButton()->click(); // a Cancel after the run finds nothing to stop
    }

    void importingRowsTwoToFourShowsTheLastBatchMessage()
    {
        test_support::RecordingMessageBox boxes;
        // The previous hook is kept so it can be restored at the end, and every question meanwhile
        // gets Yes.
        const QuestionHook previous = SetQuestionHook([](const QString&, QMessageBox::StandardButtons) { return QMessageBox::Yes; });
        const QString file = m_dir.filePath(QStringLiteral("six.csv"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1,a\r\n2,b\r\n3,c\r\n4,d\r\n5,e\r\n6,f\r\n");
        f.close();
        TfrmImportData dialog;
        dialog.SetSession(m_session.get());
        dialog.SetTarget(server(), QStringLiteral("Shop"), QStringLiteral("Imported"));
        dialog.show();
        // OK stays disabled until a data file is named.
        QVERIFY(!dialog.btnOk()->isEnabled());
        // 0 as the last row is shown as "end", meaning the file is read to its end.
        dialog.LastRow()->setValue(0);
        QCOMPARE(dialog.LastRow()->text(), QStringLiteral("end"));
        dialog.DataFile()->setText(file);
        QVERIFY(dialog.btnOk()->isEnabled());
        // Rows 2 to 4 are 3 rows. At 2 rows per batch, batch 1 takes rows 2 and 3 and batch 2
        // takes row 4. So two progress signals are expected, the second carrying the running total
        // 3, and only the last batch's box.
        dialog.FirstRow()->setValue(2);
        dialog.LastRow()->setValue(4);
        dialog.RowsPerBatch()->setValue(2);
        QSignalSpy copied(&dialog, &TfrmImportData::RowsCopiedShown);
        QTest::mouseClick(dialog.btnOk(), Qt::LeftButton);
        QVERIFY(dialog.isVisible()); // the dialog stays open for the next file
        QCOMPARE(copied.size(), 2);
        QCOMPARE(copied.at(1).at(0).toInt(), 3);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("Batch 2 committed: 1 row(s); 3 row(s) imported in all."));
        QCOMPARE(dialog.BulkCopy().RowsImported, 3);
        SetQuestionHook(previous);
    }

private:
    // The same "sandbox:" path that Instance::shared was given, so the session and connection find
    // that instance.
    QString server() const { return QStringLiteral("sandbox:") + m_dir.path() + QStringLiteral("/instance"); }

    QTemporaryDir m_dir;
    const QString m_password = QStringLiteral("Export-dialogs-1");
    std::shared_ptr<sandbox::Instance> m_instance;
    std::unique_ptr<TSQLServer2000> m_session;
    std::unique_ptr<ado::Connection> m_connection;
};

QTEST_MAIN(ExportDialogsTest)
#include "export_dialogs_test.moc"
