// The dialog after a run that lets the user type the capture dates still missing. The object
// keeps the typed dates after its window is gone.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/constants.h"
#include "ui/review/date_fix_rows.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/frames.h"
#include "ui/widgets/variables.h"
#include "ui/widgets/windows.h"

namespace zelvo::ui {

struct PreviewPicture;

class ManualFixDialog {
public:
    // `failed_files`: output paths of the copies without a capture date, in the run's order.
    // Builds and shows the window and returns at once; the caller waits with win.wait() and
    // then reads result_data.
    ManualFixDialog(const Widget& master, std::vector<std::string> failed_files, const Palette& colors);
    ~ManualFixDialog();
    ManualFixDialog(const ManualFixDialog&) = delete;
    ManualFixDialog& operator=(const ManualFixDialog&) = delete;

    // Copies the folder entry's text into every date entry of the folder (nothing when empty).
    void apply_folder_date(const std::string& folder);
    // Writes `val` into the copy's date entry unless it is empty.
    void apply_single_date(std::size_t row, const std::string& val);
    // Each copy of the folder gets its modification date as read now; a copy that cannot be
    // read is passed over.
    void apply_folder_modified_dates(const std::string& folder);
    // Shows the copy's photo or a frame of its video in the preview column. The picture is made
    // away from the GUI thread, so a slow file never freezes the window.
    void show_preview(const std::string& filepath);
    void show_fallback_image(const std::string& msg);
    // "Process Repairs": checks every entry, asks or warns, stores result_data and closes.
    void on_process();
    // "Continue without Date": asks, and on Yes closes with no dates.
    void on_skip();
    // The close box and Escape: close at once, unless dates were typed and the user keeps them.
    void on_close();
    // Copies whose date entry holds more than blanks.
    std::size_t typed_dates() const;

    // The text of a copy's date entry ("" for a path not listed).
    std::string entry_text(const std::string& path) const;
    void set_entry_text(const std::string& path, const std::string& text);
    // Rows with widgets so far; rows further down are built as the list scrolls towards them.
    std::size_t rows_built() const { return built_; }
    // Builds every row now (tests, and a user who scrolls to the end).
    void build_all_rows();

    Toplevel win;
    // Output path -> capture-date text ("YYYY:MM:DD 12:00:00"), in the dialog's order; empty
    // when the user goes on without dates.
    std::vector<std::pair<std::string, std::string>> result_data;

    // Where the video previews' FFmpeg is, and how long it may take.
    std::string ffmpeg_path = FFMPEG_PATH();
    std::chrono::milliseconds preview_timeout{10000};

    struct Row {
        std::string path;
        std::size_t group = 0;
        ModDate mod;             // read when the row is built
        std::string text;        // the entry's text until the entry exists
        Frame frame;
        Button name_btn, use_mod_btn;
        Label mod_lbl;
        Entry entry;
    };
    struct Group {
        std::string folder;
        std::vector<std::size_t> rows;
        StringVar var;
        Frame frame;
        Label label;
        Button use_mod_btn, apply_btn;
        Entry entry;
    };

    std::vector<FolderGroup> files_by_folder;
    std::vector<Group> groups;
    std::vector<Row> rows;  // in the dialog's order: folder by folder, file by file
    ScrollableFrame scroll;
    Frame preview_frame;
    Label preview_lbl;
    Button btn_skip, btn_process;

private:
    struct PreviewState;

    void build_rows_up_to(std::size_t count);
    void build_group(std::size_t g);
    void build_row(std::size_t i);
    // Builds the next rows while the view nears the end of what is built.
    void watch_scroll();
    // A control of row `row` took the keyboard focus: the list shows it.
    void on_row_focus(const std::string& target, std::size_t row);
    void set_preview(const LabelOptions& o);
    void show_picture(const PreviewPicture& pic);
    const Group* group_of(const std::string& folder) const;

    Palette colors_;
    std::unordered_map<std::string, std::size_t> row_of_;
    std::size_t built_ = 0;
    std::shared_ptr<PreviewState> preview_;
};

}  // namespace zelvo::ui
