/*
 * Builds the tool window and the handlers behind its panel controls. The selected row of listSack
 * picks one rule item: its semaphore shapes, infection colour and "Use single color" check are
 * loaded from per-rule arrays, and edits to them are written back to the same row. Host requests
 * go through SendRequest, which uses HandlerGuard to count nested waits. A PPI_Shutdown that
 * arrives during such a wait goes through ReleaseAfterHandler instead of an immediate delete, and
 * each handler checks FReleased once the wait returns. SetStayOnTop changes a window flag around
 * the modal colour dialog, and FRestyling keeps the resulting re-show from resetting the labels in
 * FormShow.
 */
#include "frmMorvalenU.h"

#include "Multislider.h"
#include "PanelStyle.h"
#include "TColorPicker.h"
#include "TShape.h"
#include "TTrackBar.h"
#include "morvalen/AutomataVocabulary.h"
#include "ui_frmMorvalenU.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QShowEvent>

using namespace morvalen;

TfrmMorvalen::TfrmMorvalen(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TfrmMorvalen>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setFixedSize(425, 649);
    colorDialog = new QColorDialog(this);
    colorDialog->setObjectName(QStringLiteral("colorDialog"));
    colorDialog->setOptions(QColorDialog::DontUseNativeDialog);  // alpha stays out of reach
    ApplySkins();

    startTime = 0.0;
    hostAnswers[0] = 0;

    // kRandomDirectionItem is also FSelectedRuleItem's initial value, so the list's selection and
    // the stored index agree before any click.
    ui->listSack->setCurrentRow(kRandomDirectionItem);
    ui->listSack->item(kRandomDirectionItem)->setCheckState(Qt::Checked);
    ui->pageAuto->setCurrentWidget(ui->tabAutoNone);

    semaphoreShapes = {ui->Shape1, ui->Shape2, ui->Shape3, ui->Shape4, ui->Shape5, ui->Shape6, ui->Shape7, ui->Shape8};
    for (TShape *shape : semaphoreShapes) {
        // Tag 1 means growth is allowed, matching the all-1 semaphores every rule item gets below.
        shape->setTag(1);
        connect(shape, &TShape::mouseDown, this, &TfrmMorvalen::SemaphoreMouseDown);
    }
    for (int r = 0; r < kRuleItemCount; ++r) {
        ruleColors[r] = clWhite;
        ruleUseSingleColor[r] = false;
        for (int32_t &allowed : ruleSemaphores[r]) allowed = 1;
    }
    kernelEdits = {ui->cxMaskEdit1, ui->cxMaskEdit2, ui->cxMaskEdit3, ui->cxMaskEdit4, ui->cxMaskEdit5,
                   ui->cxMaskEdit6, ui->cxMaskEdit7, ui->cxMaskEdit8, ui->cxMaskEdit9};
    for (QLineEdit *cell : kernelEdits) cell->setText(QStringLiteral("1"));
    // The "Blur" values; the kernel cells stay editable until the combo box changes.
    ui->custom33Div->setValue(9);
    ui->custom33Bias->setValue(0);
    automata = std::make_unique<CellAutomata>();
    // Control names are looked up by object name, and findChild gives null for a name the form
    // lacks, so each entry stays at its row of the control table.
    for (const effect::Control &control : effect::Controls())
        tableControls.push_back(findChild<QWidget *>(QString::fromUtf8(control.name.data(), control.name.size())));

    connect(ui->listSack, &QListWidget::currentRowChanged, this, &TfrmMorvalen::listSackClick);
    connect(ui->listSack, &QListWidget::itemClicked, this, &TfrmMorvalen::listSackItemClicked);
    connect(ui->listSack, &QListWidget::itemSelectionChanged, this, &TfrmMorvalen::listSackSelectionChanged);
    connect(ui->chkUseSingleColor, &QCheckBox::toggled, this, &TfrmMorvalen::chkUseSingleColorPropertiesChange);
    connect(ui->shpInfectColor, &TShape::mouseDown, this, &TfrmMorvalen::shpInfectColorMouseDown);
    connect(ui->shpInfectColor, &TShape::brushColorChanged, this, &TfrmMorvalen::shpInfectColorBrushChanged);
    connect(ui->comboKernels, &QComboBox::currentIndexChanged, this, &TfrmMorvalen::comboKernelsPropertiesChange);
    connect(ui->chkInactiveColor, &QCheckBox::toggled, this, &TfrmMorvalen::chkInactiveColorPropertiesChange);
    connect(ui->btnGetDominant, &QPushButton::clicked, this, &TfrmMorvalen::btnGetDominantClick);
    connect(ui->btnUndo, &QPushButton::clicked, this, &TfrmMorvalen::btnUndoClick);
    connect(ui->btnRun, &QPushButton::clicked, this, &TfrmMorvalen::btnRunClick);
}

TfrmMorvalen::~TfrmMorvalen() = default;

void TfrmMorvalen::ApplySkins() {
    const QString darkroom = DarkroomStyleSheet();
    for (TTrackBar *track : findChildren<TTrackBar *>()) track->setStyleSheet(darkroom);
    const QString black = BlackStyleSheet();
    for (QWidget *widget :
         std::initializer_list<QWidget *>{ui->grpSack, ui->grpBranch, ui->panKernel, ui->comboKernels})
        widget->setStyleSheet(black);
}

void TfrmMorvalen::AttachToHostWindow(WId hostWindow) {
    if (hostWindow == 0) return;
    // A host in this process hands over one of its own windows; anything else is foreign.
    for (QWindow *window : QGuiApplication::allWindows()) {
        // Checking handle() first avoids creating native windows just to compare ids, since
        // QWindow::winId() creates one when it is missing.
        if (window->handle() && window->winId() == hostWindow) FHostWindow = window;
    }
    if (!FHostWindow) {
        // fromWinId may give null where foreign windows are unsupported; the window is then left
        // on its own by the return below.
        FForeignHostWindow.reset(QWindow::fromWinId(hostWindow));
        FHostWindow = FForeignHostWindow.get();
    }
    if (!FHostWindow) return;
    // create() makes sure windowHandle() exists before the transient parent is set.
    create();
    if (QWindow *own = windowHandle()) own->setTransientParent(FHostWindow);
    const QRect hostGeometry = FHostWindow->geometry();
    // For an 800x600 host at (0,0), the centre is (399,299), so the 425x649 window moves to
    // (187,-25).
    if (!hostGeometry.isEmpty()) move(hostGeometry.center() - QPoint(width() / 2, height() / 2));
}

// Counts a handler as waiting for the host or a dialog for the lifetime of the guard.
class TfrmMorvalen::HandlerGuard {
public:
    explicit HandlerGuard(TfrmMorvalen &window) : window_(window) { ++window_.FHandlerDepth; }
    // The destructor runs on every exit, including an exception out of the callback, so the depth
    // always drops back.
    ~HandlerGuard() { --window_.FHandlerDepth; }
    HandlerGuard(const HandlerGuard &) = delete;
    HandlerGuard &operator=(const HandlerGuard &) = delete;

private:
    TfrmMorvalen &window_;
};

intptr_t TfrmMorvalen::SendRequest(int32_t request, intptr_t a) {
    // A window released earlier (inside a request still being answered) no longer talks to the host.
    if (!hostCallback || FReleased) return 0;
    // The guard spans the callback, so a shutdown sent while the host answers sees InsideHandler()
    // and defers deletion.
    const HandlerGuard waiting(*this);
    return hostCallback(hostContext, request, a, 0);
}

void TfrmMorvalen::ReleaseAfterHandler() {
    FCloseHandlerActive = false;
    FReleased = true;
    // Rejecting the dialog ends its exec() in shpInfectColorMouseDown, which then sees FReleased
    // and returns.
    if (colorDialog->isVisible()) colorDialog->reject();
    hide();
    deleteLater();
}

void TfrmMorvalen::showEvent(QShowEvent *event) {
    // Set on every showing so the link survives SetStayOnTop, whose flag change hides the window
    // and shows it again.
    if (FHostWindow && windowHandle()) windowHandle()->setTransientParent(FHostWindow);
    // Spontaneous shows come from the window system, such as a restore; only shows asked for by
    // the program reset the labels.
    if (!event->spontaneous() && !FRestyling) FormShow();
    QWidget::showEvent(event);
}

void TfrmMorvalen::closeEvent(QCloseEvent *event) {
    // After RemoveCloseHandler or ReleaseAfterHandler, a close neither notifies the host nor
    // deletes the window.
    if (FCloseHandlerActive) FormClose(event);
    QWidget::closeEvent(event);
}

void TfrmMorvalen::FormShow() {
    ui->labStage->setText(QStringLiteral("Ready"));
    ui->labTime->setText(QStringLiteral("0:00:00"));
    ui->cxPageControl1->setCurrentWidget(ui->cxTabSheet1);
}

void TfrmMorvalen::FormClose(QCloseEvent *) {
    // Qt checks this attribute after the close event is accepted, so setting it here still deletes
    // this close's window.
    setAttribute(Qt::WA_DeleteOnClose);
    // The module stops designating this window before the host hears of the close, so that a host
    // answering the notice with PPI_Svc or PPI_Shutdown cannot reach a window on its way out.
    emit released();
    SendRequest(RequestWindowClosed, instanceTag);
}

void TfrmMorvalen::listSackClick() {
    const int row = ui->listSack->currentRow();
    // A row of -1 or past the rule items puts the previous selection back; that re-selection comes
    // through here again with a valid row.
    if (row < 0 || row >= kRuleItemCount) {
        ui->listSack->setCurrentRow(FSelectedRuleItem);
        return;
    }
    // Stored before the editors are loaded: setChecked emits toggled, and its handler must write
    // to the new row, not the old one.
    FSelectedRuleItem = row;
    const int s = row;
    for (int i = 0; i < kDirectionCount; ++i) {
        semaphoreShapes[i]->setTag(ruleSemaphores[s][i]);
        PaintSemaphore(semaphoreShapes[i]);
    }
    ui->shpInfectColor->setBrushColor(ruleColors[s]);
    ui->chkUseSingleColor->setChecked(ruleUseSingleColor[s]);

    // Closest colour and moment stroke share the MBSP page, and panMBSP is shown only for moment
    // stroke.
    switch (s) {
        case kClosestColorItem:
            ui->panMBSP->setVisible(false);
            ui->pageAuto->setCurrentWidget(ui->tabAutoMBSP);
            break;
        case kTrackIntensityItem: ui->pageAuto->setCurrentWidget(ui->tabAutoRange); break;
        case kAttractItem:
        case kRepelItem: ui->pageAuto->setCurrentWidget(ui->tabAutoAR); break;
        case kMomentStrokeItem:
            ui->panMBSP->setVisible(true);
            ui->pageAuto->setCurrentWidget(ui->tabAutoMBSP);
            break;
        default: ui->pageAuto->setCurrentWidget(ui->tabAutoNone); break;
    }
}

void TfrmMorvalen::listSackItemClicked(QListWidgetItem *item) {
    // A click on an item's check box toggles it without selecting it in a plain list; a
    // check-list box selects the item as well, so the editors beside the list follow it.
    ui->listSack->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
}

void TfrmMorvalen::listSackSelectionChanged() {
    // Ctrl+click deselects the selected item; the editors need one, so it stays selected.
    if (!ui->listSack->selectedItems().isEmpty()) return;
    if (QListWidgetItem *item = ui->listSack->item(FSelectedRuleItem))
        ui->listSack->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
}

void TfrmMorvalen::SemaphoreMouseDown(TShape *shape, Qt::MouseButton) {
    // Any nonzero tag counts as on, so a click always yields 0 or 1.
    shape->setTag(shape->Tag() != 0 ? 0 : 1);
    const auto found = std::find(semaphoreShapes.begin(), semaphoreShapes.end(), shape);
    if (found != semaphoreShapes.end())
        ruleSemaphores[SelectedRuleItem()][found - semaphoreShapes.begin()] = shape->Tag();
    PaintSemaphore(shape);
}

void TfrmMorvalen::PaintSemaphore(TShape *shape) {
    if (shape->Tag() != 0) {
        shape->setBrushColor(clGreen);
        shape->setShape(TShape::stRectangle);
    } else {
        shape->setBrushColor(clRed);
        shape->setShape(TShape::stCircle);
    }
}

void TfrmMorvalen::chkUseSingleColorPropertiesChange() {
    ruleUseSingleColor[SelectedRuleItem()] = ui->chkUseSingleColor->isChecked();
}

void TfrmMorvalen::shpInfectColorBrushChanged(uint color) { ruleColors[SelectedRuleItem()] = color; }

void TfrmMorvalen::shpInfectColorMouseDown(TShape *, Qt::MouseButton) {
    // The dialog has to come up above the window, which stays on top again whatever the user chose.
    SetStayOnTop(false);
    int choice = QDialog::Rejected;
    {
        const HandlerGuard waiting(*this);
        choice = colorDialog->exec();
    }
    // Released while the dialog was open: the window is on its way out, so neither the colour nor
    // the stay-on-top flag is touched.
    if (FReleased) return;
    if (choice == QDialog::Accepted) {
        ui->shpInfectColor->setBrushColor(FromQColor(colorDialog->currentColor()));
        ruleColors[SelectedRuleItem()] = ui->shpInfectColor->BrushColor();
    }
    SetStayOnTop(true);
}

void TfrmMorvalen::SetStayOnTop(bool on) {
    // Already in the requested state: returning avoids the hide and re-show a flag change causes.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    const bool wasVisible = isVisible();
    const QPoint where = pos();
    FRestyling = true;
    setWindowFlag(Qt::WindowStaysOnTopHint, on);  // hides the window
    if (wasVisible) {
        // The position is restored because re-showing after the flag change may place the window
        // elsewhere.
        move(where);
        show();
    }
    FRestyling = false;
}

void TfrmMorvalen::comboKernelsPropertiesChange() {
    // The presets of the combo box's items; the last item, "Custom kernel", keeps the cells as they are.
    const std::span<const effect::KernelPreset> presets = effect::KernelPresets();
    const int item = ui->comboKernels->currentIndex();
    // An index past the presets, the "Custom kernel" item, or -1 leaves the cells as they are and
    // editable.
    if (item < 0 || item >= static_cast<int>(presets.size())) {
        ui->panKernel->setEnabled(true);
        return;
    }
    const effect::KernelPreset &preset = presets[static_cast<std::size_t>(item)];
    for (int i = 0; i < 9; ++i) kernelEdits[i]->setText(QString::number(preset.cells[i]));
    ui->custom33Div->setValue(preset.divisor);
    ui->custom33Bias->setValue(preset.bias);
    // Preset values stay as given because the cells cannot be edited until another item is chosen.
    ui->panKernel->setEnabled(false);
}

void TfrmMorvalen::chkInactiveColorPropertiesChange() {
    ui->chkEliminateIsolated->setEnabled(ui->chkInactiveColor->isChecked());
}

void TfrmMorvalen::btnGetDominantClick() {
    // A nonzero answer points at a 32-bit colour 0x00BBGGRR.
    const intptr_t answer = SendRequest(RequestDominantColor);
    // FReleased is checked before the answer is read or any control is touched.
    if (answer == 0 || FReleased) return;  // no colour to offer, or the host shut the module down
    const uint32_t color = *reinterpret_cast<const uint32_t *>(answer);
    // For example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    ui->colorPicker->setColor(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, 255));
}

// The host's answer is not used; any change to the picture is the host's own.
void TfrmMorvalen::btnUndoClick() { SendRequest(RequestUndo); }
