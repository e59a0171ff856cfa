#include "app/message_box.h"

#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace zelvo {

namespace {

void find_executable_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto exe = platform::executable_path();
        Tcl_FindExecutable(exe ? exe->c_str() : nullptr);
    });
}

int eval(Tcl_Interp* interp, std::initializer_list<std::string_view> words) {
    std::vector<Tcl_Obj*> objs;
    for (std::string_view w : words) objs.push_back(Tcl_NewStringObj(w.data(), static_cast<int>(w.size())));
    for (auto* o : objs) Tcl_IncrRefCount(o);
    int rc = Tcl_EvalObjv(interp, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
    for (auto* o : objs) Tcl_DecrRefCount(o);
    return rc;
}

// An interpreter with Tk loaded and its main window hidden; null when Tk cannot start.
Tcl_Interp* make_tk_interp(std::string* why) {
    find_executable_once();
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
        if (why) *why = Tcl_GetStringResult(interp);
        Tcl_DeleteInterp(interp);
        return nullptr;
    }
    // Tk's `send` would let any client of the X display run scripts here while the box waits.
    eval(interp, {"rename", "send", ""});
    Tcl_ResetResult(interp);
    return interp;
}

}  // namespace

bool display_available(std::string* why) {
    Tcl_Interp* interp = make_tk_interp(why);
    if (!interp) return false;
    eval(interp, {"destroy", "."});
    Tcl_DeleteInterp(interp);
    return true;
}

bool show_standalone_message_box(const std::string& title, const std::string& message, platform::MessageIcon icon) {
    Tcl_Interp* interp = make_tk_interp(nullptr);
    bool shown = false;
    if (interp) {
        eval(interp, {"wm", "withdraw", "."});
        // Title and message travel as their own words: no text of theirs is read as a script.
        const char* icon_name = icon == platform::MessageIcon::error     ? "error"
                                : icon == platform::MessageIcon::warning ? "warning"
                                                                         : "info";
        shown = eval(interp, {"tk_messageBox", "-type", "ok", "-icon", icon_name, "-title", title, "-message",
                              message}) == TCL_OK;
        eval(interp, {"destroy", "."});
        Tcl_DeleteInterp(interp);
    }
    if (!shown) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
        std::fflush(stderr);
    }
    return shown;
}

namespace {
void tk_box_hook(std::string_view title, std::string_view text, platform::MessageIcon icon) {
    show_standalone_message_box(std::string(title), std::string(text), icon);
}
}  // namespace

void install_tk_message_box() { platform::set_message_box_hook(&tk_box_hook); }

}  // namespace zelvo
