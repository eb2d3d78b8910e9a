// Children that work on the engine's files and are killed in the middle: at their Nth write
// (just before it, as kill -9 between two writes) or from outside at a moment. Each child tells
// the parent, through one pipe shared by all, what it has finished, so that the parent knows
// which changes were acknowledged when the kill came.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace xbetest {

class KilledChildren {
 public:
  KilledChildren();
  ~KilledChildren();
  KilledChildren(const KilledChildren&) = delete;
  KilledChildren& operator=(const KilledChildren&) = delete;

  // Runs `work` in a child that kills itself just before its write `killAtWrite` to the engine's
  // files (0: never). Inside, Report() hands lines to the parent; at the end, the child reports
  // the writes it made as a last line "writes <n>" when `work` returned true.
  pid_t Start(const std::function<bool()>& work, long killAtWrite = 0);
  void Kill(pid_t child);
  // Waits until a child reported `line` (false when every child ended first).
  bool WaitFor(const std::string& line);

  struct Outcome {
    std::vector<std::string> reports;  // in the order they were made, the children's together
    std::vector<bool> killed;          // per child, in the order started
    std::vector<bool> succeeded;       // ran to the end and `work` returned true
  };
  // Waits for every child.
  Outcome Finish();

  // In a child: one line to the parent (atomic: shorter than a pipe's buffer).
  static void Report(const std::string& line);
  // In a child: the writes it has made so far.
  static long Writes();

 private:
  // Reads what the children wrote, up to the end of a line; false at the end of the pipe.
  bool ReadLine();
  int read_ = -1, write_ = -1;
  std::vector<pid_t> children_;
  std::string partial_;
  std::vector<std::string> reports_;
};

// The writes a child made when it ran to the end (its "writes <n>" report), or -1.
long WritesReported(const KilledChildren::Outcome& outcome);

}  // namespace xbetest
