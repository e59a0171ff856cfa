// The main window until the wizard window takes its place: the program's title, colours and
// welcome picture in a plain Tk window.
#include <tcl.h>
#include <tk.h>

#include <stdexcept>
#include <vector>

#include "app/constants.h"
#include "app/main_window_factory.h"
#include "app/window_icon.h"
#include "assets/assets.h"
#include "platform/platform.h"

namespace zelvo {

namespace {

class PlainMainWindow : public MainWindow {
public:
    PlainMainWindow() {
        auto exe = platform::executable_path();
        Tcl_FindExecutable(exe ? exe->c_str() : nullptr);
        interp_ = Tcl_CreateInterp();
        if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
            std::string why = Tcl_GetStringResult(interp_);
            Tcl_DeleteInterp(interp_);
            throw std::runtime_error("Tk cannot start: " + why);
        }
        const auto& bg = WIN11_COLORS.at("light").bg;
        run({"wm", "title", ".", "Zelvorant"});
        run({"wm", "geometry", ".", "1100x750"});
        run({".", "configure", "-background", bg});
        if (auto png = base64_decode(WELCOME_LOGO_B64)) {
            Tcl_Obj* data = Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(png->data()), static_cast<int>(png->size()));
            if (eval({obj("image"), obj("create"), obj("photo"), obj("zelvo_welcome"), obj("-format"), obj("png"), obj("-data"), data}) == TCL_OK)
                run({"label", ".logo", "-image", "zelvo_welcome", "-background", bg, "-borderwidth", "0"});
        }
        run({"label", ".version", "-text", std::string(APP_VERSION), "-background", bg, "-foreground", "gray40"});
        run({"pack", ".logo", "-expand", "1"});
        run({"pack", ".version", "-side", "bottom", "-pady", "12"});
    }

    ~PlainMainWindow() override {
        if (interp_) Tcl_DeleteInterp(interp_);
    }

    void after(std::chrono::milliseconds delay, std::function<void()> callback) override {
        auto* cb = new std::function<void()>(std::move(callback));
        Tcl_CreateTimerHandler(static_cast<int>(delay.count()), &PlainMainWindow::fire, cb);
    }

    void apply_icon_file(const std::string& ico_path) override { apply_window_icon(interp_, ".", ico_path); }

    void withdraw() override { run({"wm", "withdraw", "."}); }

    void mainloop() override {
        while (Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(0);
    }

private:
    static void fire(ClientData data) {
        std::unique_ptr<std::function<void()>> cb(static_cast<std::function<void()>*>(data));
        try {
            (*cb)();
        } catch (...) {
            // A timer's error ends only that timer.
        }
    }

    static Tcl_Obj* obj(const std::string& s) { return Tcl_NewStringObj(s.data(), static_cast<int>(s.size())); }

    int eval(std::vector<Tcl_Obj*> objs) {
        for (auto* o : objs) Tcl_IncrRefCount(o);
        int rc = Tcl_EvalObjv(interp_, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
        for (auto* o : objs) Tcl_DecrRefCount(o);
        return rc;
    }

    void run(std::initializer_list<std::string> words) {
        std::vector<Tcl_Obj*> objs;
        for (const auto& w : words) objs.push_back(obj(w));
        if (eval(objs) != TCL_OK) throw std::runtime_error(Tcl_GetStringResult(interp_));
    }

    Tcl_Interp* interp_ = nullptr;
};

}  // namespace

std::unique_ptr<MainWindow> create_main_window() { return std::make_unique<PlainMainWindow>(); }

}  // namespace zelvo
