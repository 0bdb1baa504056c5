// Loading a module with QLibrary and calling its entry points.
#include "EffectModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace host {

namespace {

// A zero-terminated UTF-16 text of the module, copied at once: the next text call reuses its store.
QString CopyText(const char16_t *text) { return text == nullptr ? QString() : QString::fromUtf16(text); }

// Casts the resolved symbol to the entry point's type, adds the name to `missing` when it is
// absent and tells whether it was found.
template <typename Fn>
bool Resolve(QLibrary &library, const char *name, Fn &target, QStringList &missing) {
    target = reinterpret_cast<Fn>(library.resolve(name));
    if (target == nullptr) missing << QString::fromLatin1(name);
    return target != nullptr;
}

}  // namespace

// Each place is made absolute and added once; a later duplicate keeps the first one's place in the
// order.
QStringList EffectModule::DefaultLocations() {
    const QString name = QString::fromLatin1(kDefaultFileName);
    const QDir programDir(QCoreApplication::applicationDirPath());
    QStringList places;
    const auto add = [&places](const QString &path) {
        const QString place = QFileInfo(path).absoluteFilePath();
        if (!places.contains(place)) places << place;
    };
    add(programDir.filePath(name));
    // cleanPath folds the "../" of the relative install directory into a plain path.
    add(QDir::cleanPath(programDir.filePath(QStringLiteral(MORVALEN_INSTALLED_MODULE_DIR_FROM_PROGRAM "/") + name)));
#ifdef MORVALEN_BUILT_MODULE
    add(QString::fromUtf8(MORVALEN_BUILT_MODULE));
#endif
    // An install elsewhere, for a program outside its prefix (the GIMP plug-in in GIMP's folders).
    add(QStringLiteral(MORVALEN_INSTALLED_MODULE_DIR "/") + name);
    return places;
}

std::unique_ptr<EffectModule> EffectModule::Load(const QString &path, QString *error) {
    const QFileInfo file(path);
    if (!file.exists()) {
        *error = QStringLiteral("module %1: no such file").arg(path);
        return nullptr;
    }
    if (!file.isFile()) {
        *error = QStringLiteral("module %1: not a file").arg(path);
        return nullptr;
    }
    std::unique_ptr<EffectModule> module(new EffectModule);
    module->path_ = file.absoluteFilePath();
    module->library_.setFileName(module->path_);
    if (!module->library_.load()) {
        *error = QStringLiteral("module %1: not a loadable module (%2)").arg(path, module->library_.errorString());
        return nullptr;
    }
    QStringList missing;
    // All six are resolved before checking, so the message lists every missing entry point, not
    // just the first.
    Resolve(module->library_, "PPI_Identification", module->identification_, missing);
    Resolve(module->library_, "PPI_PlugInVersion", module->plugInVersion_, missing);
    Resolve(module->library_, "PPI_Description", module->describe_, missing);
    Resolve(module->library_, "PPI_Execute", module->execute_, missing);
    Resolve(module->library_, "PPI_Shutdown", module->shutdown_, missing);
    Resolve(module->library_, "PPI_Svc", module->svc_, missing);
    if (!missing.isEmpty()) {
        *error =
            QStringLiteral("module %1: lacks the entry point%2 %3")
                .arg(path, missing.size() > 1 ? QStringLiteral("s") : QString(), missing.join(QStringLiteral(", ")));
        // Unloading here leaves nothing mapped when a module is refused.
        module->library_.unload();
        return nullptr;
    }
    // The name first: asking for the description overwrites the text the name pointer shows.
    module->name_ = CopyText(module->identification_());
    module->version_ = module->plugInVersion_();
    module->description_ = CopyText(module->describe_());
    // A module that names itself with an empty text is named after its file, as "MorvalenProject"
    // for MorvalenProject.ppi.
    if (module->name_.isEmpty()) module->name_ = file.completeBaseName();
    return module;
}

// Shutdown acts only after an Execute, so a module that never ran is never shut down.
EffectModule::~EffectModule() { Shutdown(); }

bool EffectModule::Execute(intptr_t hostWindow, HostCallback callback, intptr_t hostContext, intptr_t instanceTag) {
    // Set before the call, so Shutdown follows even when the module does not answer 1.
    executed_ = true;
    return execute_(hostWindow, callback, hostContext, instanceTag) == 1;
}

void EffectModule::Shutdown() {
    // A second Shutdown, or one with no Execute before it, does nothing.
    if (!executed_) return;
    executed_ = false;
    shutdown_();
}

// The second argument of the service call is always 0.
void EffectModule::Service(int32_t code) { svc_(code, 0); }

}  // namespace host
