#pragma once

#include <functional>
#include <QMessageBox>

#include "foundation/message_box.h"
#include <QString>

class QAction;
class QSettings;

namespace tessaly {

// Confirmation questions (Yes/No, Yes/No/Cancel) go through one hook, as error boxes do, so that
// windows can be driven headless in tests. Without a hook a Qt message box asks.
using QuestionHook =
    std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::StandardButtons buttons)>;
QuestionHook SetQuestionHook(QuestionHook hook);
QMessageBox::StandardButton AskQuestion(const QString& text, QMessageBox::StandardButtons buttons);

// A hint written "short|long": the short part becomes the tool tip, the long part the status tip.
// A hint without "|" serves as both.
void SetHint(QAction* action, const QString& hint);

// "3.4": the version part of the settings keys.
QString RegistryVersion();

} // namespace tessaly
