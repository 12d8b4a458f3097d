// Test output names an error's kind rather than showing its byte.
#pragma once

#include <ostream>

#include "base/result.hpp"

namespace trellune {

inline void PrintTo(ErrorKind kind, std::ostream* out) {
  switch (kind) {
    case ErrorKind::Other:
      *out << "Other";
      return;
    case ErrorKind::Invalid:
      *out << "Invalid";
      return;
    case ErrorKind::Parse:
      *out << "Parse";
      return;
    case ErrorKind::TooLarge:
      *out << "TooLarge";
      return;
    case ErrorKind::Refused:
      *out << "Refused";
      return;
  }
  *out << "ErrorKind(" << static_cast<int>(kind) << ")";
}

}  // namespace trellune
