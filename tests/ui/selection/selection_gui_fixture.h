// What the selection pages' window tests share: the main window with a temporary folder as the
// only root of its folder trees, scripted message boxes, dialogs answered as they open, and rows
// found by their names.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tk/message_box.h"
#include "ui/selection/file_system_tree.h"
#include "ui/selection/step1_select_inputs.h"
#include "ui/selection/step2_select_output.h"
#include "ui/shell/shell_gui_fixture.h"

namespace zelvo::test {

inline const std::string EMOJI = "\xF0\x9F\x8E\x89";
// The names phones and people give folders and files.
inline const std::vector<std::string> ODD_NAMES = {"Été 2021", "写真", EMOJI + " Party", "-leading dash",
                                                   "with space", "[exec touch x]"};

// Answers the standard boxes without showing them and keeps what they said.
struct ScriptedBoxes {
    std::vector<tk::MessageBoxCall> calls;
    std::deque<bool> answers;  // for yes/no questions, in order; No when none is left
    tk::MessageBoxHook hook() {
        return [this](const tk::MessageBoxCall& c) {
            calls.push_back(c);
            if (c.kind != tk::MessageKind::YesNo || answers.empty()) return false;
            bool a = answers.front();
            answers.pop_front();
            return a;
        };
    }
};

class SelectionGuiTest : public ShellGuiTest {
protected:
    void SetUp() override {
        ShellGuiTest::SetUp();
        if (!interp) return;
        std::filesystem::create_directories(root.path());
    }

    ui::AppOptions selection_options() {
        auto o = options();
        std::string r = root.path().string();
        o.list_drives = [r] { return std::vector<platform::Drive>{{r, false}}; };
        return o;
    }
    void make_selection_app() { make_app(selection_options()); }

    ui::Step1SelectInputs& inputs_page() {
        return dynamic_cast<ui::Step1SelectInputs&>(*app->frames.at("Step1SelectInputs"));
    }
    ui::Step2SelectOutput& output_page() {
        return dynamic_cast<ui::Step2SelectOutput&>(*app->frames.at("Step2SelectOutput"));
    }

    // The row under `parent` whose text is `name`; "" when none.
    static std::string row(const ui::FileSystemTree& t, const std::string& parent, const std::string& name) {
        for (const auto& r : t.tree.children(parent))
            if (t.tree.text(r) == name) return r;
        return "";
    }
    static std::vector<std::string> row_texts(const ui::FileSystemTree& t, const std::string& parent) {
        std::vector<std::string> out;
        for (const auto& r : t.tree.children(parent)) out.push_back(t.tree.text(r));
        return out;
    }
    // Opens a row as the keyboard does: focus on it, then Return.
    void open_row(ui::FileSystemTree& t, const std::string& item) {
        // Return toggles: an open row is closed first so that Return opens it again.
        if (t.tree.is_open(item)) t.tree.set_open(item, false);
        interp->update();
        t.tree.focus_force();
        interp->update();
        t.tree.set_focus_item(item);
        interp->call({"event", "generate", t.tree.path(), "<KeyPress-Return>"});
        interp->update();
    }
    // Opens the rows along `names` below the root and returns the last one.
    std::string open_path(ui::FileSystemTree& t, const std::vector<std::string>& names) {
        std::string item = t.tree.children("").at(0);
        open_row(t, item);
        for (const auto& n : names) {
            item = row(t, item, n);
            EXPECT_FALSE(item.empty()) << n;
            if (item.empty()) return "";
            open_row(t, item);
        }
        return item;
    }
    // Selects the named folders directly below the root row and presses "Add Selected".
    void add_from_root(const std::vector<std::string>& names) {
        auto& t = *inputs_page().tree;
        std::string top = t.tree.children("").at(0);
        if (!t.tree.is_open(top)) open_row(t, top);
        std::vector<std::string> rows;
        for (const auto& n : names) rows.push_back(row(t, top, n));
        t.tree.selection_set(rows);
        inputs_page().btn_add.invoke();
    }

    // Dialogs answered as they open: each step waits for a popup with its title, then acts on
    // it. The steps run inside the dialogs' own waits.
    struct DialogStep {
        std::string title;
        std::function<void(const std::string& window)> act;
    };
    void answer_dialogs(std::vector<DialogStep> steps) {
        script_ = std::deque<DialogStep>(steps.begin(), steps.end());
        // One watch at a time: a second would act on the same dialogs from inside the first's steps.
        if (!polling_) poll_dialogs();
    }
    bool dialogs_done() const { return script_.empty(); }
    std::vector<std::string> titles_seen;

    // The first window below `root_window` whose text contains `part`.
    std::string find_containing(const std::string& root_window, const std::string& part) {
        for (const auto& w : descendants(root_window)) {
            auto t = interp->call({w, "cget", "-text"});
            if (t.ok && t.text().find(part) != std::string::npos) return w;
        }
        return "";
    }
    void invoke(const std::string& window) {
        ASSERT_FALSE(window.empty());
        interp->call({window, "invoke"});
    }
    void press_button(const std::string& window, const std::string& text) { invoke(find_by_text(window, text)); }
    // Asks the window to close as its title bar's close button does.
    void close_by_title_bar(const std::string& window) {
        std::string script = interp->text("wm", "protocol", window, "WM_DELETE_WINDOW");
        if (script.empty()) interp->call({"destroy", window});
        else interp->call({"uplevel", "#0", script});
    }

    void shot(const std::string& name) {
        screenshot(name);
    }

    TempDir root;

private:
    void poll_dialogs() {
        polling_ = !script_.empty();
        if (!polling_) return;
        for (const auto& w : app->window().popup_windows()) {
            const std::string title = interp->text("wm", "title", w);
            if (title != script_.front().title || !interp->window_exists(w)) continue;
            interp->update();
            DialogStep step = script_.front();
            script_.pop_front();
            titles_seen.push_back(title);
            step.act(w);
            break;
        }
        interp->after(20, [this] { poll_dialogs(); });
    }
    std::deque<DialogStep> script_;
    bool polling_ = false;
};

}  // namespace zelvo::test
