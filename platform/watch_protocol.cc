/*
 * Packs a text screen, a status record and a hang-up reason into byte frames, and rebuilds them on
 * the receiving side from a byte stream cut at arbitrary points. A frame is a type byte, a 16-bit
 * length with the low byte first, and the payload. Take gathers bytes and passes each complete
 * frame to Apply, which picks the decoder by type. A screen frame holds either the whole screen or
 * only changes, so a whole one has to arrive before any changes are accepted. The first bad frame
 * ends decoding for good.
 */
#include "platform/watch_protocol.h"

namespace {

// Screen payload: flags, the cursor's cell and whether it is shown, then runs of cells,
// each its first cell, its length and two bytes per cell.
constexpr uint8_t kWholeScreen = 1;
constexpr size_t kScreenHead = 4;
constexpr size_t kRunHead = 4;
// A run takes in a gap this short rather than start a new one: a run's head costs as much.
constexpr int kGapToBridge = 2;

// Node 2 bytes, time left 2, idle time 8 and the length of the kind 1.
constexpr size_t kStatusHead = 13;

void Put16(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// The casts to unsigned keep a byte of 80h or more from sign-extending into the rest; the result
// is 0 to 65535, and a caller that wants a signed value narrows it itself.
int Get16(const std::string& in, size_t at) {
  return static_cast<uint8_t>(in[at]) | static_cast<uint8_t>(in[at + 1]) << 8;
}

// The length field has 16 bits, so a payload must stay within 65535 bytes.
std::string Frame(char type, const std::string& payload) {
  std::string frame(1, type);
  Put16(frame, static_cast<int>(payload.size()));
  return frame + payload;
}

bool CellDiffers(const VideoMemory* before, const VideoMemory& now, int cell) {
  if (before == nullptr) return true;
  return before->cells[2 * cell] != now.cells[2 * cell] ||
         before->cells[2 * cell + 1] != now.cells[2 * cell + 1];
}

}  // namespace

std::string StatusFrame(const WatchStatus& status) {
  std::string payload;
  Put16(payload, status.node);
  Put16(payload, status.timeLeft);
  const auto since = static_cast<uint64_t>(status.idleSince);
  for (int shift = 0; shift < 64; shift += 8) payload += static_cast<char>((since >> shift) & 0xFF);
  // Its length travels in one byte, hence the cut at 255. The name needs no length: it runs to the
  // end of the payload.
  const std::string kind = status.kind.substr(0, 255);
  payload += static_cast<char>(kind.size());
  payload += kind;
  payload += status.name.substr(0, watch::kLargestPayload - payload.size());
  return Frame(watch::kStatusFrame, payload);
}

std::string ScreenFrame(const VideoMemory* before, const VideoMemory& now) {
  std::string runs;
  for (int cell = 0; cell < watch::kCells;) {
    if (!CellDiffers(before, now, cell)) {
      ++cell;
      continue;
    }
    int end = cell + 1;  // one past the run's last differing cell
    // The limit moves along with end. With cells 10 and 13 changed, the gap of two is bridged into
    // one run of 4 cells from 10; with 10 and 14 changed, two runs result.
    for (int next = end; next < watch::kCells && next <= end + kGapToBridge; ++next)
      if (CellDiffers(before, now, next)) end = next + 1;
    Put16(runs, cell);
    Put16(runs, end - cell);
    runs.append(reinterpret_cast<const char*>(&now.cells[2 * cell]), 2 * (end - cell));
    cell = end;
  }
  const bool cursorMoved = before == nullptr || before->cursorCell != now.cursorCell ||
                           before->cursorShown != now.cursorShown;
  // An empty string, not an empty frame, means there is nothing to send.
  if (runs.empty() && !cursorMoved) return {};
  std::string payload(1, static_cast<char>(before == nullptr ? kWholeScreen : 0));
  Put16(payload, now.cursorCell);
  payload += static_cast<char>(now.cursorShown ? 1 : 0);
  return Frame(watch::kScreenFrame, payload + runs);
}

std::string HangUpFrame(watch::HangUp why) {
  return Frame(watch::kHangUpFrame, std::string(1, static_cast<char>(why)));
}

bool WatchedScreen::Take(const char* bytes, size_t size) {
  if (broken_) return false;
  pending_.append(bytes, size);
  size_t at = 0;
  while (pending_.size() - at >= watch::kHeaderSize) {
    const size_t length = static_cast<size_t>(Get16(pending_, at + 1));
    // Checked before waiting for the payload, so an oversized length is refused from the header
    // alone.
    if (length > watch::kLargestPayload) {
      broken_ = true;
      break;
    }
    // The rest of this frame is still to come; its start stays in pending_ for the next call.
    if (pending_.size() - at < watch::kHeaderSize + length) break;
    if (!Apply(pending_[at], pending_.substr(at + watch::kHeaderSize, length))) {
      broken_ = true;
      break;
    }
    at += watch::kHeaderSize + length;
  }
  pending_.erase(0, at);
  return !broken_;
}

bool WatchedScreen::Apply(char type, const std::string& payload) {
  if (hangUp_ != watch::HangUp::kNone) return false;  // nothing comes after the last word
  if (type == watch::kHangUpFrame) return ApplyHangUp(payload);
  if (type == watch::kScreenFrame) return ApplyScreen(payload);
  if (type == watch::kStatusFrame) return ApplyStatus(payload);
  return false;
}

bool WatchedScreen::ApplyScreen(const std::string& payload) {
  if (payload.size() < kScreenHead) return false;
  const bool whole = (payload[0] & kWholeScreen) != 0;
  if (!whole && !hasScreen_) return false;  // changes to a screen never seen
  // Runs go into a copy, so a payload that fails halfway leaves the current screen untouched.
  VideoMemory next = video_;
  next.cursorCell = static_cast<uint16_t>(Get16(payload, 1));
  next.cursorShown = payload[3] != 0;
  for (size_t at = kScreenHead; at < payload.size();) {
    if (payload.size() - at < kRunHead) return false;
    const int first = Get16(payload, at);
    const int count = Get16(payload, at + 2);
    at += kRunHead;
    if (first + count > watch::kCells || payload.size() - at < 2u * count) return false;
    payload.copy(reinterpret_cast<char*>(&next.cells[2 * first]), 2 * count, at);
    at += 2u * count;
  }
  video_ = next;
  hasScreen_ = true;
  return true;
}

bool WatchedScreen::ApplyStatus(const std::string& payload) {
  if (payload.size() < kStatusHead) return false;
  const size_t kindLength = static_cast<uint8_t>(payload[12]);
  if (payload.size() < kStatusHead + kindLength) return false;
  WatchStatus status;
  // Narrowing to 16 bits brings negative values back: -1 travels as FF FF, reads as 65535 and
  // becomes -1 again.
  status.node = static_cast<int16_t>(Get16(payload, 0));
  status.timeLeft = static_cast<int16_t>(Get16(payload, 2));
  uint64_t since = 0;
  for (int i = 7; i >= 0; --i) since = since << 8 | static_cast<uint8_t>(payload[4 + i]);
  status.idleSince = static_cast<int64_t>(since);
  status.kind = payload.substr(kStatusHead, kindLength);
  status.name = payload.substr(kStatusHead + kindLength);
  status_ = status;
  hasStatus_ = true;
  return true;
}

bool WatchedScreen::ApplyHangUp(const std::string& payload) {
  if (payload.size() != 1) return false;
  const auto why = static_cast<watch::HangUp>(payload[0]);
  // Any other value breaks the stream, kNone included, since Apply takes that to mean no hang-up
  // has come.
  if (why != watch::HangUp::kFellBehind && why != watch::HangUp::kWatchersFull) return false;
  hangUp_ = why;
  return true;
}
