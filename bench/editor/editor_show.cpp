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
        std::fprintf(stderr, "usage: editor_show FILE [seconds before the jump]\n");
        return 2;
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
