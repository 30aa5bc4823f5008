#pragma once

#include <string>

// Letters a to z made upper case, as DOS does; other characters stay.
std::string UpperCase(const std::string& text);

// A directory answer as a path that ends in a backslash: C:\LORD and C:\LORD\ both give
// C:\LORD\. A final slash (a Linux answer) counts as that separator and becomes the
// backslash, so /srv/lord and /srv/lord/ give /srv/lord\ as well.
std::string DirectoryPath(const std::string& answer);

// A directory answer without its final backslash or slash.
std::string WithoutFinalSeparator(const std::string& answer);

// The Linux path that a DOS or Linux path names. A drive letter and colon stand for the
// root, a backslash is a separator like the slash, and each name is matched exactly first
// and then without regard to letter case (the first such name in sorted order); a name
// found neither way is kept as written. A relative path is taken from base_dir.
std::string LinuxPath(const std::string& path, const std::string& base_dir);
