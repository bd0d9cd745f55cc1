#pragma once

#include <functional>
#include <QString>

namespace tessaly {

enum class MessageBoxKind { Error, Information };

// Every error and information box of the program goes through this one hook, so that models can
// run headless: the GUI installs a Qt message box, tests install a recorder. Without a hook the
// text goes to standard error.
using MessageBoxHook = std::function<void(MessageBoxKind kind, const QString& text)>;

// Installs a hook and returns the one it replaces.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
void ShowMessageBox(MessageBoxKind kind, const QString& text);

} // namespace tessaly
