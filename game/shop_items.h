#pragma once

#include <array>
#include <cstdint>

#include "game/game_state.h"

// A screen's lines of text, at most three; those not used are null.
using Lines = std::array<const char*, 3>;

// An item the hunter buys once a visit: the flag that records it, its price, the experience
// it adds and whether it raises the hunt's chance, and its screens. "{price}" in the offer
// shows the price.
struct OneOffItem {
  int16_t GearFlags::*flag;
  int32_t price;
  int32_t experience;
  bool raisesChance;
  const char* alreadyHave;
  const char* offer;
  Lines confirmation;
};

inline constexpr OneOffItem kLicense{
    &GearFlags::hasLicense,
    25,
    250,
    false,
    "You already have a license!",
    "|2|Do you want to purchase a license?|10|  Y/N  |2|(|15|{price}|2| gold)",
    {"You've purchased an all around license (good for everything)",
     "You are now able to hunt what you please, and your", "Experience has raised."}};

inline constexpr OneOffItem kSticker{
    &GearFlags::hasSticker,
    25,
    250,
    false,
    "You already have a conservation sticker!",
    "|2|Do you want to purchase a conservation sticker?|10|  Y/N|2| (|15|{price} |2|gold)",
    {"Now that you have your conservation sticker, you",
     "will be able to hunt (if you have a license).", "Your Experience has raised."}};

inline constexpr OneOffItem kMap{
    &GearFlags::hasMap,
    10,
    50,
    true,
    "You already have a map!",
    "|2|Do you want to purchase a map?|10|  Y/N|2| (|15|{price}|2| gold)",
    {"You're Experience has risen since the purchase of your map.",
     "You're also more likely to be successful on the hunt."}};

inline constexpr OneOffItem kSurvivalKit{
    &GearFlags::hasSurvivalKit,
    100,
    100,
    false,
    "You already have a survival kit!",
    "|2|Do you want to purchase a survival kit?|10|  Y/N  |2|(|15|{price} |2|gold)",
    {"Your chances of survival in case of bad weather have increased.",
     "Your Experience has also risen."}};

inline constexpr OneOffItem kKnife{
    &GearFlags::hasKnife,
    50,
    75,
    false,
    "You already have a knife!",
    "|2|Do you want to purchase a knife?|10|  Y/N |2|(|15|{price}|2| gold)",
    {"With the purchase of the knife, you will be able to cut your game faster.",
     "Your Experience has also increased."}};

inline constexpr OneOffItem kBinoculars{
    &GearFlags::hasBinoculars,
    100,
    100,
    true,
    "You already have binoculars!",
    "|2|Do you want to purchase a pair of binoculars?|10|  Y/N  |2|(|15|{price}|2| gold)",
    {"With the purchase of the binoculars, your chances of success are",
     "greater.  Plus your Experience has increased."}};
