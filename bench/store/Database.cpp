/*
 * Checks the type of a value read from a row and hands it back as a plain C++ type, throwing Error
 * when it does not fit.
 */
#include "Database.h"

#include <cmath>

namespace store {

int64_t integer(const Value& v, const char* what) {
  if (const auto* n = std::get_if<int64_t>(&v)) return *n;
  throw Error(std::string(what) + " is not a whole number");
}

// A whole number passes too, so an int64 3 comes back as 3.0; infinity and NaN throw.
double real(const Value& v, const char* what) {
  if (const auto* d = std::get_if<double>(&v)) {
    if (std::isfinite(*d)) return *d;
  } else if (const auto* n = std::get_if<int64_t>(&v)) {
    return double(*n);
  }
  throw Error(std::string(what) + " is not a finite number");
}

std::string text(const Value& v, const char* what) {
  if (const auto* t = std::get_if<std::string>(&v)) return *t;
  throw Error(std::string(what) + " is not text");
}

bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

}  // namespace store
