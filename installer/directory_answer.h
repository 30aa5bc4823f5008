#pragma once

#include <string>

// A directory answer as a path that ends in a backslash: C:\LORD and C:\LORD\ both give
// C:\LORD\. A final slash (a Linux answer) counts as that separator and becomes the
// backslash, so /srv/lord and /srv/lord/ give /srv/lord\ as well.
std::string DirectoryPath(const std::string& answer);

// A directory answer without its final backslash or slash.
std::string WithoutFinalSeparator(const std::string& answer);
