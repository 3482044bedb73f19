#include "platform/host_cmdline.h"

#include <sys/stat.h>

#include <algorithm>

namespace kelp {

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isHostPath(const std::string& arg) {
  size_t slash = arg.rfind('/');
  if (slash == std::string::npos) return false;  // nothing to translate
  if (exists(arg)) return true;
  return slash > 0 && isDirectory(arg.substr(0, slash));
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
