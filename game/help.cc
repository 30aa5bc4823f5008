/*
 * Shows two fixed pages of coloured text, one after the other, each held until a key is pressed.
 * The pages are tables of lines, and one template draws both; it takes the line count from the
 * array's type, so a line can be added without changing a number elsewhere.
 */
#include "game/help.h"

#include "game/keys.h"
#include "kit/screen/screen_output.h"

namespace {

struct HelpLine {
  int16_t colour;  // 0: written with WritePiped
  const char* text;
};

// Eighteen lines starting at row 5 fill rows 5 to 22. The pause prompt goes to row 24, so a page
// has room for 19 lines before the prompt would overwrite one.
constexpr HelpLine kPageOne[] = {
    {10, "Gorsewald, v1.01"},
    {2, ""},
    {2, "User help/documentation:"},
    {2, ""},
    {2, "Well, first of all, this is an IGM produced for LORD using:"},
    {10, "The Lodge Door Kit for Linux, made by the Gorsewald Lodge crew"},
    {2, ""},
    {2, "This Linux edition was written by Warden Hollis, of:"},
    {0, "|10|The Gorsewald Lodge Crew|2|, who build small doors for big woods."},
    {2, ""},
    {2, "Anyway, this IGM is pretty much self-explanatory, just follow the"},
    {2, "menus and you should do all right.  But here's some basics you'll need"},
    {2, "to know:"},
    {2, "You will need a license for whatever animal you're hunting."},
    {2, "You will always need a gun, ammo, and a conservation sticker no matter what"},
    {2, "you're hunting.  You should be able to figure the rest out on your own."},
    {2, "Oh, try practicing and buying unnecessary items, they will help you."},
    {2, ""},
};

constexpr HelpLine kPageTwo[] = {
    {2, "The home of this edition, its support board, is:"},
    {10, "The Gorsewald Lodge BBS, (555) 555-0142, a Linux-run board"},
    {2, "You will find updates to the game there."},
    {2, "Its sysop, Warden Hollis, is the programmer of this edition."},
    {2, "I know this game doesn't exactly fit into the time period of"},
    {2, "LORD, but what the hell, imagine you're time warped or something. :)"},
    {2, "All I can say is have fun!"},
    {2, ""},
    {2, "If you have comments, suggestions, questions, or anything, email me at:"},
    {2, "Leave mail for Warden Hollis on The Gorsewald Lodge BBS."},
    {2, ""},
    {2, "Thanks for playing this IGM!"},
    {2, "-- Warden Hollis, The Gorsewald Lodge"},
};

// The page from row 5; every line ends the row except the page's last when `lastOpen`.
template <size_t N>
void ShowPage(const HelpLine (&lines)[N], bool lastOpen) {
  ClearScreen();
  MoveCursor(5, 1);
  for (size_t i = 0; i < N; ++i) {
    // The flag is 0 only for the final line of a page left open: on page two, the thirteenth line
    // leaves the cursor on row 17 behind the signature.
    int16_t newline = lastOpen && i + 1 == N ? 0 : 1;
    // Colour 0 is a marker here, not a colour to draw in: such a text carries its own codes, like
    // |10| and |2|.
    if (lines[i].colour == 0) {
      WritePiped(lines[i].text, newline);
    } else {
      WriteColored(lines[i].colour, 0, 0, lines[i].text, newline);
    }
  }
  // Without this wait the next page would clear the screen before the first could be read.
  PauseForKey();
}

}  // namespace

void ShowHelp() {
  ShowPage(kPageOne, false);
  ShowPage(kPageTwo, true);
}
