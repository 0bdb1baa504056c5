// Temporary procedures that name undo steps.
#include "NamedUndo.h"

#include "GimpHandles.h"

#include <libgimp/gimp.h>

#include <map>

namespace gimphost {

namespace {

// The change the temporary procedure runs, while WithUndoName waits for it.
const std::function<bool()> *pendingChange = nullptr;

void RunChange(const gchar *, gint, const GimpParam *, gint *returnCount, GimpParam **returnValues) {
    static GimpParam values[1];
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status =
        pendingChange != nullptr && (*pendingChange)() ? GIMP_PDB_SUCCESS : GIMP_PDB_EXECUTION_ERROR;
    *returnCount = 1;
    *returnValues = values;
}

// The temporary procedure labelled `name`, installed at its first use.
const std::string &ProcedureFor(const std::string &name) {
    static std::map<std::string, std::string> procedures;
    const auto found = procedures.find(name);
    if (found != procedures.end()) return found->second;
    std::string procedure = TakeString(gimp_procedural_db_temp_name());
    // No image types: it never becomes a menu entry of its own.
    gimp_install_temp_proc(procedure.c_str(), "Names an undo step of Image Morvalen", "", "Image Morvalen developers",
                           "Image Morvalen developers", "2026", name.c_str(), "", GIMP_TEMPORARY, 0, 0, nullptr,
                           nullptr, RunChange);
    return procedures.emplace(name, std::move(procedure)).first->second;
}

}  // namespace

bool WithUndoName(const std::string &name, const std::function<bool()> &change) {
    const std::string &procedure = ProcedureFor(name);
    pendingChange = &change;
    gint count = 0;
    GimpParam *values = gimp_run_procedure2(procedure.c_str(), &count, 0, nullptr);
    pendingChange = nullptr;
    const bool ran = values != nullptr && count > 0 && values[0].data.d_status == GIMP_PDB_SUCCESS;
    gimp_destroy_params(values, count);
    return ran;
}

}  // namespace gimphost
