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

// Raised from any thread, also from a signal handler (a lock-free store and nothing
// else); read by the work between steps. Its owner lowers it again before it hands it
// to new work.
class TCancelFlag {
public:
  void Cancel() noexcept { FCancelled.store(true, std::memory_order_relaxed); }
  void Reset() noexcept { FCancelled.store(false, std::memory_order_relaxed); }
  [[nodiscard]] bool Cancelled() const noexcept { return FCancelled.load(std::memory_order_relaxed); }

private:
  static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler raises the flag");
  std::atomic<bool> FCancelled{false};
};

// Whether flag is given and raised.
[[nodiscard]] inline bool Cancelled(const TCancelFlag* flag) { return flag != nullptr && flag->Cancelled(); }

// Throws ECancelled when flag is given and raised.
inline void ThrowIfCancelled(const TCancelFlag* flag) {
  if (Cancelled(flag))
    throw ECancelled();
}

} // namespace fq
