/*
 * Routes confirmation questions through a replaceable hook, and holds small helpers for action
 * hints and the settings version.
 */
#include "shell/shell_support.h"

#include <QAction>
#include <QApplication>

namespace tessaly {

namespace {
QuestionHook& CurrentQuestionHook()
{
    static QuestionHook hook;
    return hook;
}
} // namespace

// Returns the hook it replaces, so a caller can put it back afterwards.
QuestionHook SetQuestionHook(QuestionHook hook)
{
    QuestionHook previous = std::move(CurrentQuestionHook());
    CurrentQuestionHook() = std::move(hook);
    return previous;
}

QMessageBox::StandardButton AskQuestion(const QString& text, QMessageBox::StandardButtons buttons)
{
    // An empty function means no hook is set; the Qt box then opens over the active window, titled
    // with the application name.
    if (CurrentQuestionHook())
        return CurrentQuestionHook()(text, buttons);
    return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationName(), text,
                                 buttons);
}

void SetHint(QAction* action, const QString& hint)
{
    // Splits at the first '|': "Open|Open a file" gives the tool tip "Open" and the status tip
    // "Open a file".
    const int bar = hint.indexOf(QLatin1Char('|'));
    const QString shortHint = bar < 0 ? hint : hint.left(bar);
    const QString longHint = bar < 0 ? hint : hint.mid(bar + 1);
    action->setToolTip(shortHint);
    action->setStatusTip(longHint);
}

QString RegistryVersion()
{
    return QStringLiteral("3.4");
}

} // namespace tessaly
