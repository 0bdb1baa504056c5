// The module's six entry points and the state they keep between calls.
//
// The host calls every entry point on its user-interface thread, the thread of the tool window.
// No exception leaves an entry point: each catches everything and answers as if nothing had been
// done where it could not finish. PPI_Shutdown, PPI_Svc and PPI_Execute may also come while the
// host answers a request: a window shut down then hides at once and is deleted when control is
// back in the host's event loop, and the handler that sent the request sends nothing more.
#include "frmMorvalenU.h"
#include "morvalen/HostProtocol.h"

#include <QApplication>
#include <QPointer>
#include <QtGlobal>

#include <memory>
#include <string>
#include <vector>

#define MORVALEN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr char16_t kIdentification[] = u"Image Morvalen v2.0";
constexpr char16_t kSiteAddress[] = u"https://www.imagemorvalen.example.org";
constexpr char16_t kArticlesPage[] = u"https://www.imagemorvalen.example.org/articles";
constexpr char16_t kArticlesPageName[] = u"Articles";

struct ModuleState {
    std::u16string exportText;  // behind the pointers of PPI_Identification and PPI_Description
    // The window that windows of the module belong to ("the application object's window") and
    // what it was before the last PPI_Execute; put back when the current window goes.
    WId applicationHandle = 0;
    WId savedApplicationHandle = 0;
    QPointer<TfrmMorvalen> frmMorvalen;            // the current window, null when there is none
    std::vector<QPointer<TfrmMorvalen>> windows;   // every window the module opened and not yet lost
    std::unique_ptr<QApplication> ownApplication;  // made here when the host had none

    ~ModuleState();
};

ModuleState &State() {
    static ModuleState state;
    return state;
}

int applicationArgc = 1;
char applicationName[] = "MorvalenProject";
char *applicationArgv[] = {applicationName, nullptr};

void ForgetCurrentWindow(ModuleState &state) {
    state.frmMorvalen = nullptr;
    state.applicationHandle = state.savedApplicationHandle;
}

bool AnyWindowLeft(ModuleState &state) {
    std::erase_if(state.windows, [](const QPointer<TfrmMorvalen> &window) { return window.isNull(); });
    return !state.windows.empty();
}

// The application this module made goes with the last of its windows, leaving the process as the
// host had it.
void ReleaseOwnApplicationIfUnused(ModuleState &state) {
    if (state.ownApplication && !AnyWindowLeft(state)) state.ownApplication.reset();
}

ModuleState::~ModuleState() {
    // Unloading: windows still open run code of this module, so they go first.
    if (QApplication::instance()) {
        for (QPointer<TfrmMorvalen> &window : windows) {
            if (!window) continue;
            window->RemoveCloseHandler();
            delete window.data();
        }
    }
    windows.clear();
    ownApplication.reset();
}

const char16_t *StoreExportText(std::u16string text) {
    ModuleState &state = State();
    state.exportText = std::move(text);
    return state.exportText.c_str();
}

}  // namespace

MORVALEN_EXPORT const char16_t *PPI_Identification(void) {
    try {
        return StoreExportText(kIdentification);
    } catch (...) {
        return u"";
    }
}

MORVALEN_EXPORT int32_t PPI_PlugInVersion(void) { return kPlugInVersion; }

MORVALEN_EXPORT const char16_t *PPI_Description(void) {
    try {
        std::u16string text = u"<b>Image Morvalen</b> is cellular automata plugin based on two artiles:";
        text += u"<i>Image Effects with Cellular Automata</i> and <i>Painterly Rendering Using Cellular Automata</i>.";
        text += std::u16string(u"<br><br>For more information, please visit <a href=\"") + kSiteAddress + u"\">" +
                kSiteAddress + u"</a>";
        text += std::u16string(u" and got to <a href=\"") + kArticlesPage + u"\">" + kArticlesPageName +
                u"</a> page where you'll find articles in PDF.";
        return StoreExportText(std::move(text));
    } catch (...) {
        return u"";
    }
}

MORVALEN_EXPORT int32_t PPI_Execute(intptr_t hostWindow, HostCallback callback, intptr_t hostContext,
                                    intptr_t instanceTag) {
    try {
        ModuleState &state = State();
        if (!QCoreApplication::instance()) {
            state.ownApplication = std::make_unique<QApplication>(applicationArgc, applicationArgv);
        } else if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            qWarning("Image Morvalen: the host runs an application without widgets; no window can open");
            return 0;
        }
        state.savedApplicationHandle = state.applicationHandle;
        state.applicationHandle = static_cast<WId>(hostWindow);

        auto *window = new TfrmMorvalen();  // top level: owned by the application, as the host's windows are
        window->SetHost(callback, hostContext, instanceTag);
        window->AttachToHostWindow(state.applicationHandle);
        QObject::connect(window, &TfrmMorvalen::released, window, [window] {
            ModuleState &current = State();
            if (current.frmMorvalen == window) ForgetCurrentWindow(current);
        });
        state.frmMorvalen = window;
        state.windows.emplace_back(window);
        window->show();
        return 1;
    } catch (...) {
        return 0;
    }
}

MORVALEN_EXPORT int32_t PPI_Shutdown(void) {
    try {
        ModuleState &state = State();
        TfrmMorvalen *window = state.frmMorvalen;
        if (!window) return 0;
        window->RemoveCloseHandler();
        ForgetCurrentWindow(state);
        // From inside a request (or the colour dialog) the handler that waits still runs on the
        // window: it goes once that handler has returned, and the application stays until then.
        if (window->InsideHandler()) {
            window->ReleaseAfterHandler();
            return 0;
        }
        delete window;
        ReleaseOwnApplicationIfUnused(state);
    } catch (...) {
    }
    return 0;
}

MORVALEN_EXPORT void PPI_Svc(int32_t code, intptr_t) {
    try {
        TfrmMorvalen *window = State().frmMorvalen;
        if (!window) return;
        if (code == kSvcHideWindow)
            window->hide();
        else if (code == kSvcShowWindow)
            window->show();
    } catch (...) {
    }
}
