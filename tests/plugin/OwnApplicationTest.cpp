// A host without an application object: the module makes one for its window and takes it away
// again when the window goes, on PPI_Shutdown as on unloading.
#include "morvalen/HostProtocol.h"

#include <QApplication>
#include <QWidget>

#include <dlfcn.h>

#include <cstdio>

namespace {

int failures = 0;

void Check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

intptr_t Ignore(intptr_t, int32_t, intptr_t, intptr_t) { return 0; }

}  // namespace

int main() {
    void *module = dlopen(MORVALEN_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "FAIL: %s\n", dlerror());
        return 1;
    }
    auto execute = reinterpret_cast<PPI_ExecuteFn>(dlsym(module, "PPI_Execute"));
    auto shutdown = reinterpret_cast<PPI_ShutdownFn>(dlsym(module, "PPI_Shutdown"));

    for (int round = 0; round < 2; ++round) {
        Check(QCoreApplication::instance() == nullptr, "no application before PPI_Execute");
        Check(execute(0, &Ignore, 0, 1) == 1, "PPI_Execute answers 1");
        Check(qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr, "PPI_Execute made an application");
        bool found = false;
        if (QCoreApplication::instance())
            for (QWidget *widget : QApplication::topLevelWidgets())
                found |= widget->objectName() == QLatin1String("frmMorvalen");
        Check(found, "the window is open");
        Check(shutdown() == 0, "PPI_Shutdown answers 0");
        Check(QCoreApplication::instance() == nullptr, "PPI_Shutdown took the application away");
    }

    // Unloading with the window still open closes it and takes the application away.
    Check(execute(0, &Ignore, 0, 1) == 1, "PPI_Execute answers 1 again");
    Check(dlclose(module) == 0, "the module unloads");
    Check(QCoreApplication::instance() == nullptr, "unloading took the application away");
    return failures == 0 ? 0 : 1;
}
