#include "platform/system.h"

#include <cctype>

namespace kelp {

bool localeNameSaysUtf8(std::string_view name) {
  // The codeset follows the "." and ends at a "@" modifier.
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = name.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string plain;
  for (char c : codeset)
    if (c != '-') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return plain == "utf8";
}

}  // namespace kelp
