#include <QApplication>

#include "app/gui/application_windows.h"
#include "shell/main_window.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tessaly::PrepareApplication();
    tessaly::TfrmMain main;
    tessaly::RegisterApplicationWindows(main);
    main.show();
    QApplication::restoreOverrideCursor();
    return app.exec();
}
