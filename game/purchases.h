#pragma once

// The shop's purchase flows. Each shows its own screen, takes its price through the payment
// step, records the gear, raises the player's experience (and strength for the guns) and
// returns to whoever called it.
void BuyRifle();
void BuyShotgun();
void BuyAmmunition();
void BuyLicense();
void BuySticker();
void BuyMap();
void BuySurvivalKit();
void BuyKnife();
void BuyBinoculars();
