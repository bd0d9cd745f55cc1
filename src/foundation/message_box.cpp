/*
 * Keeps one process-wide message-box hook behind a mutex. ShowMessageBox copies the hook under the
 * lock and calls the copy outside it, so a hook may install another hook without deadlocking.
 */
#include "foundation/message_box.h"

#include <cstdio>
#include <mutex>

namespace tessaly {

namespace {
std::mutex hookMutex;
MessageBoxHook& currentHook()
{
    // A function-local static is built on first use, whatever the order of static initialisation.
    static MessageBoxHook hook;
    return hook;
}
} // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard lock(hookMutex);
    MessageBoxHook previous = std::move(currentHook());
    currentHook() = std::move(hook);
    return previous;
}

void ShowMessageBox(MessageBoxKind kind, const QString& text)
{
    MessageBoxHook hook;
    {
        std::lock_guard lock(hookMutex);
        hook = currentHook();
    }
    // An empty std::function means that no hook is installed.
    if (hook) {
        hook(kind, text);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", kind == MessageBoxKind::Error ? "Error" : "Information",
                 text.toLocal8Bit().constData());
}

} // namespace tessaly
