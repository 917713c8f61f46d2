#pragma once

#include <cstdint>

namespace morvelti::host {

// What the host file layer reports: an error number of DOS itself, 0 for
// success. A type of its own, so that neither a report code nor a host's
// own error value can pass for one: it is made from a number only on
// purpose, and tells whether it is a failure (`if (error)`).
// A write that takes fewer bytes than it was given is not an error; it is
// reported through the count of bytes written.
class DosError {
 public:
  constexpr DosError() = default;
  constexpr explicit DosError(std::uint16_t number) : number_(number) {}
  /// The DOS error number.
  constexpr std::uint16_t number() const { return number_; }
  /// Whether this is a failure.
  constexpr explicit operator bool() const { return number_ != 0; }
  friend constexpr bool operator==(DosError, DosError) = default;

 private:
  std::uint16_t number_ = 0;
};

inline constexpr DosError kDosOk{0};
inline constexpr DosError kDosFileNotFound{2};
inline constexpr DosError kDosPathNotFound{3};
inline constexpr DosError kDosNoHandles{4};
inline constexpr DosError kDosAccessDenied{5};
inline constexpr DosError kDosInvalidHandle{6};
inline constexpr DosError kDosNotEnoughMemory{8};
inline constexpr DosError kDosNoMoreFiles{18};  // a directory search found no (further) match
inline constexpr DosError kDosWriteProtected{19};
inline constexpr DosError kDosBadUnit{20};
inline constexpr DosError kDosNotReady{21};
inline constexpr DosError kDosBadCommand{22};
inline constexpr DosError kDosCrcError{23};
inline constexpr DosError kDosBadRequestLength{24};
inline constexpr DosError kDosSeekError{25};
inline constexpr DosError kDosUnknownMedia{26};
inline constexpr DosError kDosSectorNotFound{27};
inline constexpr DosError kDosOutOfPaper{28};
inline constexpr DosError kDosWriteFault{29};
inline constexpr DosError kDosReadFault{30};
inline constexpr DosError kDosGeneralFailure{31};
inline constexpr DosError kDosSharingViolation{32};
inline constexpr DosError kDosLockViolation{33};
inline constexpr DosError kDosHandleDiskFull{39};
inline constexpr DosError kDosCannotMake{82};  // no room for a new directory entry
inline constexpr DosError kDosInvalidName{123};
inline constexpr DosError kDosNameTooLong{206};

}  // namespace morvelti::host
