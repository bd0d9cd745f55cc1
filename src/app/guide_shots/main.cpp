// Makes the user guide's pictures from the real windows: starts the main window on a fresh embedded
// sandbox, drives it the way the getting-started page tells a new user to, and saves each window as a PNG
// in the guide's images folder. scripts/guide-shots runs it under Xvfb with a throw-away home folder.
#include <functional>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>

#include "app/gui/application_windows.h"
#include "data/data_window.h"
#include "designers/table_designer.h"
#include "help/help_window.h"
#include "platform/editor/sql_editor.h"
#include "query/query_window.h"
#include "shell/connections_window.h"
#include "shell/embedded_sandbox.h"
#include "shell/main_window.h"
#include "shell/manager_window.h"

using namespace tessaly;

namespace {

// Lets the windows work (queries run on workers, trees load) until `done` or the time is up.
bool Settle(const std::function<bool()>& done, int milliseconds = 20000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (done && done())
            return true;
    }
    return !done;
}

bool Save(QWidget* window, const QString& folder, const QString& name)
{
    Settle(nullptr, 600); // paint what the last step changed
    const QString file = QDir(folder).filePath(name);
    if (!window || !window->grab().save(file)) {
        std::fprintf(stderr, "guide-shots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

template <class Window>
Window* ActiveChildOf(TfrmMain& main)
{
    Window* found = nullptr;
    Settle([&] { return (found = qobject_cast<Window*>(main.ActiveChild())) != nullptr; });
    return found;
}

int Run(const QString& folder)
{
    QDir().mkpath(folder);
    TfrmMain main;
    RegisterApplicationWindows(main);
    main.OpenConnectionsAtStart = false;
    main.resize(1100, 720);
    main.show();
    Settle(nullptr, 500);

    // 1. the connections window of a first start, the sandbox selected
    main.ShowConnections(false);
    TfrmConnections* connections = main.ConnectionsWindow();
    if (!connections || !Save(connections, folder, QStringLiteral("connections.png")))
        return 1;
    connections->btnOk()->click();
    if (!connections->OpenChosen()) // what the main window does when the modal window is accepted
        return 1;

    // 2. the manager, the demo database selected
    auto* manager = ActiveChildOf<TfrmManager>(main);
    if (!manager) {
        std::fprintf(stderr, "guide-shots: the manager did not open\n");
        return 1;
    }
    const QStringList demo{QStringLiteral("Databases"), QStringLiteral("Greenfield")};
    for (int i = 1; i <= demo.size(); ++i)
        if (QTreeWidgetItem* node = manager->FindNode(demo.mid(0, i)))
            node->setExpanded(true);
    Settle(nullptr, 1500);
    if (QTreeWidgetItem* node = manager->FindNode(demo))
        manager->TreeView()->setCurrentItem(node);
    if (!Save(&main, folder, QStringLiteral("manager.png")))
        return 1;

    // 3. a first query
    const TRegisteredConnection sandbox = shell::EmbeddedSandboxConnection();
    main.OpenQueryConsole(sandbox, QStringLiteral("Greenfield"));
    auto* console = ActiveChildOf<TfrmQuery>(main);
    if (!console) {
        std::fprintf(stderr, "guide-shots: the console did not open\n");
        return 1;
    }
    auto* editor = console->findChild<editor::SqlEditor*>();
    if (!editor)
        return 1;
    editor->setPlainText(QStringLiteral("SELECT ProductName, UnitPrice FROM dbo.Products ORDER BY UnitPrice DESC"));
    console->Execute(TConsoleRun::Execute);
    Settle([&] { return !console->ResultWindows().isEmpty(); });
    Settle(nullptr, 1000);
    if (!Save(&main, folder, QStringLiteral("console.png")))
        return 1;

    // 4. a table's data, opened as the guide says: Products under Tables, then Command -> Open Data
    main.ActivateChild(manager);
    const QStringList tables{QStringLiteral("Databases"), QStringLiteral("Greenfield"), QStringLiteral("Tables")};
    QTreeWidgetItem* tablesNode = manager->FindNode(tables);
    if (!tablesNode) {
        std::fprintf(stderr, "guide-shots: no Tables folder\n");
        return 1;
    }
    tablesNode->setExpanded(true);
    QTreeWidgetItem* products = nullptr;
    Settle([&] {
        for (int i = 0; i < tablesNode->childCount() && !products; ++i)
            if (tablesNode->child(i)->text(0).endsWith(QLatin1String("Products")))
                products = tablesNode->child(i);
        return products != nullptr;
    });
    if (!products) {
        std::fprintf(stderr, "guide-shots: no Products table\n");
        return 1;
    }
    manager->TreeView()->setCurrentItem(products);
    Settle(nullptr, 500);
    QAction* openData = nullptr;
    for (QAction* action : manager->findChildren<QAction*>())
        if (action->text() == QLatin1String("Open Data") && action->isEnabled())
            openData = action;
    if (!openData) {
        std::fprintf(stderr, "guide-shots: no Open Data command\n");
        return 1;
    }
    openData->trigger();
    if (!ActiveChildOf<TfrmData>(main) || !Save(&main, folder, QStringLiteral("table-data.png")))
        return 1;

    // 5. the design of a table
    if (!main.OpenTableDesigner(sandbox, QStringLiteral("Greenfield"), QStringLiteral("Customers"))) {
        std::fprintf(stderr, "guide-shots: %s\n", qPrintable(main.Error().Message));
        return 1;
    }
    if (!ActiveChildOf<TfrmTable>(main) || !Save(&main, folder, QStringLiteral("table-designer.png")))
        return 1;

    // 6. the help window on the page F1 opens in the console
    help::ShowHelpTopic(QStringLiteral("Console"));
    help::TfrmHelp* helpWindow = help::TfrmHelp::Instance();
    helpWindow->resize(1000, 650);
    if (!Save(helpWindow, folder, QStringLiteral("help.png")))
        return 1;
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    PrepareApplication();
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tessaly-guide-shots IMAGES-FOLDER\n");
        return 2;
    }
    const int code = Run(args[1]);
    return code;
}
