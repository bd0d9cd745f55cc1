#include "shell/kind_icons.h"

#include <QHash>

// Resources of a static library are registered by hand.
static void InitShellResources()
{
    // The static initializer runs once, so the resource is registered a single time.
    // Q_INIT_RESOURCE must be called outside any namespace, which is why this function sits before
    // tessaly.
    static const bool done = [] {
        Q_INIT_RESOURCE(shell_icons);
        return true;
    }();
    (void)done;
}

namespace tessaly {

bool IsDatabaseLevelKind(int kind)
{
    // Any kind lacking the ServerLevel flag counts, including one with no flags at all.
    return !HasKindFlag(kind, KindFlag::ServerLevel);
}

bool IsObjectFolderKind(int kind)
{
    return HasKindFlag(kind, KindFlag::ObjectFolder);
}

namespace {

struct IconName {
    const char* theme; // freedesktop icon name
    const char* ours;  // our own drawing in the shell's resource
};

IconName ImageIconName(int index)
{
    // Indexes with no case, such as 1 or 12, get the closed folder. Several indexes share a pair;
    // for example, 3 and 4 both get the table icons.
    switch (index) {
    case 0: return {"network-server", "server"};
    case 2: return {"drive-harddisk", "database"};
    case 3: case 4: return {"x-office-spreadsheet", "table"};
    case 5: return {"view-list-details", "view"};
    case 6: return {"text-x-script", "procedure"};
    case 7: case 30: return {"system-users", "user"};
    case 8: case 31: return {"user-group-properties", "role"};
    case 9: return {"format-justify-fill", "rule"};
    case 10: return {"document-properties", "default"};
    case 11: return {"preferences-other", "datatype"};
    case 16: return {"system-run", "agent"};
    case 19: return {"appointment-new", "jobs"};
    case 22: return {"utilities-system-monitor", "processes"};
    case 24: return {"system-lock-screen", "locks"};
    case 27: return {"text-x-generic", "log"};
    case 37: return {"accessories-calculator", "function"};
    case 43: return {"utilities-terminal", "console"};
    case 46: return {"media-playback-start", "agent-running"};
    case 48: return {"dialog-warning", "trigger"};
    case 50: return {"folder-open", "folder-open"};
    default: return {"folder", "folder"};
    }
}

QIcon ThemedIcon(const char* theme, const char* ours)
{
    InitShellResources();
    // For example, "table" becomes ":/shell/icons/table.svg". QIcon::fromTheme falls back to this
    // icon when the theme has no icon of that name.
    const QIcon fallback(QStringLiteral(":/shell/icons/%1.svg").arg(QLatin1String(ours)));
    return QIcon::fromTheme(QLatin1String(theme), fallback);
}

} // namespace

QIcon ImageListIcon(int index)
{
    static QHash<int, QIcon> cache;
    auto it = cache.find(index);
    if (it == cache.end()) {
        const IconName name = ImageIconName(index);
        it = cache.insert(index, ThemedIcon(name.theme, name.ours));
    }
    return *it;
}

QIcon CommandIcon(const QString& name)
{
    // A name missing from this table asks the theme for image-missing, but the fallback still uses
    // the name itself, e.g. ":/shell/icons/foo.svg".
    static const QHash<QString, const char*> themes = {
        {QStringLiteral("connect"), "network-connect"},
        {QStringLiteral("options"), "preferences-system"},
        {QStringLiteral("refresh"), "view-refresh"},
        {QStringLiteral("console"), "utilities-terminal"},
        {QStringLiteral("script"), "text-x-script"},
        {QStringLiteral("search"), "edit-find"},
        {QStringLiteral("system-objects"), "emblem-system"},
        {QStringLiteral("user-objects"), "user-identity"},
        {QStringLiteral("tile-horizontal"), "view-split-top-bottom"},
        {QStringLiteral("tile-vertical"), "view-split-left-right"},
        {QStringLiteral("cascade"), "window-duplicate"},
        {QStringLiteral("close"), "window-close"},
        {QStringLiteral("delete"), "edit-delete"},
        {QStringLiteral("modified"), "document-save"},
        {QStringLiteral("save"), "document-save"},
        {QStringLiteral("processing"), "process-working"},
    };
    static QHash<QString, QIcon> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        // The Latin-1 copy must outlive the call, since only a pointer to its bytes is passed.
        const QByteArray ours = name.toLatin1();
        it = cache.insert(name, ThemedIcon(themes.value(name, "image-missing"), ours.constData()));
    }
    return *it;
}

} // namespace tessaly
