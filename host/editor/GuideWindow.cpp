// The guide's window.
#include "GuideWindow.h"

#include <QDialog>
#include <QFileInfo>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace host {

bool ShowGuide(QWidget *parent, const QString &path) {
    // An empty path or a path that is not a regular file gives false, and no window is made.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    // The window is found by object name among the parent's children, so later calls reuse it
    // without reloading path.
    auto *window = parent->findChild<QDialog *>(QStringLiteral("guideWindow"));
    if (window == nullptr) {
        // A window of its own (not modal), read beside the editor.
        window = new QDialog(parent, Qt::Window);
        window->setObjectName(QStringLiteral("guideWindow"));
        window->setWindowTitle(QObject::tr("morvalen-host Guide"));
        auto *browser = new QTextBrowser(window);
        browser->setObjectName(QStringLiteral("guideText"));
        browser->setOpenExternalLinks(true);
        // Loaded as Markdown from a local URL, so the guide's relative links and pictures resolve
        // beside the file.
        browser->setSource(QUrl::fromLocalFile(path), QTextDocument::MarkdownResource);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        // At most 90% of the screen's available area. With 1280x700 available the limit is
        // 1152x630, giving 760x630.
        window->resize(QSize(760, 640).boundedTo(parent->screen()->availableGeometry().size() * 9 / 10));
    }
    // Raising and activating bring a reused window to the front when it is hidden or behind the
    // editor.
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

}  // namespace host
