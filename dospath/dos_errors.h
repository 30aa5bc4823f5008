/*
 * Plain compile-time integers let code return and compare failures by DOS number; zero is not
 * among them, so a function that returns one of these can keep 0 for success.
 */
#pragma once

// The DOS error numbers the kit's error trap works with.
namespace dos_error {
constexpr int kIllegalFunction = 5;
constexpr int kOverflow = 6;
constexpr int kOutOfMemory = 7;
constexpr int kSubscriptOutOfRange = 9;
constexpr int kLineBufferOverflow = 23;
constexpr int kBadFileName = 52;
constexpr int kFileNotFound = 53;
constexpr int kDeviceIo = 57;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;
constexpr int kBadRecordNumber = 63;
constexpr int kBadFileNameLong = 64;
constexpr int kTooManyFiles = 67;
constexpr int kDeviceUnavailable = 68;
constexpr int kPermissionDenied = 70;
constexpr int kPathFileAccess = 75;
constexpr int kPathNotFound = 76;
}  // namespace dos_error
