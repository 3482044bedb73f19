// The clone command: a copy of the program's own executable holding the
// current option block in its option image, under a name the user gives.
// The program ends once the copy has been attempted, unless no name was
// given or a file could not be opened.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/options.h"
#include "input/key_queue.h"
#include "input/prompts.h"
#include "platform/platform.h"

namespace kelp {

// How the program ends after a copy: the picture kept as it is, the
// terminal given back. The program implements it.
class CloneEnd {
 public:
  [[noreturn]] virtual void endAfterClone() = 0;

 protected:
  ~CloneEnd() = default;
};

class Clone {
 public:
  Clone(Platform p, const OptionBlock& options, KeyQueue& keys, Prompts& prompts, CloneEnd& end)
      : p_(p), opt_(options), keys_(keys), prompts_(prompts), end_(end) {}

  // alt-C. Returns (the caller redisplays) when nothing was written.
  void run();

  // The program name as started, searched on PATH when it holds no "/".
  std::string executablePath();

 private:
  // The two bottom rows: the executable's name and the answer. Nothing
  // after an empty answer or Esc.
  std::optional<std::string> askName(const std::string& exe);
  // The executable's bytes; an error code when they cannot all be read.
  uint16_t readExecutable(int handle, std::vector<uint8_t>& bytes);
  // The whole copy with the image replaced.
  uint16_t writeCopy(int handle, const std::vector<uint8_t>& bytes);
  void report(uint16_t code);

  Platform p_;
  const OptionBlock& opt_;
  KeyQueue& keys_;
  Prompts& prompts_;
  CloneEnd& end_;
};

}  // namespace kelp
