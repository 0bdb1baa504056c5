// Renders the four tab pages of the tool window off screen into PNG files:
//   panel_screenshots OUTPUT_DIR    (run with QT_QPA_PLATFORM=offscreen)
#include "frmMorvalenU.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTabWidget>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    const QDir output(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    TfrmMorvalen window;
    window.show();
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("cxPageControl1"));
    const char *names[] = {"seeding", "rules", "infection", "postprocessing"};
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        // The rules page with its fullest options: the stroke placement settings.
        if (tab == 1) window.findChild<QListWidget *>(QStringLiteral("listSack"))->setCurrentRow(12);
        const QString file = output.filePath(QStringLiteral("panel-%1.png").arg(QLatin1String(names[tab])));
        if (!window.grab().save(file)) return 1;
    }
    return 0;
}
