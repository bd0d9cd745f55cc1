// Opens a script in the memo editor window of the main window, as a user would, for looking at it
// on a screen: prints when the first screen is painted, then after a few seconds jumps to the end
// and types a line there, printing how long each took to show.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QTimer>
#include <cstdio>

#include "query/memo_editor.h"
#include "query/object_editor.h"
#include "sandbox/demo/demo.h"
#include "shell/embedded_sandbox.h"
#include "shell/main_window.h"

namespace {

// Notes when the editor's text area has been painted.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void WaitForPaint(PaintWatch& watch)
{
    watch.painted = false;
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: editor_show FILE [seconds before the jump] | editor_show --sandbox\n");
        return 2;
    }
    if (QString::fromLocal8Bit(argv[1]) == QLatin1String("--sandbox")) {
        // The object editor on the embedded sandbox's demo database: a procedure's text, its
        // object names highlighted, and the completion list after "o." of an alias.
        QString error;
        if (!tessaly::shell::PrepareEmbeddedSandbox(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        tessaly::TfrmMain main;
        main.OpenConnectionsAtStart = false;
        main.resize(1500, 950);
        main.show();
        main.SetEditorWindowFactory([](tessaly::TfrmMain& frame, const tessaly::shell::RegisteredConnection& c)
                                        -> tessaly::TTabSheetMDIChild* { return new tessaly::TfrmEditor(&frame, c); });
        const QString demo = tessaly::sandbox::demoDatabaseName();
        if (!main.OpenObjectEditor(tessaly::shell::EmbeddedSandboxConnection(), demo, QStringLiteral("PlaceOrder"), 29)) {
            std::fprintf(stderr, "%s\n", qPrintable(main.Error().Message));
            return 1;
        }
        auto* editor = qobject_cast<tessaly::TfrmEditor*>(main.Children().value(0));
        editor->Memo()->moveCursor(QTextCursor::End);
        QTimer::singleShot(1500, [editor] {
            const QString typed = QStringLiteral("\nSELECT o. FROM Orders o");
            for (QChar c : typed) {
                const int key = c == u'\n' ? int(Qt::Key_Return) : c == u'.' ? int(Qt::Key_Period) : int(c.toUpper().unicode());
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, c == u'\n' ? QString() : QString(c));
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, c == u'\n' ? QString() : QString(c));
                QCoreApplication::sendEvent(editor->Memo(), &press);
                QCoreApplication::sendEvent(editor->Memo(), &release);
            }
            // Back to just after "o." and ask again, as typing the dot there would.
            QTextCursor cursor = editor->Memo()->textCursor();
            cursor.movePosition(QTextCursor::StartOfBlock);
            cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 9);
            editor->Memo()->setTextCursor(cursor);
            editor->RunAssistant();
        });
        return app.exec();
    }
    const int pause = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 4;
    QElapsedTimer clock;
    clock.start();
    tessaly::TfrmMain main;
    main.OpenConnectionsAtStart = false;
    main.resize(1500, 950);
    main.show();
    auto* window = new tessaly::TfrmMemoEditor(&main);
    window->SubWindow()->showMaximized();
    window->OptionsChanged();
    PaintWatch watch;
    window->Memo()->viewport()->installEventFilter(&watch);
    clock.restart();
    if (!window->LoadFromFile(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s\n", qPrintable(window->Error().Message));
        return 1;
    }
    WaitForPaint(watch);
    std::printf("first screen painted %lld ms after the load began\n", clock.elapsed());
    std::fflush(stdout);
    while (window->Memo()->IsLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("text read in completely after %lld ms (%d lines)\n", clock.elapsed(), window->Memo()->blockCount());
    std::fflush(stdout);

    QTimer::singleShot(pause * 1000, [&] {
        QElapsedTimer step;
        step.start();
        window->Memo()->moveCursor(QTextCursor::End);
        window->Memo()->ensureCursorVisible();
        WaitForPaint(watch);
        std::printf("jump to the end painted in %lld ms\n", step.elapsed());
        step.restart();
        const QString typed = QStringLiteral("\nSELECT COUNT(*) FROM [dbo].[Orders] -- typed at the end");
        for (QChar c : typed) {
            const int key = c == u'\n' ? int(Qt::Key_Return) : int(c.toUpper().unicode());
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, c == u'\n' ? QString() : QString(c));
            QCoreApplication::sendEvent(window->Memo(), &press);
            WaitForPaint(watch);
        }
        std::printf("typed %lld characters at the end, each painted, in %lld ms\n",
                    static_cast<long long>(typed.size()), step.elapsed());
        std::fflush(stdout);
    });
    return app.exec();
}
