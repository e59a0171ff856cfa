/*
 * Sets a Tk window's icon by running Tcl commands built word by word, so that no path is parsed as
 * script. It first checks that the window exists, then asks Tk for the windowing system. On win32
 * the file path goes straight to Tk; elsewhere the file is read, its PNG taken out and passed
 * through a temporary photo image.
 */
#include "app/window_icon.h"

#include <tcl.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "app/app_icon.h"

namespace zelvo {

namespace {

std::optional<std::string> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

// Uses up the objects it is given: a new object starts with a count of zero, so the decrement
// after the call frees it unless Tcl kept a reference. Callers must not touch an object again
// afterwards.
int eval_objs(Tcl_Interp* interp, const std::vector<Tcl_Obj*>& objs) {
    for (auto* o : objs) Tcl_IncrRefCount(o);
    int rc = Tcl_EvalObjv(interp, static_cast<int>(objs.size()), const_cast<Tcl_Obj**>(objs.data()), TCL_EVAL_GLOBAL);
    for (auto* o : objs) Tcl_DecrRefCount(o);
    return rc;
}

Tcl_Obj* str(const std::string& s) { return Tcl_NewStringObj(s.data(), static_cast<int>(s.size())); }

}  // namespace

bool apply_window_icon(Tcl_Interp* interp, const std::string& window, const std::string& ico_path) {
    if (!interp) return false;
    if (eval_objs(interp, {str("winfo"), str("exists"), str(window)}) != TCL_OK ||
        std::string(Tcl_GetStringResult(interp)) != "1")
        return false;
    if (eval_objs(interp, {str("tk"), str("windowingsystem")}) != TCL_OK) return false;
    if (std::string(Tcl_GetStringResult(interp)) == "win32")
        return eval_objs(interp, {str("wm"), str("iconbitmap"), str(window), str(ico_path)}) == TCL_OK;

    auto ico = read_whole(ico_path);
    if (!ico) return false;
    auto png = png_from_ico(*ico);
    if (!png) return false;
    Tcl_Obj* data = Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(png->data()), static_cast<int>(png->size()));
    if (eval_objs(interp, {str("image"), str("create"), str("photo"), str("-format"), str("png"), str("-data"), data}) != TCL_OK)
        return false;
    // Copied at once, because the next command replaces the interpreter's result.
    std::string photo = Tcl_GetStringResult(interp);
    // The window manager gets a copy of the pixels; the photo is not needed afterwards.
    bool ok = eval_objs(interp, {str("wm"), str("iconphoto"), str(window), str(photo)}) == TCL_OK;
    // Runs whether or not the icon was set, so the photo does not stay behind in the interpreter;
    // ok already holds the outcome.
    eval_objs(interp, {str("image"), str("delete"), str(photo)});
    return ok;
}

}  // namespace zelvo
