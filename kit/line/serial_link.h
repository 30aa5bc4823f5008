#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The kit's side of the serial link: opening it at start-up and the seven operations, each
// followed by the carrier-lost handler when the operation raised the event.
void StartSerial();
// Answers 0, or the DOS error number of a direct port that could not be opened.
int OpenComm(int16_t port, int16_t& fossilAnswer, int16_t dataBits, int16_t parity, int32_t speed,
             int16_t handshake, int16_t fossil);
void CommCarrierWatch(int16_t mode);
void CommSendString(std::string_view text);
int16_t CommCharsWaiting();
int16_t CommReadChar();
void CommSetDTR(int16_t state);
// Closes the port; from then on a lost carrier runs no handler.
void CloseComm();
// The session's last text, just before the port is closed: a caller already gone has
// nothing left to end, so the carrier-lost handler is disarmed first.
void CommSendParting(std::string_view text);
// Hands the caller what the link holds. The door calls it whenever it is about to wait
// (for a key, the caller's answer or a pause), so a screen leaves in one piece.
void FlushLink();
