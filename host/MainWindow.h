// The editor's main window: the picture, File/Edit/View/Effects/Help menus and the module's tool
// window opened from Effects.
#ifndef MORVALEN_HOST_MAIN_WINDOW_H
#define MORVALEN_HOST_MAIN_WINDOW_H

#include "EffectModule.h"
#include "HostSession.h"
#include "PictureFiles.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QLabel;

namespace host {

class PictureView;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(std::unique_ptr<EffectModule> module, double maxMegapixels, const WriteOptions &writeOptions);
    ~MainWindow() override;

    HostSession &Session() { return session_; }
    // Opens a picture; false (after telling the user) when it cannot be read.
    bool OpenPicture(const QString &path);
    bool LoadTile(const QString &path);
    void SetContours(bool on);
    // Effects > the module: opens its tool window, or shows it again when it is open already.
    void OpenEffect();
    bool EffectWindowOpen() const { return effectOpen_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateActions();
    void ChooseAndOpen();
    void ChooseAndSave();
    void ChooseTile();
    void ShowAbout();
    void ShowModuleAbout();
    void PictureChanged();
    void RequestServed(int32_t request);
    void UpdateState();
    void Report(const QString &message);

    HostSession session_;
    std::unique_ptr<EffectModule> module_;
    double maxMegapixels_;
    WriteOptions writeOptions_;
    QString filePath_;
    qint64 savedPicture_ = 0;
    bool effectOpen_ = false;
    intptr_t instanceTag_ = 0;

    PictureView *view_ = nullptr;
    QLabel *status_ = nullptr;
    QAction *saveAs_ = nullptr;
    QAction *undo_ = nullptr;
    QAction *redo_ = nullptr;
    QAction *fit_ = nullptr;
    QAction *actualSize_ = nullptr;
    QAction *effect_ = nullptr;
    QAction *contours_ = nullptr;
    QAction *clearTile_ = nullptr;
};

}  // namespace host

#endif
