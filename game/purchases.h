#pragma once

#include "game/shop_items.h"

// The shop's purchase flows. Each shows its own screen, takes its price through the payment
// step, records the gear, raises the player's experience (and strength for the guns) and
// returns to whoever called it.
void BuyOneOff(const OneOffItem& item);
void BuyRifle();
void BuyShotgun();
void BuyAmmunition();

// One item's flow as a plain function, for the menus' tables.
template <const OneOffItem& item>
void Buy() {
  BuyOneOff(item);
}
