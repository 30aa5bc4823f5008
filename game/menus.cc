/*
 * Draws the main and hunting menus and sends each key to its activity. Both loops redraw their
 * screen on every pass, so an activity need not restore it, and an unknown key merely draws the
 * menu again. Q in the hunting menu returns to the main loop; the main loop itself is left only
 * through a confirmed quit, which goes to ReturnToLord and does not come back.
 */
#include "game/menus.h"

#include "game/farewell.h"
#include "game/guide.h"
#include "game/help.h"
#include "game/hunts.h"
#include "game/keys.h"
#include "game/practice.h"
#include "game/shop.h"
#include "game/stats_bank.h"
#include "kit/screen/input.h"
#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"

namespace {

void DrawMainMenu() {
  ClearScreen();
  WriteColored(10, 0, 0, "Gorsewald v1.01", 1);
  WriteColored(1, 0, 0, "A hunting trip for LORD, rebuilt to run on Linux boards.", 1);
  WriteColored(1, 0, 0, "Linux edition by the crew of The Gorsewald Lodge BBS.", 1);
  WriteColored(1, 0, 0, "Pass it on freely; the woods are big enough for everyone.", 1);
  MoveCursor(6, 28);
  WriteColored(10, 0, 0, "Gorsewald v1.01", 1);
  MoveCursor(7, 32);
  WriteColored(5, 0, 0, "(freeware)", 1);
  MoveCursor(10, 31);
  WritePiped("|10|(|5|G|10|)|2|o hunting", 0);
  MoveCursor(11, 31);
  WritePiped("|10|(|5|H|10|)|2|elp!", 0);
  MoveCursor(12, 31);
  WritePiped("|10|(|5|V|10|)|2|iew Stats", 0);
  MoveCursor(13, 31);
  WritePiped("|10|(|5|Q|10|)|2|uit (bum!)", 0);
  MoveCursor(15, 31);
  WritePiped("|2|Choice|10|:  ", 0);
  MoveCursor(18, 31);
  WriteColored(8, 0, 0, "Support board:", 1);
  MoveCursor(19, 28);
  WriteColored(2, 0, 0, "The Gorsewald Lodge BBS", 1);
  MoveCursor(20, 31);
  WriteColored(2, 0, 0, "(555) 555-0142", 1);
  MoveCursor(21, 29);
  WriteColored(2, 0, 0, "Sysop: Warden Hollis", 0);
}

void DrawHuntingMenu() {
  ClearScreen();
  MoveCursor(3, 25);
  WriteColored(10, 0, 0, "Gorsewald v1.01", 1);
  MoveCursor(4, 25);
  WriteColored(7, 0, 0, "as you are time warped...", 1);
  MoveCursor(6, 25);
  WriteColored(10, 0, 0, "Hunting Menu", 1);
  // Eight items starting at row 8 take rows 8 to 15, leaving row 16 empty above the prompt on row
  // 17. The letters shown must agree with the tests in HuntingMenu.
  static const char* const kItems[] = {
      "|10|(|5|H|10|)|2|unting aides/supplies",
      "|10|(|5|P|10|)|2|ractice skills",
      "|10|(|5|T|10|)|2|alk to guide",
      "|10|(|5|D|10|)|2|eer hunting",
      "|10|(|5|G|10|)|2|rouse hunting",
      "|10|(|5|B|10|)|2|ear hunting",
      "|10|(|5|S|10|)|2|tats",
      "|10|(|5|Q|10|)|2|uit to Main",
  };
  int16_t row = 8;
  for (const char* item : kItems) {
    MoveCursor(row++, 25);
    WritePiped(item, 0);
  }
  MoveCursor(17, 25);
  WritePiped("|2|Choice|10|:  ", 0);
}

}  // namespace

void MainMenu() {
  for (;;) {
    DrawMainMenu();
    ReadKey(run().session.lastKey);
    run().session.lastKey = UpperCase(run().session.lastKey);
    // An activity's pause overwrites lastKey, so these tests have to stay one else-if chain. As
    // separate ifs, leaving the help pages with a V would open the statistics as well.
    if (run().session.lastKey == "G") {
      HuntingMenu();
    } else if (run().session.lastKey == "H") {
      ShowHelp();
    } else if (run().session.lastKey == "V") {
      ShowStats();
    } else if (run().session.lastKey == "Q") {
      // Comes back only on N; the next pass clears the question away with the rest of the screen.
      ConfirmQuit();
    }
  }
}

void HuntingMenu() {
  for (;;) {
    DrawHuntingMenu();
    // A local string, unlike the main menu's lastKey, so pauses inside the activities leave it
    // alone.
    std::string choice = ReadUpperKey();
    if (choice == "H") {
      SuppliesMenu();
    } else if (choice == "P") {
      PracticeLesson();
    } else if (choice == "D") {
      DeerHunt();
    } else if (choice == "B") {
      BearHunt();
    } else if (choice == "G") {
      GrouseHunt();
    } else if (choice == "T") {
      GuideHotSpots();
    } else if (choice == "S") {
      ShowStats();
    } else if (choice == "Q") {
      return;
    }
  }
}

void ConfirmQuit() {
  for (;;) {
    // Any key but Y or N writes the question again at the same place, over itself.
    MoveCursor(16, 31);
    WriteColored(2, 0, 0, "Really quit!? (", 0);
    WriteColored(10, 0, 0, "Y", 0);
    WriteColored(2, 0, 0, "/", 0);
    WriteColored(10, 0, 0, "N", 0);
    WriteColored(2, 0, 0, ")", 0);
    ReadKey(run().session.lastKey);
    // This key is not upper-cased, hence both cases. ReturnToLord never returns, so the N test is
    // reached only when the answer was not Y.
    if (run().session.lastKey == "y" || run().session.lastKey == "Y") ReturnToLord();
    if (run().session.lastKey == "n" || run().session.lastKey == "N") return;
  }
}
