// The database that the database field of the database commands names, in the current Runtime.
#include "events/command_database.h"

#include "shell/runtime.h"

namespace tarn {

Database* DatabaseByCommandNumber(int32_t number) {
    RuntimeLinks& links = CurrentRuntime().links;
    switch (number) {
    case 0:
        return links.CDataBase;
    case 1:
        return links.SysDataBase;
    case 2:
        return links.DataBase;
    default:
        return nullptr;
    }
}

} // namespace tarn
