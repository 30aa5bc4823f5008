/*
 * Adds 64-bit amounts to narrower player fields without wrapping: AddClamped stops at the field's
 * limit, while WouldOverflow only tells whether the exact sum would leave 32 bits.
 */
#include "game/player_math.h"

#include <algorithm>
#include <limits>

namespace {

template <typename Field>
void AddWithin(Field& field, int64_t amount) {
  constexpr int64_t kLow = std::numeric_limits<Field>::min();
  constexpr int64_t kHigh = std::numeric_limits<Field>::max();
  // Clamp the amount first so that the sum itself cannot overflow 64 bits.
  int64_t step = std::clamp<int64_t>(amount, kLow - kHigh, kHigh - kLow);
  // An int16_t field at 32700 plus 100 makes 32800, which is stored as 32767.
  field = static_cast<Field>(std::clamp<int64_t>(field + step, kLow, kHigh));
}

}  // namespace

void AddClamped(int16_t& field, int64_t amount) { AddWithin(field, amount); }
void AddClamped(int32_t& field, int64_t amount) { AddWithin(field, amount); }

bool WouldOverflow(int32_t field, int64_t amount) {
  constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
  constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
  // Settles huge amounts first, so the sum below stays within 64 bits.
  if (amount > kHigh - kLow || amount < kLow - kHigh) return true;
  int64_t sum = field + amount;
  return sum < kLow || sum > kHigh;
}
