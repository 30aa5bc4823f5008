#pragma once

// Which of the standard streams the program was started with.
struct StandardStreams {
  bool input = true;
  bool output = true;
  bool error = true;
};

// Puts /dev/null on every standard stream that was closed, before anything else opens a
// file: otherwise the first file opened would take descriptor 0, 1 or 2 and be mistaken
// for the caller's connection (or be written to as one). Says which were open.
StandardStreams MakeStandardStreamsSafe();
