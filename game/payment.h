#pragma once

#include <cstdint>
#include <string>

enum class Payment { kPay, kDeclined };
// The ammunition flow clears the screen before the bank instead of after it.
enum class PaymentForm { kStandard, kAmmunition };

// How every purchase and the lesson take their price: kPay once gold covers it (the caller
// then lowers gold), kDeclined when the player refuses the bank. After each bank visit the
// price is compared again, so no purchase takes gold below zero.
Payment PaymentStep(int32_t price, PaymentForm form = PaymentForm::kStandard);

// "You do not have enough money for this!" and the offer of the bank; answers "Y" or "N".
std::string NotEnoughGold();
