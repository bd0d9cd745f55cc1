/*
 * Checks the help guide in two copies, the one built into the program's resources and the one
 * under docs/guide in the source tree, each read through HelpGuide. Every page must be in the
 * contents, every local link and picture must resolve, and every window class found by scanning
 * the headers under src/ must map to a topic whose page exists. The remaining tests open TfrmHelp
 * on given topics and pages, check pictures and search, and press F1 in a running main window,
 * which reaches the shared TfrmHelp::Instance().
 */
#include <QDirIterator>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

#include "data/data_window.h"
#include "designers/table_designer.h"
#include "help/help_guide.h"
#include "help/help_topics.h"
#include "help/help_window.h"
#include "query/query_window.h"
#include "shell/connections_window.h"
#include "shell/main_window.h"
#include "shell/shell_test_support.h"

using namespace tessaly;
using namespace tessaly::help;

// The guide as built into the program and as kept in the repository: every page reachable, every link
// and picture resolving, every window naming a topic that has a page; and F1 opening the right page.
class HelpGuideTest : public QObject {
    Q_OBJECT

    static QString SourceFolder() { return QStringLiteral(TESSALY_SOURCE_ROOT); }

    // Windows of src/: classes deriving, directly or through one another, from a Qt window or dialog.
    static QStringList WindowClasses()
    {
        // Matches a line beginning "class Name [final] : public [ns::]Base" and captures the class
        // and the last part of its first base name; a declaration whose base is not public, or
        // that does not start the line, is not matched.
        static const QRegularExpression declaration(
            QStringLiteral(R"(^class\s+(\w+)(?:\s+final)?\s*:\s*public\s+(?:\w+::)*(\w+))"), QRegularExpression::MultilineOption);
        // Maps each class to its first public base; a name declared in several headers keeps the
        // base of the last match, since insert replaces the value.
        QHash<QString, QString> baseOf;
        QDirIterator files(SourceFolder() + QStringLiteral("/src"), {QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            auto matches = declaration.globalMatch(QString::fromUtf8(file.readAll()));
            while (matches.hasNext()) {
                const auto match = matches.next();
                baseOf.insert(match.captured(1), match.captured(2));
            }
        }
        const QStringList roots{QStringLiteral("QDialog"), QStringLiteral("QMainWindow")};
        QStringList windows;
        for (auto it = baseOf.cbegin(); it != baseOf.cend(); ++it) {
            QString base = it.value();
            // Climbs the chain of bases until it reaches QDialog or QMainWindow or leaves the
            // scanned classes; the limit of 10 steps stops a cycle in the map from looping
            // forever.
            for (int depth = 0; depth < 10 && !roots.contains(base) && baseOf.contains(base); ++depth)
                base = baseOf.value(base);
            // Only names beginning with Tfrm or ending with Dialog count, and a chain that ends at
            // QWidget is accepted as well as one that ends at a root.
            const bool named = it.key().startsWith(QLatin1String("Tfrm")) || it.key().endsWith(QLatin1String("Dialog"));
            if (named && (roots.contains(base) || base == QLatin1String("QWidget")))
                windows << it.key();
        }
        windows.sort();
        return windows;
    }

private slots:
    void everyPageIsInTheContentsAndEveryEntryExists()
    {
        // Both copies go through the same checks, so the built-in resources cannot drift from the
        // repository.
        for (const QString& root : {HelpGuide::ResourceRoot(), SourceFolder() + QStringLiteral("/docs/guide")}) {
            const HelpGuide guide(root);
            // The start page counts as listed even though it is not a contents entry.
            QStringList listed{HelpGuide::StartPage()};
            for (const ContentsEntry& entry : guide.Contents()) {
                QVERIFY2(guide.HasFile(entry.page), qPrintable(root + QLatin1Char(' ') + entry.page));
                listed << entry.page;
            }
            for (const QString& page : guide.Pages())
                QVERIFY2(listed.contains(page), qPrintable(page + QStringLiteral(" is missing from the contents")));
            // A floor of ten pages catches a guide that loaded nearly empty, where the checks
            // above would pass with nothing to check.
            QVERIFY(guide.Pages().size() >= 10);
        }
    }

    void everyLinkAndPictureResolves()
    {
        for (const QString& root : {HelpGuide::ResourceRoot(), SourceFolder() + QStringLiteral("/docs/guide")}) {
            const HelpGuide guide(root);
            for (const QString& page : guide.Pages())
                for (const PageLink& link : guide.Links(page)) {
                    // Links with a scheme or a mailto: target point outside the guide and are not
                    // checked.
                    if (link.target.contains(QLatin1String("://")) || link.target.startsWith(QLatin1String("mailto:")))
                        continue;
                    if (link.target.isEmpty())
                        continue; // an anchor on the same page
                    // The failure message names root/page:line and the target that did not
                    // resolve.
                    QVERIFY2(guide.HasFile(link.target),
                             qPrintable(QStringLiteral("%1/%2:%3: %4").arg(root, page).arg(link.line).arg(link.target)));
                }
        }
    }

    void everyWindowNamesATopicWithAPage()
    {
        // window bases that are never shown on their own
        const QStringList bases{QStringLiteral("TfrmZanDialog"), QStringLiteral("TfrmSQLServerDialog"),
                                QStringLiteral("TfrmSQLServerChild"), QStringLiteral("TfrmADOChild"),
                                QStringLiteral("TfrmDbSessionDialog"), QStringLiteral("TfrmSQLServerEventsDialog")};
        const QStringList windows = WindowClasses();
        QVERIFY(windows.contains(QStringLiteral("TfrmQuery")));
        const HelpGuide guide;
        for (const QString& window : windows) {
            if (bases.contains(window))
                continue;
            // An empty topic means TopicOfClass has no entry for this class.
            const QString topic = TopicOfClass(window);
            QVERIFY2(!topic.isEmpty(), qPrintable(window + QStringLiteral(" names no help topic")));
        }
        // Each mapping in WindowTopics must name a topic listed in TopicPages, and each page in
        // TopicPages must exist in the guide built with no root given.
        for (const WindowTopic& entry : WindowTopics()) {
            const QString topic = QString::fromLatin1(entry.topic);
            const bool known = std::any_of(TopicPages().cbegin(), TopicPages().cend(),
                                           [&](const TopicPage& p) { return topic == QLatin1String(p.topic); });
            QVERIFY2(known, qPrintable(topic));
        }
        for (const TopicPage& entry : TopicPages())
            QVERIFY2(guide.HasFile(QString::fromLatin1(entry.page)), entry.page);
    }

    void windowsOpenTheirOwnPage_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("page");
        // Topics come from the classes' meta-object names, so renaming a window class keeps these
        // rows in step with TopicOfClass.
        QTest::newRow("console") << TopicOfClass(QString::fromLatin1(TfrmQuery::staticMetaObject.className())) << "console.md";
        QTest::newRow("data") << TopicOfClass(QString::fromLatin1(TfrmData::staticMetaObject.className())) << "table-data.md";
        QTest::newRow("designer") << TopicOfClass(QString::fromLatin1(TfrmTable::staticMetaObject.className())) << "table-designer.md";
        QTest::newRow("connections") << TopicOfClass(QString::fromLatin1(TfrmConnections::staticMetaObject.className())) << "connections.md";
        // A topic that maps to no page falls back to index.md.
        QTest::newRow("unknown") << QStringLiteral("No_Such_Topic") << "index.md";
    }

    void windowsOpenTheirOwnPage()
    {
        QFETCH(QString, topic);
        QFETCH(QString, page);
        TfrmHelp window;
        window.ShowTopic(topic);
        QCOMPARE(window.CurrentPage(), page);
        // The page must also render text, not only be selected as current.
        QVERIFY(!window.Browser()->toPlainText().trimmed().isEmpty());
    }

    void picturesLoadAndSearchFindsPages()
    {
        TfrmHelp window;
        window.ShowPage(QStringLiteral("getting-started.md"));
        // The HTML must refer to the picture and the document must hold it as a loaded image
        // resource.
        QVERIFY(window.Browser()->toHtml().contains(QLatin1String("images/console.png")));
        const QVariant picture = window.Browser()->document()->resource(
            QTextDocument::ImageResource, QUrl(QStringLiteral("images/console.png")));
        QVERIFY(picture.isValid() && !picture.isNull());
        // More than five top-level entries shows the contents tree was filled.
        QVERIFY(window.ContentsTree()->topLevelItemCount() > 5);

        // A mixed-case two-word query ranks console.md first; a blank query and a word found
        // nowhere give no hits.
        const QList<SearchHit> hits = HelpGuide().Search(QStringLiteral("transaction ROLL"));
        QVERIFY(!hits.isEmpty());
        QCOMPARE(hits.first().page, QStringLiteral("console.md"));
        QVERIFY(HelpGuide().Search(QStringLiteral("   ")).isEmpty());
        QVERIFY(HelpGuide().Search(QStringLiteral("zzqx-not-a-word")).isEmpty());
    }

    void f1InADialogAndInTheMainWindow()
    {
        TfrmMain main;
        // The connections window is not opened at start and no password store is used, so the test
        // decides when the connections window appears.
        main.OpenConnectionsAtStart = false;
        main.SetPasswordStore(nullptr);
        main.show();
        main.ShowConnections(false);
        TfrmConnections* connections = main.ConnectionsWindow();
        QVERIFY(connections);
        connections->activateWindow();
        // F1 goes to the focused widget if there is one, otherwise to the window, as a user's key
        // press would.
        QWidget* target = connections->focusWidget() ? connections->focusWidget() : connections;
        QTest::keyClick(target, Qt::Key_F1);
        QCOMPARE(TfrmHelp::Instance()->CurrentPage(), QStringLiteral("connections.md"));
        connections->close();

        main.actHelpContents()->trigger(); // no child open: the start page
        QCOMPARE(TfrmHelp::Instance()->CurrentPage(), QStringLiteral("index.md"));
        // Closing the shared help window leaves it shut for anything that runs afterwards.
        TfrmHelp::Instance()->close();
    }
};

TESSALY_SHELL_TEST_MAIN(HelpGuideTest)

#include "help_guide_test.moc"
