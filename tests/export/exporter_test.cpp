// The exporters: the lines of each format, escaping, left-out fields, cancel, and their failures.
#include <functional>
#include <gtest/gtest.h>
#include <QUuid>

#include "export/dataset_exporter.h"
#include "export/export_text.h"
#include "export/string_grid_exporter.h"
#include "export_fixture.h"
#include "support/recording_message_box.h"

using namespace tessaly;
using namespace tessaly::export_test;

namespace {

// A string grid held in memory, cells[row][col]; a cell may throw to make a record fail.
class MemoryGrid : public TStringGridSource {
public:
    // Holds cells row by row. As the grid tests below show, row 0 is the title row and column 0
    // the row-number column, and neither is exported as data.
    QList<QStringList> cells;
    // -1 matches no row, so by default no cell throws.
    int throwAtRow = -1;
    int ColCount() const override { return cells.isEmpty() ? 0 : int(cells.first().size()); }
    int RowCount() const override { return int(cells.size()); }
    // Takes the column first. value() gives an empty string for a row or column out of range.
    QString Cell(int col, int row) const override
    {
        if (row == throwAtRow)
            throw std::runtime_error("the grid went away");
        return cells.value(row).value(col);
    }
};

// Runs onMessages each time the exporter pumps messages, which lets a test set Cancelled in the
// middle of an export.
class CallbackPump : public TMessagePump {
public:
    std::function<void()> onMessages;
    void ProcessMessages() override { onMessages(); }
};

// Keeps the lines in memory and notes that CopyAll was called, in place of a real clipboard.
class LinesClipboard : public TExportClipboard {
public:
    QStringList lines;
    bool copied = false;
    void Clear() override { lines.clear(); }
    void AppendLine(const QString& line) override { lines << line; }
    void CopyAll() override { copied = true; }
};

// Xml and Html get their own classes. Every other format, Delimited included, gets the plain
// delimited exporter.
std::unique_ptr<TObjectExporter> dataSetExporter(TExportFormat format)
{
    switch (format) {
    case TExportFormat::Xml: return std::make_unique<TXmlDataSet>();
    case TExportFormat::Html: return std::make_unique<THtmlDataSet>();
    default: return std::make_unique<TDataSetExporter>();
    }
}

std::unique_ptr<TObjectExporter> gridExporter(TExportFormat format)
{
    switch (format) {
    case TExportFormat::Xml: return std::make_unique<TXmlStringGrid>();
    case TExportFormat::Html: return std::make_unique<THtmlStringGrid>();
    default: return std::make_unique<TStringGridExporter>();
    }
}

class ExporterTest : public ExportFixture {
protected:
    // Exports to a file and returns its bytes; fails the test when the export fails.
    QByteArray exportDataSet(TObjectExporter& exporter, ado::Recordset& rs, const QString& file)
    {
        // The cast assumes a data-set exporter, which is all dataSetExporter and the tests pass
        // in. The recordset name is set for every format, though only XML is checked for it.
        static_cast<TDataSetExporter&>(exporter).SetSource(&rs);
        exporter.RecordsetName = QStringLiteral("rows");
        exporter.SetFileName(path(file));
        // EXPECT rather than ASSERT, so the bytes are still returned, or "<missing>" if no file
        // was written.
        EXPECT_TRUE(exporter.Export()) << exporter.ErrorMessage().toStdString();
        return bytesOf(path(file));
    }
};

TEST_P(ExporterTest, EveryFormatWritesTheExactLinesOfTwoRowsAndOfAnEmptySet)
{
    // Row 2 has NULL in name and code, so the test also covers how a missing value is written.
    run(QStringLiteral("CREATE TABLE T (id int, name nvarchar(10), price money, ok bit, at datetime, code char(4))\r\n"
                       "INSERT INTO T VALUES (1, N'Ada', 12.5, 1, '2024-02-29 13:05:09', 'ab')\r\n"
                       "INSERT INTO T VALUES (2, NULL, -0.25, 0, '2024-03-01 00:00:00.120', NULL)"),
        QStringLiteral("Shop"));
    auto rs = open(QStringLiteral("SELECT * FROM T ORDER BY id"));
    TDataSetExporter csv;
    // The header is the column names. Money keeps 4 decimals, bit is True or False, and char(4)
    // stays padded as "ab  ". NULL is empty, and milliseconds appear only when nonzero (.120).
    EXPECT_EQ(exportDataSet(csv, *rs, QStringLiteral("t.csv")),
              QByteArray("id,name,price,ok,at,code\r\n"
                         "1,Ada,12.5000,True,2024-02-29 13:05:09,ab  \r\n"
                         "2,,-0.2500,False,2024-03-01 00:00:00.120,\r\n"));
    EXPECT_EQ(csv.Count, 2);
    TXmlDataSet xml;
    // XML wraps each row in a record element, with one tab-indented element per column. A NULL
    // gives an empty element.
    EXPECT_EQ(exportDataSet(xml, *rs, QStringLiteral("t.xml")),
              QByteArray("<?xml version=\"1.0\"?>\r\n<rows>\r\n"
                         "<record>\r\n\t<id>1</id>\r\n\t<name>Ada</name>\r\n\t<price>12.5000</price>\r\n\t<ok>True</ok>\r\n"
                         "\t<at>2024-02-29 13:05:09</at>\r\n\t<code>ab  </code>\r\n</record>\r\n"
                         "<record>\r\n\t<id>2</id>\r\n\t<name></name>\r\n\t<price>-0.2500</price>\r\n\t<ok>False</ok>\r\n"
                         "\t<at>2024-03-01 00:00:00.120</at>\r\n\t<code></code>\r\n</record>\r\n</rows>\r\n"));
    // The HTML column titles form the first table row, inside the same page frame as the data
    // rows.
    const QByteArray frame = "<HTML>\r\n<HEAD>\r\n<META CHARSET=\"utf-8\">\r\n<TITLE>Tessaly Table</TITLE>\r\n</HEAD>\r\n"
                             "<BODY>\r\n<TABLE BORDER=1>\r\n<TR ALIGN=LEFT>\r\n";
    const QByteArray titles = "\t<TD>id</TD>\r\n\t<TD>name</TD>\r\n\t<TD>price</TD>\r\n\t<TD>ok</TD>\r\n\t<TD>at</TD>\r\n"
                              "\t<TD>code</TD>\r\n</TR>\r\n";
    const QByteArray end = "</TABLE>\r\n</BODY>\r\n</HTML>\r\n";
    THtmlDataSet html;
    const QByteArray page = exportDataSet(html, *rs, QStringLiteral("t.html"));
    EXPECT_TRUE(page.startsWith(frame + titles + "<TR ALIGN=LEFT>\r\n\t<TD>1</TD>\r\n\t<TD>Ada</TD>\r\n")) << page.toStdString();
    EXPECT_TRUE(page.endsWith("\t<TD></TD>\r\n</TR>\r\n" + end));

    // A set with no rows still writes its header: the names line, an empty root element, or a
    // titles row with no data, and Count stays 0.
    auto empty = open(QStringLiteral("SELECT id, name FROM T WHERE 1 = 0"));
    TDataSetExporter csv0;
    EXPECT_EQ(exportDataSet(csv0, *empty, QStringLiteral("e.csv")), QByteArray("id,name\r\n"));
    EXPECT_EQ(csv0.Count, 0);
    TXmlDataSet xml0;
    EXPECT_EQ(exportDataSet(xml0, *empty, QStringLiteral("e.xml")), QByteArray("<?xml version=\"1.0\"?>\r\n<rows>\r\n</rows>\r\n"));
    THtmlDataSet html0;
    EXPECT_EQ(exportDataSet(html0, *empty, QStringLiteral("e.html")),
              frame + "\t<TD>id</TD>\r\n\t<TD>name</TD>\r\n</TR>\r\n" + end);
}

TEST_P(ExporterTest, ValuesAreEscapedInEveryDataSetFormatAndLongOrBinaryFieldsArePlaceholdersOrLeftOut)
{
    run(QStringLiteral("CREATE TABLE T (bin varbinary(4), [a<b] varchar(20), notes text, pic image, fixed char(3))\r\n"
                       "INSERT INTO T VALUES (0x01, 'x<y & \"z\"''', 'long', 0x00, 'c')"),
        QStringLiteral("Shop"));
    auto rs = open(QStringLiteral("SELECT * FROM T"));
    struct Case {
        TExportFormat format;
        QByteArray expected;
    } cases[] = {
        {TExportFormat::Delimited, "a<b,notes,pic,fixed\r\nx&lt;y &amp; &quot;z&quot;&apos;,(MEMO),(BLOB),c  \r\n"},
        {TExportFormat::Xml, "<record>\r\n\t<a_b>x&lt;y &amp; &quot;z&quot;&apos;</a_b>\r\n\t<notes>(MEMO)</notes>\r\n"
                             "\t<pic>(BLOB)</pic>\r\n\t<fixed>c  </fixed>\r\n</record>\r\n"},
        {TExportFormat::Html, "\t<TD>a&lt;b</TD>\r\n\t<TD>notes</TD>\r\n\t<TD>pic</TD>\r\n\t<TD>fixed</TD>\r\n</TR>\r\n"
                              "<TR ALIGN=LEFT>\r\n\t<TD>x&lt;y &amp; &quot;z&quot;&apos;</TD>\r\n\t<TD>(MEMO)</TD>\r\n"},
    };
    for (const Case& c : cases) {
        auto exporter = dataSetExporter(c.format);
        const QByteArray bytes = exportDataSet(*exporter, *rs, QStringLiteral("escaped.out"));
        EXPECT_TRUE(bytes.contains(c.expected)) << bytes.toStdString();
        EXPECT_FALSE(bytes.contains("0x01")) << "the varbinary column is left out";
    }

    // a grid's cells: unchanged in delimited text, escaped in XML and HTML, titles included
    MemoryGrid grid;
    // Row 0 is the title row, and column 0 of each row is skipped, so "a<b" and the second cell
    // carry the content.
    grid.cells = {{QString(), QStringLiteral("a<b")}, {QStringLiteral("1"), QStringLiteral("x<y & \"z\"'")}};
    // Unlike the data-set delimited form, grid cells in delimited text are written unescaped. The
    // i-th entry matches the i-th format of the loop below.
    const QByteArray gridCases[] = {"a<b\r\nx<y & \"z\"'\r\n", "\t<a_b>x&lt;y &amp; &quot;z&quot;&apos;</a_b>\r\n",
                                    "\t<TD>a&lt;b</TD>\r\n</TR>\r\n<TR ALIGN=LEFT>\r\n\t<TD>x&lt;y &amp; &quot;z&quot;&apos;</TD>"};
    int i = 0;
    for (TExportFormat format : {TExportFormat::Delimited, TExportFormat::Xml, TExportFormat::Html}) {
        auto exporter = gridExporter(format);
        static_cast<TStringGridExporter&>(*exporter).SetSource(&grid);
        exporter->RecordsetName = QStringLiteral("grid");
        exporter->SetFileName(path(QStringLiteral("grid.out")));
        ASSERT_TRUE(exporter->Export()) << exporter->ErrorMessage().toStdString();
        EXPECT_TRUE(bytesOf(path(QStringLiteral("grid.out"))).contains(gridCases[i++])) << bytesOf(path(QStringLiteral("grid.out"))).toStdString();
    }
}

TEST_P(ExporterTest, CancellingAfterTheFirstOfAThousandRecordsLeavesAWholeFileWithOneRecord)
{
    // Three copies of D give 10^3 = 1000 rows, n from 0 to 999.
    run(QStringLiteral("CREATE TABLE D (d int)\r\nDECLARE @i int SET @i = 0\r\n"
                       "WHILE @i < 10 BEGIN INSERT INTO D VALUES (@i) SET @i = @i + 1 END\r\n"
                       "SELECT a.d * 100 + b.d * 10 + c.d AS n INTO N FROM D a, D b, D c"),
        QStringLiteral("Shop"));
    auto rs = open(QStringLiteral("SELECT n FROM N ORDER BY n"));
    ASSERT_EQ(rs->RecordCount(), 1000);
    TXmlDataSet exporter;
    CallbackPump pump;
    // Cancels on the first pump call. Only record 0 is expected to be written, so the pump runs
    // after each record and the cancel is seen before the second. The file still closes with
    // </rows>.
    pump.onMessages = [&] { exporter.Cancelled = true; };
    exporter.Pump = &pump;
    const QByteArray bytes = exportDataSet(exporter, *rs, QStringLiteral("n.xml"));
    EXPECT_EQ(exporter.Count, 1);
    EXPECT_EQ(bytes, QByteArray("<?xml version=\"1.0\"?>\r\n<rows>\r\n<record>\r\n\t<n>0</n>\r\n</record>\r\n</rows>\r\n"));
    EXPECT_EQ(rs->RecNo(), 1) << "the data set is back on its first record";
}

TEST_P(ExporterTest, InvalidInputsAreRefusedWithTheirReasons)
{
    test_support::RecordingMessageBox boxes;
    auto rs = open(QStringLiteral("SELECT 1 AS one"));
    ado::Recordset closed(*connection);
    LinesClipboard clipboard;
    struct Case {
        std::function<std::unique_ptr<TObjectExporter>()> make;
        QString expected;
    } cases[] = {
        {[] { return std::make_unique<TDataSetExporter>(); }, QStringLiteral("Cannot export source object. Cannot export dataset: dataset = nil.")},
        {[&] { auto e = std::make_unique<TDataSetExporter>(); e->SetSource(&closed); e->SetFileName(path("x.csv")); return e; },
         QStringLiteral("Cannot export source object. Cannot export dataset: dataset is closed.")},
        {[&] { auto e = std::make_unique<TDataSetExporter>(); e->SetSource(rs.get()); return e; },
         QStringLiteral("Cannot export source object. Cannot export dataset: output file name is blank.")},
        {[&] { auto e = std::make_unique<TDataSetExporter>(); e->SetSource(rs.get()); e->ToClipboard = true; return e; },
         QStringLiteral("Cannot export source object. Cannot export dataset: unassigned RichEdit.")},
        {[&] { auto e = std::make_unique<TXmlDataSet>(); e->SetSource(rs.get()); e->SetFileName(path("x.xml")); return e; },
         QStringLiteral("Cannot export source object. Cannot export dataset. XML recordset name is blank.")},
        {[&] { auto e = std::make_unique<TXmlDataSet>(); e->SetSource(rs.get()); e->SetFileName(path("x.xml"));
               e->RecordsetName = QStringLiteral("1 rows"); return e; },
         QStringLiteral("Cannot export source object. Cannot export dataset. XML recordset name is not a valid element name.")},
    };
    for (const Case& c : cases) {
        auto exporter = c.make();
        EXPECT_FALSE(exporter->Export());
        EXPECT_EQ(exporter->ErrorMessage(), c.expected);
    }
    EXPECT_FALSE(QFile::exists(path("x.csv")));
    EXPECT_TRUE(boxes.boxes.isEmpty());

    // clipboard mode: tab-delimited lines collected and copied once
    TDataSetExporter toClipboard;
    toClipboard.SetSource(rs.get());
    toClipboard.ToClipboard = true;
    toClipboard.Delimiter = QStringLiteral("\t");
    toClipboard.RichEdit = &clipboard;
    ASSERT_TRUE(toClipboard.Export());
    EXPECT_EQ(clipboard.lines, (QStringList{QStringLiteral("one"), QStringLiteral("1")}));
    EXPECT_TRUE(clipboard.copied);
}

// Runs every ExporterTest case once for each sandbox transport, with names taken from
// TransportNamer.
INSTANTIATE_TEST_SUITE_P(Transports, ExporterTest, ::testing::ValuesIn(sandbox::test::transportValues()),
                         sandbox::test::TransportNamer());

// Grids need no server.
TEST(GridExporterTest, TheRowNumberColumnAndTheTitleRowAreNeverData)
{
    QTemporaryDir dir;
    MemoryGrid grid;
    // The "#", "1" and "2" cells form the row-number column and are dropped. The titles a;b are
    // written as the header, and Count is 2, one per data row. An empty cell still gets its
    // delimiter ("z;").
    grid.cells = {{QStringLiteral("#"), QStringLiteral("a"), QStringLiteral("b")},
                  {QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("y")},
                  {QStringLiteral("2"), QStringLiteral("z"), QString()}};
    TStringGridExporter exporter;
    exporter.Delimiter = QStringLiteral(";");
    exporter.SetSource(&grid);
    exporter.SetFileName(dir.filePath(QStringLiteral("g.txt")));
    ASSERT_TRUE(exporter.Export());
    EXPECT_EQ(exporter.Count, 2);
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("g.txt"))), QByteArray("a;b\r\nx;y\r\nz;\r\n"));

    // only the fixed column: an empty header line and one empty line per row
    MemoryGrid numbersOnly;
    // With only the fixed column there is nothing to write, so the file holds the empty header
    // line and one empty line for each of the 2 rows.
    numbersOnly.cells = {{QStringLiteral("#")}, {QStringLiteral("1")}, {QStringLiteral("2")}};
    exporter.SetSource(&numbersOnly);
    ASSERT_TRUE(exporter.Export());
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("g.txt"))), QByteArray("\r\n\r\n\r\n"));
}

TEST(GridExporterTest, AFailedRecordEndsTheExportWithoutAFooter)
{
    QTemporaryDir dir;
    MemoryGrid grid;
    grid.cells = {{QString(), QStringLiteral("a")}, {QStringLiteral("1"), QStringLiteral("x")}, {QStringLiteral("2"), QStringLiteral("y")}};
    // Row 2 throws when it is read. Row 1 is written, Count stays 1, and the exception text
    // follows the file name in the error. The file keeps what was written and never gets its
    // closing </grid>.
    grid.throwAtRow = 2;
    TXmlStringGrid exporter;
    exporter.RecordsetName = QStringLiteral("grid");
    exporter.SetSource(&grid);
    exporter.SetFileName(dir.filePath(QStringLiteral("g.xml")));
    EXPECT_FALSE(exporter.Export());
    EXPECT_EQ(exporter.Count, 1);
    EXPECT_EQ(exporter.ErrorMessage(), QStringLiteral("Cannot save file: %1\r\nthe grid went away").arg(dir.filePath(QStringLiteral("g.xml"))));
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("g.xml"))),
              QByteArray("<?xml version=\"1.0\"?>\r\n<grid>\r\n<record>\r\n\t<a>x</a>\r\n</record>\r\n"));
}

TEST(ExportTextTest, ValuesAndNamesAreWrittenTheSameWhateverTheLocale)
{
    // The German locale uses a decimal comma. The values below must still come out with a point
    // and no grouping.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ExportValueText(QVariant(1234567.25)), QStringLiteral("1234567.25"));
    EXPECT_EQ(ExportValueText(QVariant(0.1f)), QStringLiteral("0.1"));
    // An unscaled value of -123456789 at scale 4 is written as -12345.6789.
    EXPECT_EQ(ExportValueText(QVariant::fromValue(sql::Decimal(-123456789, 4))), QStringLiteral("-12345.6789"));
    EXPECT_EQ(ExportValueText(QVariant(QUuid(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}")))),
              QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    QLocale::setDefault(QLocale::c());

    // XmlElementName(label, 3): an empty label becomes column3. A leading digit or '-' gets a '_'
    // in front, each space, colon, '<', '&' or '>' becomes '_', and non-ASCII letters are kept.
    const struct { QString label; QString name; } names[] = {
        {QString(), QStringLiteral("column3")}, {QStringLiteral("1st"), QStringLiteral("_1st")},
        {QStringLiteral("a b:c"), QStringLiteral("a_b_c")}, {QStringLiteral("-x"), QStringLiteral("_-x")},
        {QStringLiteral("größe"), QStringLiteral("größe")}, {QStringLiteral("<&>"), QStringLiteral("____")},
    };
    for (const auto& n : names)
        EXPECT_EQ(XmlElementName(n.label, 3), n.name) << n.label.toStdString();
    // XML writes CR as &#13;, replaces 0x01 with U+FFFD and keeps the tab. HTML writes 0x01 as
    // &#1; instead.
    EXPECT_EQ(EscapeXml(QStringLiteral("a\rb\x01\tc")), QStringLiteral("a&#13;b\uFFFD\tc"));
    EXPECT_EQ(EscapeHtml(QStringLiteral("a\rb\x01")), QStringLiteral("a&#13;b&#1;"));
}

} // namespace
