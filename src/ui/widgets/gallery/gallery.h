// The widget gallery: every widget kind of the set in the program's palette, for looking at and
// for driving from tests. Not part of the product.
#pragma once

#include "ui/widgets/widgets.h"

#include <memory>
#include <string>
#include <vector>

namespace zelvo::ui::gallery {

// File names the gallery shows: a name that would run a command if pasted into a script, and
// names with characters outside the Basic Multilingual Plane.
inline const std::string SCRIPT_NAME = "[exec touch x].jpg";
inline const std::string EMOJI_NAME = "Trip \xF0\x9F\x8C\xB4 2021/IMG_0001 \xF0\x9F\x98\x80.HEIC";

struct Gallery {
    Frame header;
    Button start, back, disabled, plain;
    Label status, image_label;
    std::shared_ptr<tk::Photo> photo;
    Entry date;
    StringVar size_var, keep_var;
    OptionMenu size_menu;
    std::vector<RadioButton> radios;
    std::vector<std::string> radio_values;
    CheckBox remember;
    ProgressBar progress, busy;
    ScrollableFrame rows;
    std::vector<Entry> row_entries;
    TextBox log;
    TreeView tree;
    std::vector<std::string> tree_rows;
    ListBox list;
    Button dialog_button;
    int start_clicks = 0;
    std::string last_size;  // value the option menu's command last received
    std::string dialog_answer;
};

struct GalleryOptions {
    int row_count = 300;  // rows in the scrollable list
};

// Builds the gallery into `root` (title, size and colours included).
std::unique_ptr<Gallery> build(MainWindow& root, const GalleryOptions& options = {});

}  // namespace zelvo::ui::gallery
