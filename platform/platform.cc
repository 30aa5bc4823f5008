/*
 * Hands out one process-wide Platform, built on the first call.
 */
#include "platform/platform.h"

Platform& platform() {
  static Platform instance;
  return instance;
}
