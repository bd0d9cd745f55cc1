#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

#include "foundation/message_box.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    tessaly::SetMessageBoxHook([](tessaly::MessageBoxKind kind, const QString& text) {
        if (kind == tessaly::MessageBoxKind::Error)
            QMessageBox::critical(nullptr, QApplication::applicationName(), text);
        else
            QMessageBox::information(nullptr, QApplication::applicationName(), text);
    });
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessaly"));
    window.setCentralWidget(new QLabel(QStringLiteral("Tessaly")));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
