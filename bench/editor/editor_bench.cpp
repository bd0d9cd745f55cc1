// Opens a generated 20 MB INSERT script in Tessaly's SQL editor and in QScintilla with its SQL
// lexer, each in a process of its own: open and first paint, the visible screen after a jump to the
// end, a keystroke at the end, and the peak memory of the process.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>
#include <cstdio>

#include "keywords/default_keywords.h"
#include "keywords/keyword_highlighting.h"
#include "keywords/pm_keywords.h"
#include "keywords/sql_editor_keywords.h"
#include "platform/editor/lazy_highlighter.h"
#include "platform/editor/sql_editor.h"
#include "platform/editor/text_file.h"
#include "script_generator.h"

namespace {

// 20 × 1024 × 1024 = 20,971,520 bytes. The generator stops on the first row that reaches this
// size.
constexpr qsizetype kScriptBytes = 20 * 1024 * 1024;

// Reads the VmHWM line of /proc/self/status, such as "VmHWM:   123456 kB". mid(6) skips the label
// and the first token is the peak in kB. Returns -1 if the file cannot be read or has no such
// line.
long PeakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void Report(const char* key, double value)
{
    // RunSide parses exactly this three-token form. A key or value with a space in it would be
    // dropped.
    std::printf("RESULT %s %.3f\n", key, value);
    // Flushed at once so each figure is in the pipe even if a later step fails.
    std::fflush(stdout);
}

// The clock starts before the keyword setup and editor construction, so open-first-paint includes
// them.
int RunOurs(const QString& file)
{
    QElapsedTimer clock;
    clock.start();
    tessaly::TPMKeywords keywords;
    tessaly::BuildDefaultKeywords(keywords);
    tessaly::editor::SqlEditor editor;
    editor.resize(1200, 800);
    tessaly::SqlEditorKeywords target(editor);
    tessaly::TZanError error;
    tessaly::KeywordHighlighting::Apply(keywords, target, nullptr, true, error);
    QString text;
    tessaly::editor::TextFileFormat format;
    tessaly::editor::TextFile::Read(file, &text, &format, nullptr);
    editor.LoadText(text);
    text.clear();
    editor.show();
    editor.viewport()->repaint();
    Report("open-first-paint-ms", clock.nsecsElapsed() / 1e6);
    // The rest of the text comes in idle slices while the window stays responsive.
    while (editor.IsLoading())
        QCoreApplication::processEvents();
    // For ours, loaded-ms is reached only after IsLoading turns false, once the idle slices have
    // read in the whole text.
    Report("loaded-ms", clock.nsecsElapsed() / 1e6);

    // Each later measure is timed on its own from a restart.
    clock.restart();
    editor.moveCursor(QTextCursor::End);
    editor.ensureCursorVisible();
    QCoreApplication::processEvents();
    editor.viewport()->repaint();
    Report("end-paint-ms", clock.nsecsElapsed() / 1e6);

    clock.restart();
    editor.insertPlainText(QStringLiteral("x"));
    QCoreApplication::processEvents();
    editor.viewport()->repaint();
    Report("keystroke-ms", clock.nsecsElapsed() / 1e6);

    // The idle pass that brings every line's state up to date, run to its end.
    clock.restart();
    // Only ours reports full-pass-ms; main compares only the keys both sides print.
    editor.Highlighter().FinishPass();
    Report("full-pass-ms", clock.nsecsElapsed() / 1e6);
    // Taken last, so the peak covers every step above.
    Report("peak-mb", PeakKilobytes() / 1024.0);
    return 0;
}

// Does the same steps with QScintilla. setText loads everything at once, so loaded-ms comes after
// a single event pass.
int RunPeer(const QString& file)
{
    QElapsedTimer clock;
    clock.start();
    QsciScintilla editor;
    editor.resize(1200, 800);
    auto* lexer = new QsciLexerSQL(&editor);
    editor.setLexer(lexer);
    editor.setMarginLineNumbers(0, true);
    editor.setMarginWidth(0, QStringLiteral("0000000"));
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    QString text = QString::fromUtf8(in.readAll());
    editor.setText(text);
    text.clear();
    editor.show();
    editor.viewport()->repaint();
    Report("open-first-paint-ms", clock.nsecsElapsed() / 1e6);
    QCoreApplication::processEvents();
    Report("loaded-ms", clock.nsecsElapsed() / 1e6);

    clock.restart();
    // lines() counts from 1, so the last line's index is lines() - 1.
    const int last = editor.lines() - 1;
    editor.setCursorPosition(last, 0);
    editor.ensureLineVisible(last);
    QCoreApplication::processEvents();
    editor.viewport()->repaint();
    Report("end-paint-ms", clock.nsecsElapsed() / 1e6);

    clock.restart();
    editor.insert(QStringLiteral("x"));
    QCoreApplication::processEvents();
    editor.viewport()->repaint();
    Report("keystroke-ms", clock.nsecsElapsed() / 1e6);
    Report("peak-mb", PeakKilobytes() / 1024.0);
    return 0;
}

// Reruns this program in --side mode so each editor's peak memory is its own process's. Only lines
// of exactly three space-separated tokens that start with RESULT are kept.
QMap<QString, double> RunSide(const QString& side, const QString& file)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--side"), side, file});
    process.waitForFinished(-1);
    QMap<QString, double> results;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "RESULT")
            results.insert(QString::fromUtf8(parts[1]), parts[2].toDouble());
    }
    return results;
}

void Compare(const char* measure, const QMap<QString, double>& ours, const QMap<QString, double>& peer,
             const QString& key, const char* unit)
{
    // A key that a side never reported reads as -1. The ratio is 0 whenever ours is not positive.
    const double a = ours.value(key, -1);
    const double b = peer.value(key, -1);
    std::printf("BENCH editor-%s: ours %.1f %s, peer %.1f %s, ratio %.2f\n", measure, a, unit, b, unit,
                a > 0 ? b / a : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Child mode: any side name other than "ours" runs the QScintilla peer.
    if (args.size() == 4 && args[1] == QLatin1String("--side"))
        return args[2] == QLatin1String("ours") ? RunOurs(args[3]) : RunPeer(args[3]);
    // --write FILE: only the script, for opening it elsewhere.
    if (args.size() == 3 && args[1] == QLatin1String("--write")) {
        QFile out(args[2]);
        // Returns 0 only if the file opened and some bytes were written.
        return out.open(QIODevice::WriteOnly) && out.write(tessaly::bench::GenerateInsertScript(kScriptBytes)) > 0 ? 0 : 1;
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("orders.sql"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        out.write(tessaly::bench::GenerateInsertScript(kScriptBytes));
    }
    // The sides run one after the other, so they do not compete for the machine.
    const QMap<QString, double> ours = RunSide(QStringLiteral("ours"), file);
    const QMap<QString, double> peer = RunSide(QStringLiteral("peer"), file);
    std::printf("editor bench: a %lld-byte INSERT script (times are wall-clock on a shared machine)\n",
                static_cast<long long>(QFile(file).size()));
    Compare("open-first-paint", ours, peer, QStringLiteral("open-first-paint-ms"), "ms");
    Compare("open-fully-loaded", ours, peer, QStringLiteral("loaded-ms"), "ms");
    Compare("end-visible-paint", ours, peer, QStringLiteral("end-paint-ms"), "ms");
    Compare("keystroke-at-end", ours, peer, QStringLiteral("keystroke-ms"), "ms");
    Compare("peak-memory", ours, peer, QStringLiteral("peak-mb"), "MB");
    return 0;
}
