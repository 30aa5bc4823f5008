#pragma once

// Orvald's hot spots: four random tips once per run (+10 huntChance up to 90, +100
// experience); later visits only bring the reminder.
void GuideHotSpots();
