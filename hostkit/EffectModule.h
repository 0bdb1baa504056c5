// An effect module loaded by path: the library handle, its six entry points and what it says
// about itself. Loading either succeeds completely or leaves nothing loaded and a message that
// names the file and the problem.
#ifndef MORVALEN_HOST_EFFECT_MODULE_H
#define MORVALEN_HOST_EFFECT_MODULE_H

#include "morvalen/HostProtocol.h"

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <memory>

namespace host {

class EffectModule {
public:
    // The file name a module of this project has.
    static constexpr const char *kDefaultFileName = "MorvalenProject.ppi";

    // Loads the module and resolves all six entry points; on failure returns null and sets `error`.
    static std::unique_ptr<EffectModule> Load(const QString &path, QString *error);

    // The places where a module is looked for when none is named, in the order they are tried:
    // next to the program, where `cmake --install` puts it seen from an installed program, where
    // this build tree puts it, and where `cmake --install` puts it as configured.
    static QStringList DefaultLocations();

    // Closes the tool window, if one is open; the library itself stays mapped until the process
    // ends, because Qt keeps the module's widget classes registered.
    ~EffectModule();
    EffectModule(const EffectModule &) = delete;
    EffectModule &operator=(const EffectModule &) = delete;

    QString Path() const { return path_; }
    QString Name() const { return name_; }
    QString Description() const { return description_; }
    int32_t Version() const { return version_; }
    bool VersionMatches() const { return version_ == kPlugInVersion; }

    // PPI_Execute; true when the module answered 1.
    bool Execute(intptr_t hostWindow, HostCallback callback, intptr_t hostContext, intptr_t instanceTag);
    void Shutdown();
    void Service(int32_t code);

private:
    EffectModule() = default;

    QLibrary library_;
    QString path_;
    QString name_;
    QString description_;
    int32_t version_ = 0;
    bool executed_ = false;
    PPI_IdentificationFn identification_ = nullptr;
    PPI_PlugInVersionFn plugInVersion_ = nullptr;
    PPI_DescriptionFn describe_ = nullptr;
    PPI_ExecuteFn execute_ = nullptr;
    PPI_ShutdownFn shutdown_ = nullptr;
    PPI_SvcFn svc_ = nullptr;
};

}  // namespace host

#endif
