#include "game/payment.h"

#include "game/keys.h"
#include "game/stats_bank.h"
#include "kit/files/player_record.h"
#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"

Payment PaymentStep(int32_t price, PaymentForm form) {
  bool afterBank = false;
  while (run().player.gold < price) {
    // The bank's screen is still up in the ammunition form; the offer comes on a clean one.
    if (afterBank && form == PaymentForm::kAmmunition) ClearScreen();
    if (NotEnoughGold() == "N") return Payment::kDeclined;
    if (form == PaymentForm::kAmmunition) ClearScreen();
    BankMenu();
    if (form == PaymentForm::kStandard) ClearScreen();
    afterBank = true;
  }
  return Payment::kPay;
}

std::string NotEnoughGold() {
  MoveCursor(16, 1);
  WriteColored(12, 0, 0, "You do not have enough money for this!", 0);
  MoveCursor(18, 1);
  WritePiped("|2|Do you want to go to the bank?  |10|Y/N", 0);
  return std::string(1, ReadAnswer("YN"));
}
