#pragma once

#include <string>
#include <vector>

// DOS text files: every line ends with CR LF. Each call answers 0 or the errno of the
// first step that failed.

// Creates the file anew, replacing one of that name.
int WriteTextFile(const std::string& path, const std::vector<std::string>& lines);

// Adds the lines at the end of the file, creating it when missing. A last line left
// without its line end gets one first. A final ^Z (followed by nothing but ^Z and line ends),
// where a DOS program stops reading, stays after the lines, as it was.
int AppendTextLines(const std::string& path, const std::vector<std::string>& lines);
