// Stopping long work from outside: the caller holds a flag, the work looks at it between
// its steps and gives up with ECancelled, leaving what it was given as it was.
#pragma once

#include <atomic>
#include <stdexcept>

namespace fq {

// Thrown by work that saw its cancel flag raised.
class ECancelled : public std::runtime_error {
public:
  ECancelled() : std::runtime_error("Cancelled") {}
};

// Raised once, from any thread; read by the work between steps.
class TCancelFlag {
public:
  void Cancel() noexcept { FCancelled.store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool Cancelled() const noexcept { return FCancelled.load(std::memory_order_relaxed); }

private:
  std::atomic<bool> FCancelled{false};
};

// Throws ECancelled when flag is given and raised.
inline void ThrowIfCancelled(const TCancelFlag* flag) {
  if (flag != nullptr && flag->Cancelled())
    throw ECancelled();
}

} // namespace fq
