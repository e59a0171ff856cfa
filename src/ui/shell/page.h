// A wizard page: a frame in the main window's page container, built once, raised by name.
#pragma once

#include "ui/widgets/frames.h"

namespace zelvo::ui {

class ZelvorantApp;

class Page {
public:
    virtual ~Page() = default;
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    Frame& frame() { return frame_; }
    ZelvorantApp& controller() const { return *controller_; }

    // Pages that refresh themselves whenever they are raised override both.
    virtual bool has_on_show() const { return false; }
    virtual void on_show() {}
    // The window is closing while work is in progress; it closes once the work has stopped.
    virtual void on_closing() {}
    // The least room, in pixels, that shows every control of the page whole.
    virtual int min_width() { return frame_.req_width(); }
    virtual int min_height() { return frame_.req_height(); }

protected:
    // The page's frame: transparent, in `parent`.
    Page(const Widget& parent, ZelvorantApp& controller);

private:
    ZelvorantApp* controller_;
    Frame frame_;
};

}  // namespace zelvo::ui
