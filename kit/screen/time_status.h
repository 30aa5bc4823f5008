/*
 * Declares the session's minute count, its timeout endings and the status row.
 */
#pragma once

#include <cstdint>

int16_t MinuteOfDay();
void UpdateTimeLeft();
void TimeCheck(int16_t kind);
void StatusLine();
