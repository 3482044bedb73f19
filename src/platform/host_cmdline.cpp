#include "platform/host_cmdline.h"

#include <algorithm>

#include "platform/files.h"

namespace kelp {

namespace {

// A path deeper than the kernel takes in one piece is a path all the same.
bool isHostPath(const std::string& arg) {
  size_t slash = arg.rfind('/');
  if (slash == std::string::npos) return false;  // nothing to translate
  if (hostKindOf(arg) != HostKind::Nothing) return true;
  return slash > 0 && hostKindOf(arg.substr(0, slash)) == HostKind::Directory;
}

std::string quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + '"';
}

}  // namespace

std::string formCommandLineText(const std::vector<std::string>& args) {
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ' ';
    std::string word = args[i];
    if (isHostPath(word)) std::replace(word.begin(), word.end(), '/', '\\');
    // A name with blanks in it, or one that begins with a quote, is quoted
    // so that it stays one specification; a quote inside it is doubled.
    const bool blanks = word.find_first_of(" \t") != std::string::npos;
    if ((blanks || (!word.empty() && word[0] == '"')) && word[0] != '/') word = quoted(word);
    text += word;
  }
  return text;
}

}  // namespace kelp
