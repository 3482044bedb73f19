#include "search/search.h"

#include "core/kelp.h"

namespace kelp {

// The search commands are not built yet; only the command line's request is
// kept so that it is not lost.
void Search::find(bool, bool) { k_.viewer.unassigned(); }
void Search::findAgain(bool, bool) { k_.viewer.unassigned(); }
void Search::runPending() { multiFile = false; }
void Search::setFromCommandLine(const std::string& t, bool any) {
  text = t.substr(0, TextMaximum);
  anyCase = any;
  defined = true;
  multiFile = true;
  pendingNewText = true;
}

}  // namespace kelp
