// The run's last look at its inputs and outputs before the summary, reading no file: each file
// whose output stands for it is still as its job read it, each output the run published is still
// as the run left it, and nothing under the input folders is new since the scan. Whatever fails
// was not processed as the report would otherwise say.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/opened_file.h"

namespace zelvo::run {

// Every path the scan's walk met under the input folders: the folders it listed, the files they
// held and the entries it named instead (not read, not a regular file, a link it passed over).
using MetEntries = std::unordered_set<std::string>;

// Names the run passes over without a word wherever they lie.
bool never_handled(std::string_view filename);

// True when the file `path` names can be read now and differs from `read` in size or
// modification time. A file gone since is not changed: its output holds what it held.
bool changed_since(const std::string& path, const platform::FileState& read);

// True when the entry at `path`, an output as the run left it (`published`), differs from it now
// in size or modification time, or is no longer a file that can be read.
bool changed_since_published(const std::string& path, const platform::FileState& published);

// Walks `tops` as the scan does and returns, in walk order, each entry it meets that is not in
// `met`: a file, an entry the walk would name, or a folder, which stands for everything below it.
std::vector<std::string> entries_appeared(const std::vector<std::string>& tops, const MetEntries& met);

}  // namespace zelvo::run
