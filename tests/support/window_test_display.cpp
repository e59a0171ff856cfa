// Linked into every window test program (*_gui_test): where a display is required, one that
// cannot be opened fails the whole program before its first test.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/display_required.h"

namespace {

class DisplayCheck : public ::testing::Environment {
public:
    void SetUp() override {
        if (!zelvo::test::display_required()) return;
        const char* name = std::getenv("DISPLAY");
        ASSERT_TRUE(opens()) << "no display can be opened (DISPLAY " << (name ? "\"" + std::string(name) + "\"" : "unset")
                             << "): window tests must run here, not be skipped";
    }

private:
    // Xlib loaded at run time, so the tests link nothing extra.
    static bool opens() {
        void* lib = dlopen("libX11.so.6", RTLD_NOW);
        if (!lib) return false;
        auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(lib, "XOpenDisplay"));
        auto close = reinterpret_cast<int (*)(void*)>(dlsym(lib, "XCloseDisplay"));
        void* display = open && close ? open(nullptr) : nullptr;
        if (display) close(display);
        dlclose(lib);
        return display != nullptr;
    }
};

::testing::Environment* const display_check = ::testing::AddGlobalTestEnvironment(new DisplayCheck);

}  // namespace
