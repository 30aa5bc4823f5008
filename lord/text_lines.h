#pragma once

#include <string>
#include <vector>

// LORD's text files as lines. Each line is written with CR LF; on reading, CR LF, a lone CR
// or a lone LF ends a line, and a last line without its end counts, as the door reads them.
std::string JoinTextLines(const std::vector<std::string>& lines);
std::vector<std::string> SplitTextLines(const std::string& bytes);
