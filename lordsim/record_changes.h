#pragma once

#include <string>
#include <vector>

#include "lord/player_dat.h"

// One field of a player record whose value differs between two readings of it.
struct FieldChange {
  std::string field;
  std::string before;
  std::string after;
  bool operator==(const FieldChange&) const = default;
};

// The fields whose values differ, in record order. Texts are shown quoted without their
// trailing blanks.
std::vector<FieldChange> RecordChanges(const PlayerRecord& before, const PlayerRecord& after);

// One line per change, "  gold: 500 -> 475", or a line saying that nothing changed.
std::string ChangeReport(const std::vector<FieldChange>& changes);
