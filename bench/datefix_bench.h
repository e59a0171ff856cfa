// Opening time of the manual date-fix dialog with many copies, measured in a child process with
// a window of its own (under a private Xvfb when this process has no display).
#pragma once

namespace zelvo::bench {

// Child mode: opens the dialog over `files` copies and prints "open_s=... all_rows_s=...".
int run_datefix_child(int files);
// Runs the child and prints datefix_dialog_<n>_files_s= (and the time to build every row).
void measure_datefix(int files);

}  // namespace zelvo::bench
