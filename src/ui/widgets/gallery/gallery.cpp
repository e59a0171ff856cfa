/*
 * Fills a main window with sample widgets: a header bar above a grid of cards with buttons,
 * choices, progress bars, a photo, a scrolling list, a log, a tree and a list box. Parents are
 * created before their children, and handles needed later are stored in the returned Gallery. Some
 * callbacks write to that Gallery through a raw pointer, so the caller must keep it alive as long
 * as those widgets can fire. The photo is optional and may be null.
 */
#include "ui/widgets/gallery/gallery.h"

#include <vips/vips8>

#include <cmath>

#include "base/image_library.h"

namespace zelvo::ui::gallery {

namespace {

// A reference into the shared table, not a copy; at() throws if the "light" entry is missing.
const Palette& colors() { return WIN11_COLORS.at("light"); }

// The card itself is gridded into the parent, but its title is packed inside it. Further children
// must therefore be packed too, since Tk refuses to mix pack and grid in one container.
Frame card(const Widget& parent, const std::string& title, int row, int column) {
    const Palette& c = colors();
    Frame f(parent, {.fg_color = c.surface, .corner_radius = 10});
    f.grid({.row = row, .column = column, .sticky = "nsew", .padx = 10, .pady = 10});
    Label(f, {.text = title, .font = {"Segoe UI", 16, BOLD}, .text_color = c.text, .anchor = "w"})
        .pack({.fill = Fill::X, .padx = 15, .pady = {12, 6}});
    return f;
}

// A small picture made by libvips: a colour ramp with a disc, to show photos in labels.
std::shared_ptr<tk::Photo> demo_photo(tk::Interp& in) {
    if (!image_library_ready()) return nullptr;
    try {
        // Each pixel holds its own coordinates: band 0 is x, band 1 is y. The bands below are
        // computed from these two.
        vips::VImage xy = vips::VImage::xyz(320, 200);
        vips::VImage x = xy[0], y = xy[1];
        // Red grows from left to right and green from top to bottom: x = 319 gives about 254, so
        // the ramp stays within a byte.
        vips::VImage r = x * (255.0 / 320);
        vips::VImage g = y * (255.0 / 200);
        // Distance from the centre (160, 100). Pixel (200, 130) is 50 away, inside the disc of 70,
        // and gets blue 255; outside the disc blue is 90.
        vips::VImage d = ((x - 160) * (x - 160) + (y - 100) * (y - 100)).pow(0.5);
        vips::VImage b = (d < 70).ifthenelse(255, 90);
        // The arithmetic leaves floating-point bands, which become 8-bit here.
        vips::VImage rgb = r.bandjoin(g).bandjoin(b).cast(VIPS_FORMAT_UCHAR);
        // copy() changes the image's description, not its pixels: it marks the three bands as
        // sRGB.
        rgb = rgb.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        // 160 x 100 keeps the source's 8:5 ratio. libvips computes lazily, so errors in the steps
        // above may first appear here, which is why this call is inside the try.
        return tk::Photo::from_image(in, rgb, px(160), px(100));
    } catch (const vips::VError&) {
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<Gallery> build(MainWindow& root, const GalleryOptions& options) {
    const Palette& c = colors();
    tk::Interp& in = root.interp();
    auto g = std::make_unique<Gallery>();
    // The callbacks capture this pointer because `g` is moved out to the caller; the Gallery
    // object stays at the same address.
    Gallery* gp = g.get();
    root.set_title("Zelvorant widgets");
    root.set_geometry(1200, 800);
    root.set_bg_color(c.bg);
    root.grid_columnconfigure(0, {.weight = 1});
    // The body's row takes the spare height, so the header in row 0 keeps its own.
    root.grid_rowconfigure(1, {.weight = 1});

    // Header: a flat surface bar with a step indicator made of labels.
    g->header = Frame(root, {.height = 60, .fg_color = c.surface, .corner_radius = 0});
    g->header.grid({.row = 0, .column = 0, .sticky = "ew"});
    Frame nav(g->header, {.fg_color = std::string(TRANSPARENT)});
    nav.pack({.fill = Fill::Both, .expand = true, .padx = 20, .pady = 15});
    const char* steps[] = {"Zelvorant", " Step 1 ", "--->", " Step 2 ", "--->", " Step 3 ", "--->", " Processing"};
    // The bound must match the number of steps. Items 0 and 3, the name and " Step 2 ", are bold
    // and dark, the rest grey.
    for (int i = 0; i < 8; ++i) {
        bool marked = i == 0 || i == 3;
        Label(nav, {.text = steps[i], .font = {"Segoe UI Variable Display", 18, marked ? BOLD : NORMAL},
                    .text_color = marked ? c.text : "gray60"})
            .pack({.side = Side::Left, .fill = Fill::X, .expand = true});
    }

    Frame body(root, {.fg_color = std::string(TRANSPARENT)});
    body.grid({.row = 1, .column = 0, .sticky = "nsew", .padx = 10, .pady = 10});
    // Equal weights share out only the spare width; the uniform group also makes the three columns
    // equally wide whatever their contents ask for.
    for (int col = 0; col < 3; ++col) body.grid_columnconfigure(col, {.weight = 1, .uniform = "cards"});
    body.grid_rowconfigure(0, {.weight = 0});
    // The upper cards keep their natural height, and the list, log and tree below grow with the
    // window.
    body.grid_rowconfigure(1, {.weight = 1});

    // Buttons.
    Frame buttons = card(body, "Buttons", 0, 0);
    // The status label is created further down. That works because the callback reads gp->status
    // on a click, not while the button is made.
    g->start = Button(buttons, {.text = "Start", .width = 200, .height = 50, .font = {"Segoe UI", 18, BOLD},
                                .fg_color = c.accent, .hover_color = c.accent_hover, .command = [gp] {
                                    ++gp->start_clicks;
                                    gp->status.set_text("Start pressed " + std::to_string(gp->start_clicks) + "x");
                                }});
    g->start.pack({.pady = 6});
    Frame pair(buttons, {.fg_color = std::string(TRANSPARENT)});
    pair.pack({.pady = 6});
    // The options type is written out because styled() is called on it, which a bare braced list
    // does not allow.
    g->back = Button(pair, ButtonOptions{.text = "Back", .command = [gp] { gp->status.set_text("Back pressed"); }}
                               .styled(BTN_SECONDARY));
    g->back.pack({.side = Side::Left, .padx = 6});
    g->disabled = Button(pair, {.text = "Disabled", .fg_color = c.accent, .state = State::Disabled});
    g->disabled.pack({.side = Side::Left, .padx = 6});
    g->plain = Button(buttons, {.text = SCRIPT_NAME, .fg_color = std::string(TRANSPARENT), .hover_color = c.bg,
                                .text_color = c.text, .anchor = "w"});
    g->plain.pack({.fill = Fill::X, .padx = 15, .pady = 2});
    g->status = Label(buttons, {.text = "Nothing pressed yet", .font = {"Segoe UI", 12}, .text_color = "gray60"});
    g->status.pack({.pady = {2, 12}});

    // Choices: entry, option menu, radio buttons, check box.
    Frame choices = card(body, "Choices", 0, 1);
    g->date = Entry(choices, {.width = 120, .height = 28, .placeholder_text = "YYYYMMDD"});
    g->date.pack({.padx = 15, .pady = 4, .anchor = "w"});
    // Matches one of the menu's values. last_size is set by the menu's command, so this starting
    // choice is not written to it here.
    g->size_var = StringVar("720 (Recommended)");
    g->size_menu = OptionMenu(choices, {.values = {"skip", "as original", "480", "720 (Recommended)", "1080",
                                                   "2160", EMOJI_NAME},
                                        .variable = g->size_var,
                                        .width = 240,
                                        .fg_color = c.accent,
                                        .command = [gp](const std::string& v) { gp->last_size = v; }});
    g->size_menu.pack({.padx = 15, .pady = 4, .anchor = "w"});
    g->radio_values = {"/photos/IMG_0001.JPG", "/photos/" + EMOJI_NAME, "SKIP_ALL"};
    // Starts on the first value. The radio buttons share this variable, so choosing one clears the
    // others.
    g->keep_var = StringVar(g->radio_values[0]);
    // Runs parallel to radio_values, so both need the same length and order. The null entry stands
    // for EMOJI_NAME, which is not a literal.
    const char* radio_texts[] = {"IMG_0001.JPG", nullptr, "Skip all (don't process)"};
    for (size_t i = 0; i < g->radio_values.size(); ++i) {
        // True for the last value only: i = 2 of three. It gets the italic grey look.
        bool skip = i + 1 == g->radio_values.size();
        g->radios.emplace_back(choices, RadioButtonOptions{.text = radio_texts[i] ? radio_texts[i] : EMOJI_NAME,
                                                           .variable = g->keep_var,
                                                           .value = g->radio_values[i],
                                                           .font = skip ? Font{"Segoe UI", 11, ITALIC}
                                                                        : Font{"Consolas", 11},
                                                           .text_color = skip ? "gray60" : c.text});
        g->radios.back().pack({.padx = 20, .pady = 1, .anchor = "w"});
    }
    g->remember = CheckBox(choices, {.text = "Don't ask me again", .text_color = c.text});
    g->remember.pack({.padx = 15, .pady = {6, 12}, .anchor = "w"});

    // Progress and a photo.
    Frame prog = card(body, "Progress", 0, 2);
    g->progress = ProgressBar(prog, {.width = 300, .progress_color = c.accent});
    g->progress.set(0.6);
    g->progress.pack({.padx = 15, .pady = 8});
    g->busy = ProgressBar(prog, {.width = 300, .progress_color = c.accent, .indeterminate = true});
    g->busy.pack({.padx = 15, .pady = 8});
    g->busy.start();
    // Null when libvips is not ready or fails; the label is created either way.
    g->photo = demo_photo(in);
    g->image_label = Label(prog, {.text = "", .image = g->photo});
    g->image_label.pack({.pady = 4});
    g->dialog_button = Button(prog, {.text = "Open dialog", .width = 150, .fg_color = c.accent});
    g->dialog_button.pack({.pady = {4, 12}});

    // A long scrollable list of rows.
    Frame list_card = card(body, "Scrollable list", 1, 0);
    g->rows = ScrollableFrame(list_card, {.width = 300, .height = 250, .fg_color = std::string(TRANSPARENT)});
    g->rows.pack({.fill = Fill::Both, .expand = true, .padx = 10, .pady = {0, 10}});
    // Rows alternate between two fills, and a row count of 0 leaves the list empty.
    for (int i = 0; i < options.row_count; ++i) {
        Frame row(g->rows, {.fg_color = i % 2 ? c.surface : c.bg, .corner_radius = 6});
        row.pack({.fill = Fill::X, .padx = 4, .pady = 2});
        Label(row, {.text = "IMG_" + std::to_string(1000 + i) + ".JPG", .font = {"Segoe UI", 11},
                    .text_color = c.text, .anchor = "w"})
            .pack({.side = Side::Left, .fill = Fill::X, .expand = true, .padx = 8});
        Entry e(row, {.width = 90, .height = 25, .placeholder_text = "YYYYMMDD"});
        // Packed to the right before the button, so the entry takes the outer edge and the button
        // sits to its left.
        e.pack({.side = Side::Right, .padx = 5, .pady = 3});
        // The callback copies the handle `e`, because the loop variable ends with each pass; the
        // copy refers to the same entry. It is mutable because set() is not const.
        Button(row, ButtonOptions{.text = "Use Mod", .width = 65, .height = 25,
                                  .command = [e]() mutable { e.set("20240101"); }}
                        .styled(BTN_SECONDARY))
            .pack({.side = Side::Right, .padx = 5});
        g->row_entries.push_back(e);
    }

    // A read-only log in a text box.
    Frame log_card = card(body, "Text box", 1, 1);
    g->log = TextBox(log_card, {.width = 300, .height = 250, .font = {"Consolas", 12}, .fg_color = c.surface,
                                .text_color = c.text, .border_color = c.border, .border_width = 1});
    g->log.pack({.fill = Fill::Both, .expand = true, .padx = 10, .pady = {0, 10}});
    // The remainders keep the day and second to one digit after the fixed zero: i = 8 gives day
    // 09, i = 9 goes back to 01, and i = 40 gives 05 and second 00.
    for (int i = 1; i <= 40; ++i)
        g->log.append("2024-05-0" + std::to_string(1 + i % 9) + " 12:00:0" + std::to_string(i % 10) +
                      " - INFO - Converted IMG_" + std::to_string(1000 + i) + ".JPG\n");
    g->log.append("2024-05-09 12:01:00 - INFO - " + SCRIPT_NAME + "\n");
    g->log.set_read_only(true);
    // Scrolling is not an edit, so it works on the read-only box.
    g->log.see("end");

    // Plain tree view and list box.
    Frame lists = card(body, "Tree and list", 1, 2);
    // "Treeview" is the class's own style name, so this affects other tree views in the
    // interpreter that use the default style.
    configure_style(in, "Treeview",
                    {{"-background", c.surface}, {"-foreground", c.text}, {"-fieldbackground", c.surface},
                     {"-borderwidth", "0"}});
    map_style(in, "Treeview", "-background", {{"selected", c.accent}});
    map_style(in, "Treeview", "-foreground", {{"selected", "white"}});
    // A box of its own lets the tree and its scroll bar sit side by side below the card's title.
    Frame tree_box(lists, {.fg_color = std::string(TRANSPARENT)});
    tree_box.pack({.fill = Fill::Both, .expand = true, .padx = 10});
    g->tree = TreeView(tree_box, {.height = 6});
    g->tree.pack({.side = Side::Left, .fill = Fill::Both, .expand = true});
    ScrollBar tree_sb(tree_box, {});
    tree_sb.pack({.side = Side::Right, .fill = Fill::Y});
    tree_sb.attach(g->tree);
    std::string drive = g->tree.insert("", "/", {"/"}, true);
    g->tree_rows.push_back(drive);
    // A braced list in a range-for needs elements of one type, hence std::string around the
    // literals.
    for (const std::string& name : {std::string("DCIM"), SCRIPT_NAME, EMOJI_NAME, std::string("Pictures")}) {
        std::string id = g->tree.insert(drive, name, {"/" + name});
        g->tree_rows.push_back(id);
        // A row needs a child to show an expand arrow. This child's id is not recorded, so
        // tree_rows holds five ids: the drive, then its four folders.
        g->tree.insert(id, "loading...", {});
    }
    g->list = ListBox(lists, {.height = 4, .font = {"Segoe UI", 11}, .select_bg = c.accent});
    g->list.pack({.fill = Fill::X, .padx = 10, .pady = 10});
    for (const std::string& name : {std::string("/home/user/DCIM"), "/home/user/" + SCRIPT_NAME,
                                    "/home/user/" + EMOJI_NAME})
        g->list.append(name);
    return g;
}

}  // namespace zelvo::ui::gallery
