#pragma once
// What a call raises, for tests that pin the exact message of a refusal.
#include <stdexcept>
#include <string>

namespace mwtest {

// The message of the E that CALL raises; "(no error)" when it returns. Any other exception
// passes through and fails the test.
template <class E = std::runtime_error, class F>
std::string ErrorOf(F&& call) {
  try {
    call();
  } catch (const E& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace mwtest
