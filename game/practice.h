#pragma once

// Orvald's practice lesson: 25 gold for +10 huntChance and +100 experience, up to 90.
void PracticeLesson();
