// The kit's cursor and the running links, described for the state dumps.
#include "shell/run_probe.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "data/error_report_context.h"
#include "data/error_sink.h"
#include "platform/graphics/screen.h"
#include "platform/input/window_cursor.h"
#include "presentation/text_windows.h"
#include "shell/kit_error_sink.h"
#include "shell/main_interpreter_seam.h"
#include "shell/runtime.h"
#include "tools/download_job.h"

namespace tarn {

namespace {

// Builds the name and value pairs that the state dumps show: the window and cursor state as text,
// and for each runtime link the class of the object behind it. Rectangle writes a rectangle as
// "LEFT TOP RIGHT BOTTOM", or "" when its query gave nothing. ClassName demangles through the C++
// ABI and strips the namespaces. Implementation joins the two and marks a link whose object is not
// the one the running game owns for that role. DescribeRunningLinks gathers each expected object
// first and then compares by address.
std::string Rectangle(bool set, const CursorClipRect& rect) {
    if (!set) return "";
    return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " + std::to_string(rect.right) + " " +
           std::to_string(rect.bottom);
}

// The class's own name, without its namespaces.
std::string ClassName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, so the unique_ptr frees it with std::free; on
    // failure status is non-zero and the pointer is null.
    const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                           std::free);
    // When demangling fails the raw mangled name is used.
    const std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Only the part after the last "::" stays: "tarn::link::MapState" gives "MapState".
    const size_t colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

// The class behind `link` (its dynamic class where it has one); `home`, when given, is the object it must be.
template <class T> std::string Implementation(const T* link, const T* home = nullptr) {
    if (!link) return "null";
    // typeid on the dereferenced pointer gives the dynamic class when T is polymorphic, and T
    // itself otherwise.
    std::string name = ClassName(typeid(*link));
    // Identity is by address, so an equal copy of the game's record still counts as another
    // object.
    if (home && link != home) name += " (not the running game's)";
    return name;
}

} // namespace

std::vector<std::pair<std::string, std::string>> DescribeKitCursor() {
    int x = 0, y = 0;
    // Starting from 0,0, the conversion leaves the client area's top-left corner in screen pixels.
    WinClientToScreen(&x, &y);
    CursorClipRect clip, sdlRect;
    const bool clipped = WinGetCursorClip(&clip);
    const bool sdlClipped = WinGetSdlMouseRect(&sdlRect);
    int display[4];
    const bool displayKnown = ScreenGetWindowDisplayRect(display);
    return {{"windowDisplay", Rectangle(displayKnown, {display[0], display[1], display[2], display[3]})},
            {"cursorShown", WinIsCursorShown() ? "1" : "0"},
            {"sdlCursorShown", WinSdlCursorShown() ? "1" : "0"},
            {"windowOrigin", std::to_string(x) + " " + std::to_string(y)},
            {"cursorClip", Rectangle(clipped, clip)},
            {"sdlMouseRect", Rectangle(sdlClipped, sdlRect)}};
}

// Every member of RuntimeLinks is a pointer: one added there must be described here too.
static_assert(sizeof(RuntimeLinks) == 18 * sizeof(void*), "describe the new link in DescribeRunningLinks");

std::vector<std::pair<std::string, std::string>> DescribeRunningLinks(const Runtime& runtime) {
    const RuntimeLinks& links = runtime.links;
    // The map state record serves as both the event world and the map chips, so both expected
    // pointers come from runtime.mapState, each converted to its own interface.
    const link::EventWorld* eventWorld = &runtime.mapState;
    const link::MapChips* mapChips = &runtime.mapState;
    const link::SoundManager* soundManager = &runtime.soundManager;
    const link::MapState* mapState = &runtime.mapStateLink;
    const link::DownloadJob* downloadJob = &TheDownloadJob();
    const ErrorSink* kitSink = &TheKitErrorSink();
    // The explicit Database and CommonEventList name T so that the link and its home convert to
    // one pointer type. A null clock reads "the system's" rather than "null", and links with no
    // given home are never marked.
    return {
        {"DataBase", Implementation<Database>(links.DataBase, &TheUserDatabase())},
        {"CDataBase", Implementation<Database>(links.CDataBase, &TheVariableDatabase())},
        {"SysDataBase", Implementation<Database>(links.SysDataBase, &TheSystemDatabase())},
        {"mapState", Implementation(links.mapState, mapState)},
        {"soundManager", Implementation(links.soundManager, soundManager)},
        {"inputState", Implementation(links.inputState)},
        {"downloadJob", Implementation(links.downloadJob, downloadJob)},
        {"window", Implementation(links.window)},
        {"mainInterpreter", Implementation(links.mainInterpreter)},
        // None stands for the system's own clock, which the readers then use.
        {"clock", links.clock ? Implementation(links.clock) : "the system's"},
        {"commonEvents", Implementation<CommonEventList>(links.commonEvents, &runtime.commonEventList)},
        {"eventWorld", Implementation(links.eventWorld, eventWorld)},
        {"transitionScreen", Implementation(links.transitionScreen)},
        {"messageCodes", Implementation(links.messageCodes)},
        {"frameInput", Implementation(links.frameInput)},
        {"mapChips", Implementation(links.mapChips, mapChips)},
        {"messageWindow", Implementation(links.messageWindow)},
        {"choiceWindow", Implementation(links.choiceWindow)},
        {"interpreterSeam", Implementation(TheMainInterpreter())},
        {"errorSink", Implementation(&CurrentErrorSink(), kitSink)},
        {"errorReportContext",
         Implementation<ErrorReportContext>(&CurrentErrorReportContext(), &runtime.errorReportContext)},
    };
}

} // namespace tarn
