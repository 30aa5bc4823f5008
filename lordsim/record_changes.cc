/*
 * Compares two player records through a table of names and member pointers, turning each pair of
 * values into text and comparing the texts. RecordChanges builds the list of differences and
 * ChangeReport formats it. Since the shown text decides, two texts that differ by trailing blanks
 * alone count as equal.
 */
#include "lordsim/record_changes.h"

#include <cstdint>
#include <variant>

namespace {

using Member =
    std::variant<std::string PlayerRecord::*, int16_t PlayerRecord::*, int32_t PlayerRecord::*>;

struct Field {
  const char* name;
  Member member;
};

// Takes the name once, for both the label and the member pointer, so a reported name cannot drift
// from the member it reads. A member left out of the table below would go unreported.
#define FIELD(name) \
  Field { #name, &PlayerRecord::name }

// Every member of PlayerRecord, in record order.
const Field kFields[] = {
    FIELD(playerName),   FIELD(callerName),   FIELD(hitPoints), FIELD(word74),  FIELD(word76),
    FIELD(maxHitPoints), FIELD(weaponNumber), FIELD(text82),    FIELD(word103), FIELD(word105),
    FIELD(word107),      FIELD(gold),         FIELD(bank),      FIELD(defense), FIELD(strength),
    FIELD(charm),        FIELD(word123),      FIELD(word125),   FIELD(level),   FIELD(word129),
    FIELD(armourName),   FIELD(armourNumber), FIELD(deathCode), FIELD(byte155), FIELD(gems),
    FIELD(experience),   FIELD(byte162),      FIELD(byte163),   FIELD(word164), FIELD(lays),
    FIELD(word168),      FIELD(byte170),      FIELD(word171),   FIELD(text173), FIELD(byte179),
    FIELD(hsFlag),       FIELD(text182),      FIELD(word208),   FIELD(kids),    FIELD(timesWon),
    FIELD(byte214),      FIELD(byte215),      FIELD(byte216),   FIELD(byte217), FIELD(byte218),
    FIELD(byte219),      FIELD(byte220),      FIELD(word221),   FIELD(long223), FIELD(word227),
    FIELD(word229),      FIELD(byte231),      FIELD(byte232),   FIELD(byte233), FIELD(byte234),
    FIELD(byte235),
};

#undef FIELD

std::string Shown(const std::string& text) {
  // A text that is empty or all blanks gives npos, and the result is a bare pair of quotes.
  size_t end = text.find_last_not_of(' ');
  return "\"" + text.substr(0, end == std::string::npos ? 0 : end + 1) + "\"";
}

std::string Shown(int32_t number) { return std::to_string(number); }

std::string FieldValue(const PlayerRecord& record, const Member& member) {
  // An int16_t member is promoted to int32_t for the call, so both integer widths share the
  // numeric Shown.
  return std::visit([&record](auto pointer) { return Shown(record.*pointer); }, member);
}

}  // namespace

std::vector<FieldChange> RecordChanges(const PlayerRecord& before, const PlayerRecord& after) {
  std::vector<FieldChange> changes;
  for (const Field& field : kFields) {
    std::string old = FieldValue(before, field.member);
    std::string now = FieldValue(after, field.member);
    if (old != now) changes.push_back({field.name, old, now});
  }
  return changes;
}

std::string ChangeReport(const std::vector<FieldChange>& changes) {
  if (changes.empty()) return "  (no field changed)\n";
  std::string report;
  for (const FieldChange& change : changes)
    report += "  " + change.field + ": " + change.before + " -> " + change.after + "\n";
  return report;
}
