// host/editor/ (morvalen_host_editor): the interactive editor: this window and its pieces (the
// picture view, the status of a run, the looks menu, keys, placement, the settings it keeps, save
// names, the guide window, the growth export dialog). It uses hostkit/, host/growth/,
// host/pictures/ and host/files/, never the batch program.
//
// The editor's main window: the picture, File/Edit/View/Effects/Help menus and the module's tool
// window opened from Effects. What the user set up is kept between sessions in the editor's
// settings file (EditorSettings.h). MainWindow.cpp holds the window, its menus, files and keys;
// MainWindowEffect.cpp its side of the tool window.
#ifndef MORVALEN_HOST_MAIN_WINDOW_H
#define MORVALEN_HOST_MAIN_WINDOW_H

#include "EditorSettings.h"
#include "EffectModule.h"
#include "GrowthExport.h"
#include "HostSession.h"
#include "PanelSettings.h"
#include "PictureFiles.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QLabel;

namespace host {

class EditorKeys;
class LooksMenu;
class PictureView;
class RunStatus;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(std::unique_ptr<EffectModule> module, double maxMegapixels, const WriteOptions &writeOptions);
    ~MainWindow() override;

    HostSession &Session() { return session_; }
    PictureView *View() const { return view_; }
    // Opens a picture; false (after telling the user) when it cannot be read, or when the user
    // keeps an unsaved result that the picture would replace.
    bool OpenPicture(const QString &path);
    bool LoadTile(const QString &path);
    void SetContours(bool on);
    // Effects > the module: opens its tool window, or shows it again when it is open already.
    void OpenEffect();
    bool EffectWindowOpen() const { return effectOpen_; }
    // The module's tool window while it is open.
    QWidget *ToolWindow() const { return toolWindow_; }
    // Effects > "... (last settings)": opens the tool window (or takes the open one) and gives it
    // the settings of the last run through the panel automation; false when a setting failed.
    bool OpenEffectWithLastSettings();
    // The settings of the last run, as --set items from the tool window's defaults; none before
    // the first run (of this session or, through the settings file, of an earlier one).
    std::optional<QStringList> LastRunSettings() const { return kept_.lastRun; }
    // Clicks the tool window's "Run" (Effects > Run, Ctrl+R from either window).
    void RunEffect();
    // Asks the run under way to stop at the end of the current sweep (the status bar's Stop).
    void StopRun();
    // File > "Load preset...": opens the tool window when needed and sets its controls from the
    // preset file. A preset that cannot be read or that the window refuses is reported (file and
    // line) and leaves the settings as they were; false then.
    bool LoadPreset(const QString &path);
    // File > "Save preset...": what differs from the tool window's defaults, as a preset file.
    bool SavePreset(const QString &path);
    // Effects > Looks: the tool window (opened when needed) back at its defaults, then the bundled
    // look `name`. A preset loaded after it adds to it. False (after telling the user) when the
    // look is unknown or the window refuses it.
    bool ApplyLook(const QString &name);
    // The morvalen-host --batch command line, shell-quoted, that paints with the tool window's
    // settings (and its seed when one is set); empty when the tool window is not open.
    QString BatchCommandLine();
    // Edit > "Copy as command line": BatchCommandLine on the clipboard.
    void CopyCommandLine();
    // The program the copied command line runs: this program by default. The command names it by
    // its file name when that finds it on PATH, else by its full path.
    void SetProgramPath(const QString &path) { programPath_ = path; }
    // File > "Export growth animation..." once the dialog is answered: the growth of the effect
    // with the tool window's settings (opened when needed) on the picture before it, the one of
    // GrowthStarts() the request names, aside from the picture and its history
    // (GrowthExport.h). True when the file is written; a failure is reported.
    bool ExportGrowth(const GrowthExportRequest &request);
    // The pictures the export can start from: the picture before the last run, when the picture
    // shown is a run's result painted on something else than the picture as opened; and the
    // picture as opened.
    QList<GrowthStart> GrowthStarts() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // A picture file dropped on the window opens as File > Open does.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void CreateActions();
    void CreateFileMenu();
    void CreateEditMenu();
    void CreateViewMenu();
    void CreateEffectsMenu();
    void CreateHelpMenu();
    void CreateRunStatus();
    // The window the editor's dialogs belong to: the tool window while it is shown, since it stays
    // on top of the editor and would cover a dialog of the editor's own, else the editor.
    QWidget *DialogParent();
    // True when there is no unsaved result, or when the user answers `question` with Save (and
    // the result is saved) or Discard; false for Cancel or a save that did not happen.
    bool SettleUnsavedResult(const QString &question);
    // The file name the title bar shows, or "the picture".
    QString DocumentName() const;
    // Puts the tool window beside the editor, on the side where the screen has room for it
    // (WindowPlacement.h), narrowing the editor when that makes room.
    void PlaceToolWindow();
    // The editor's first size and place: inside the screen's available area, with room for the
    // tool window beside it where there is enough.
    void FitOnScreen();
    // Why the run under way seeds otherwise than the tool window shows: contour seeding or the
    // contour fix chosen while the host answers no contour (Effects > Contours off); empty when
    // it does not.
    QString ContourFallback() const;
    void ChooseAndOpen();
    // File > Open Recent: the pictures opened or saved last, newest first.
    void FillRecentMenu();
    void RememberFile(const QString &path);
    void ShowGuide();
    // File > Save and Save As; false when nothing was written.
    bool Save();
    bool ChooseAndSave();
    // Writes the picture to `path`, asking for the quality once per session where the format
    // takes one; false when the user cancels or the write fails (after telling the user).
    bool SaveTo(const QString &path);
    void ChooseTile();
    void ChooseAndLoadPreset();
    void ChooseAndSavePreset();
    // Where the preset file dialogs start: the folder of the last preset, else the bundled looks.
    QString PresetFolder() const;
    void ChooseAndExportGrowth();
    // Opens the tool window when it is not open; false when there is none.
    bool EnsureToolWindow();
    void ShowAbout();
    void ShowModuleAbout();
    void PictureChanged();
    void RequestServed(int32_t request);
    void UpdateState();
    void Report(const QString &message);
    // The tool window's settings as it stands, kept for the next time it opens.
    void RememberToolWindow();
    // Writes what the editor keeps between sessions to its settings file.
    void KeepState();
    // A problem with the settings file: on standard error and in the status bar, once a session.
    void ReportSettingsProblem(const QString &problem);

    HostSession session_;
    std::unique_ptr<EffectModule> module_;
    double maxMegapixels_;
    WriteOptions writeOptions_;
    QString filePath_;                       // where Save writes
    QString originalPath_;                   // the file the picture was opened from
    QImage opened_;                          // the picture as it was opened
    bool originalOverwriteAllowed_ = false;  // the user agreed once to replace the original
    qint64 savedPicture_ = 0;
    bool effectOpen_ = false;
    intptr_t instanceTag_ = 0;
    QPointer<QWidget> toolWindow_;
    QList<PanelSetting> defaults_;      // the tool window's settings as it first opened
    QString settingsPath_;              // the editor's settings file
    EditorState kept_;                  // what the settings file holds
    bool settingsReported_ = false;     // a problem with the settings file was told
    GrowthExportRequest growthExport_;  // the export dialog's last answers
    QString growthExportOf_;            // the picture they were given for
    bool exporting_ = false;

    PictureView *view_ = nullptr;
    QLabel *status_ = nullptr;
    QAction *save_ = nullptr;
    QAction *saveAs_ = nullptr;
    QAction *undo_ = nullptr;
    QAction *redo_ = nullptr;
    QAction *fit_ = nullptr;
    QAction *compare_ = nullptr;
    QAction *actualSize_ = nullptr;
    QAction *effect_ = nullptr;
    QAction *run_ = nullptr;
    QAction *effectLast_ = nullptr;
    QAction *exportGrowth_ = nullptr;
    QMenu *recent_ = nullptr;
    QString programPath_;             // the program the copied command line runs
    RunStatus *runStatus_ = nullptr;  // the run display in the status bar
    QAction *contours_ = nullptr;
    LooksMenu *looks_ = nullptr;
    std::unique_ptr<EditorKeys> keys_;  // the editor's keys from the tool window too
    QAction *clearTile_ = nullptr;
};

}  // namespace host

#endif
