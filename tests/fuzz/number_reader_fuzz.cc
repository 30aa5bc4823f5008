// The number at the start of a drop-file line, and the two forms numbers are shown in.
#include <string>

#include "lord/number_text.h"
#include "tests/fuzz/fuzz_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int64_t value = ReadNumber(Bytes(data, size));
  // What is shown reads back as the same number.
  if (ReadNumber(BareNumber(value)) != value) __builtin_trap();
  if (ReadNumber(SignedNumber(value)) != value) __builtin_trap();
  return 0;
}
