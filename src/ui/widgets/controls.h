// Labels, buttons, entries, text boxes, option menus, radio buttons, check boxes, progress bars
// and scroll bars. Options are plain structs meant for designated initialisers; a colour left
// "" takes the theme's default, sizes are in units.
#pragma once

#include "base/constants.h"
#include "ui/widgets/variables.h"
#include "ui/widgets/widget.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelvo::tk {
class Photo;
}

namespace zelvo::ui {

// ---- Label -------------------------------------------------------------------------------
struct LabelOptions {
    std::string text;
    Font font;
    std::string text_color;
    std::string fg_color = std::string(TRANSPARENT);
    std::string anchor = "center";  // where the text sits when the label is larger
    std::string justify = "center"; // lines of wrapped or multi-line text: left, center, right
    int wraplength = 0;             // units; 0 = no wrapping
    int width = 0, height = 0;      // units; 0 = natural
    std::shared_ptr<tk::Photo> image;
    std::string compound = "center";  // image position against the text
};

class Label : public Widget {
public:
    Label() = default;
    Label(const Widget& parent, const LabelOptions& o = {});
    void set_text(const std::string& text);
    std::string text() const;  // the text as given (byte for byte)
    void set_text_color(const std::string& color);
    void set_font(const Font& font);
    void set_wraplength(int units);
    void set_image(std::shared_ptr<tk::Photo> image);
};

// ---- Button ------------------------------------------------------------------------------
struct ButtonOptions {
    std::string text;
    int width = 140, height = 28;  // units; the button grows when its text needs more
    Font font;
    std::string fg_color;          // fill; TRANSPARENT = the parent's colour
    std::string hover_color;
    std::string text_color;
    std::string text_color_disabled;
    int border_width = 0;
    std::string border_color;
    int corner_radius = -1;
    std::string anchor = "center";
    State state = State::Normal;
    std::shared_ptr<tk::Photo> image;
    std::function<void()> command;

    // These options with a button style's colours and border applied.
    ButtonOptions styled(const ButtonStyle& style) const;
};

class Button : public Widget {
public:
    Button() = default;
    Button(const Widget& parent, const ButtonOptions& o = {});
    void set_text(const std::string& text);
    std::string text() const;
    void set_state(State state);
    State state() const;
    void set_command(std::function<void()> fn);
    void set_colors(const std::string& fg_color, const std::string& hover_color,
                    const std::string& text_color = "");
    // Runs the command as a click would (nothing when disabled).
    void invoke();
};

// ---- Entry -------------------------------------------------------------------------------
struct EntryOptions {
    int width = 140, height = 28;
    Font font;
    std::string fg_color, text_color, border_color;
    int border_width = 2;
    int corner_radius = -1;
    std::string placeholder_text;  // shown while empty; never part of the text or variable
    std::string placeholder_text_color;
    StringVar textvariable;        // invalid = the entry keeps its own
    State state = State::Normal;
    std::string justify = "left";
};

class Entry : public Widget {
public:
    Entry() = default;
    Entry(const Widget& parent, const EntryOptions& o = {});
    std::string get() const;
    void set(const std::string& text);      // replaces the whole text
    void insert(int index, const std::string& text);
    void clear();
    void set_state(State state);
    StringVar variable() const;
    // The inner Tk entry (focus, key events in tests).
    const std::string& entry_path() const;
};

// ---- Text box ----------------------------------------------------------------------------
struct TextBoxOptions {
    int width = 200, height = 200;
    Font font;
    std::string fg_color, text_color, border_color;
    int border_width = 0;
    int corner_radius = -1;
    std::string wrap = "char";  // char, word, none
    bool scrollbar = true;
    bool read_only = false;
};

// A multi-line text area (Tk's text widget in a rounded frame). Indices are Tk text indices
// such as "1.0", "end", "end-1c", "end-50000c".
class TextBox : public Widget {
public:
    TextBox() = default;
    TextBox(const Widget& parent, const TextBoxOptions& o = {});
    void insert(const std::string& index, const std::string& text);
    void append(const std::string& text) { insert("end", text); }
    std::string get(const std::string& from = "1.0", const std::string& to = "end-1c") const;
    void erase(const std::string& from, const std::string& to);
    void clear();
    void see(const std::string& index);
    // Number of characters from `from` to `to` (Tk's count -chars).
    long count_chars(const std::string& from = "1.0", const std::string& to = "end") const;
    // Read-only is Tk's state "disabled": the user cannot type, code still writes (this class
    // lifts the state around its own writes).
    void set_read_only(bool on);
    bool read_only() const;
    void set_state(State state) { set_read_only(state == State::Disabled); }
    const std::string& text_path() const;
    // Binds an event of the text window inside the box, which gets the pointer over the lines
    // (`bind` takes the box's frame).
    void bind_text(const std::string& sequence, std::function<void(const Event&)> fn);
};

// ---- Option menu -------------------------------------------------------------------------
struct OptionMenuOptions {
    std::vector<std::string> values;
    StringVar variable;             // shown and written on selection; never written on creation
    int width = 140, height = 28;
    Font font, dropdown_font;
    std::string fg_color, button_color, button_hover_color, text_color, text_color_disabled;
    std::string dropdown_fg_color, dropdown_hover_color, dropdown_text_color;
    int corner_radius = -1;
    std::string anchor = "w";
    State state = State::Normal;
    std::function<void(const std::string&)> command;  // after a value was chosen
};

class OptionMenu : public Widget {
public:
    OptionMenu() = default;
    OptionMenu(const Widget& parent, const OptionMenuOptions& o = {});
    std::string get() const;
    void set(const std::string& value);  // writes the variable; no command
    void set_values(const std::vector<std::string>& values);
    std::vector<std::string> values() const;
    void set_state(State state);
    // Chooses the value at `index` as the user would (variable written, command run).
    void choose(int index);
    StringVar variable() const;
    const std::string& menu_path() const;
};

// ---- Radio button and check box ----------------------------------------------------------
struct RadioButtonOptions {
    std::string text;
    StringVar variable;   // shared by the buttons of one group
    std::string value;    // written to the variable when chosen
    Font font;
    std::string text_color, fg_color, hover_color, border_color;
    State state = State::Normal;
    std::function<void()> command;
};

class RadioButton : public Widget {
public:
    RadioButton() = default;
    RadioButton(const Widget& parent, const RadioButtonOptions& o = {});
    void select();
    bool selected() const;
    void invoke();
    void set_state(State state);
};

struct CheckBoxOptions {
    std::string text;
    BoolVar variable;     // invalid = the box keeps its own
    Font font;
    std::string text_color, fg_color, hover_color, border_color, checkmark_color;
    int box_size = 24;    // units, width and height of the box
    State state = State::Normal;
    std::function<void()> command;
};

class CheckBox : public Widget {
public:
    CheckBox() = default;
    CheckBox(const Widget& parent, const CheckBoxOptions& o = {});
    bool get() const;
    void select();
    void deselect();
    void toggle();  // as a click: flips and runs the command
    void set_state(State state);
    BoolVar variable() const;
};

// ---- Progress bar and scroll bar ---------------------------------------------------------
enum class Orientation { Horizontal, Vertical };

struct ProgressBarOptions {
    int width = 200, height = 8;
    std::string fg_color;        // trough
    std::string progress_color;  // the bar ("accent")
    int corner_radius = -1;
    bool indeterminate = false;
    Orientation orientation = Orientation::Horizontal;
};

class ProgressBar : public Widget {
public:
    ProgressBar() = default;
    ProgressBar(const Widget& parent, const ProgressBarOptions& o = {});
    void set(double fraction);  // 0.0 .. 1.0
    double get() const;
    void start();               // indeterminate animation
    void stop();
    void set_indeterminate(bool on);
};

struct ScrollBarOptions {
    Orientation orientation = Orientation::Vertical;
    int width = 16;  // thickness, units
    std::string fg_color, button_color, button_hover_color;
};

class ScrollBar : public Widget {
public:
    ScrollBar() = default;
    ScrollBar(const Widget& parent, const ScrollBarOptions& o = {});
    // Links the bar and `target`'s view (yview or xview) both ways.
    void attach(const Widget& target);
};

}  // namespace zelvo::ui
