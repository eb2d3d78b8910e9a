// A child process that takes something (a lock, an open table) and holds it until the object goes
// away: the shape of "another program" in the sharing tests.
#pragma once
#include <sys/types.h>

#include <functional>

namespace testsupport {

class HoldingChild {
 public:
  // Runs `take` in a child, which then waits, holding what it took, until this object goes away.
  explicit HoldingChild(const std::function<bool()>& take);
  ~HoldingChild();
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;
  // True once the child reported that `take` succeeded.
  bool Holding() const { return holding_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;  // closing it lets the child end
  bool holding_ = false;
};

}  // namespace testsupport
