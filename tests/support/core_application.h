#pragma once

#include <QCoreApplication>

namespace tessaly::test_support {

// GoogleTest cases that run timers and event loops need an application object; one is made once.
inline void EnsureCoreApplication()
{
    static int argc = 1;
    static char name[] = "tessaly_test";
    static char* argv[] = {name};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

} // namespace tessaly::test_support
