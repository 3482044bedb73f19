/*
 * Takes the command line apart in two steps that share one string. scanSwitches() has to come
 * first: it applies the switches and writes a CR over the slash of each. nextSpecification() then
 * hands out the names one by one and stops at the first CR, so names count only when they stand
 * before the first switch.
 */
#include "program/switches.h"

#include "core/text.h"

#include "input/prompts.h"

namespace kelp {

namespace {

// Sets or clears the bit, whatever it was: "/W" turns it on, "/-W" and "/W-" turn it off.
void applyNegatable(OptionBlock& opt, size_t off, uint8_t bit, bool negated) {
  opt.setFlag(off, bit, !negated);
}

}  // namespace

SwitchResult scanSwitches(std::string& text, OptionBlock& opt, RunState& rs) {
  SwitchResult r;
  using O = OptionBlock;
  size_t i = 0;
  while (i < text.size()) {
    // A quote counts only at the start or after a blank. Without a closing quote the text is
    // scanned like any other.
    if (text[i] == '"' && (i == 0 || text[i - 1] == ' ')) {
      // A quoted name holds no switches.
      size_t close = quotedNameEnd(text, i);
      if (close != std::string::npos) {
        i = close + 1;
        continue;
      }
    }
    if (text[i] != '/') {
      ++i;
      continue;
    }
    text[i] = '\r';
    size_t at = i + 1;
    if (at >= text.size()) break;
    bool negated = false;
    if (text[at] == '-') {
      // In "/-/W" the scan moves on to the second slash, which then starts a plain "/W".
      if (at + 1 < text.size() && text[at + 1] == '/') {  // "-/" is skipped
        i = at + 1;
        continue;
      }
      negated = true;
      ++at;
      if (at >= text.size()) break;
    }
    unsigned char letter = static_cast<unsigned char>(text[at]);
    if (letter > 'Z') letter = static_cast<unsigned char>(letter - 0x20);
    if (at + 1 < text.size() && text[at + 1] == '-') negated = true;
    size_t next = at + 1;
    switch (letter) {
      case 'S': rs.pipedInput = !negated; break;
      case 'U': rs.utf8Text = !negated; break;
      case 'A': rs.colours = negated ? RunState::Colours::Off : RunState::Colours::On; break;
      case 'W': applyNegatable(opt, O::ViewFlags, O::Wrap, negated); break;
      case 'J': applyNegatable(opt, O::ViewFlags, O::JunkFilter, negated); break;
      case 'H': applyNegatable(opt, O::ViewFlags, O::HexMode, negated); break;
      case 'L': applyNegatable(opt, O::ModeFlags, O::Preloading, negated); break;
      case 'M': applyNegatable(opt, O::DeviceFlags, O::MouseWanted, negated); break;
      case '7':
        opt.setView(O::StarFilter, false);
        opt.setView(O::SevenBit, true);
        break;
      case '8':
        opt.setView(O::StarFilter, false);
        opt.setView(O::SevenBit, false);
        break;
      case '*':
        opt.setView(O::StarFilter, true);
        opt.setView(O::JunkFilter, true);
        opt.setView(O::SevenBit, true);
        break;
      case 'K':
        opt.setDevice(O::MouseWanted, false);
        opt.setDevice(O::MouseActive, false);
        break;
      // "/#120" and "/#:120" both give LineNo(119). The digits need no skipping, since the scan
      // passes over whatever is not a slash.
      case '#': {
        size_t d = at + 1;
        if (d < text.size() && text[d] == ':') ++d;
        uint64_t n = Prompts::readNumber(std::string_view(text).substr(d));
        rs.startLine = LineNo(n - 1);
        break;
      }
      // This one, D and Q flip their setting, so giving the switch twice undoes it and a minus
      // makes no difference.
      case 'E': rs.beginAtEnd = !rs.beginAtEnd; break;
      case 'G': rs.followAtStart = !negated; break;
      case 'D': rs.dirSwitch = !rs.dirSwitch; break;
      case 'Q': opt.flipFlag(O::DeviceFlags, O::SoundsOff); break;
      case '4': r.tallMode = true; break;
      case 'T':
      // Everything after the letter is the search text, slashes and blanks included: "/Fa/b" looks
      // for "a/b". That is why the scan ends here and these switches have to come last.
      case 'F': {
        std::string rest = text.substr(at + 1);
        if (!rest.empty() && rest.back() == '\r') rest.pop_back();
        r.searchText = rest;
        r.anyCase = letter == 'F';
        return r;
      }
      case '?': r.help = true; return r;
      default: break;  // B and any other letter change nothing
    }
    i = next;
  }
  return r;
}

// "A.TXT B.TXT /W", once scanned, gives A.TXT, then B.TXT, then nothing. At a CR pos does not move
// past it, so further calls give nothing too.
std::optional<std::string> nextSpecification(const std::string& text, size_t& pos) {
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == '\r') return std::nullopt;
    if (c > ' ') break;
    ++pos;
  }
  if (pos >= text.size()) return std::nullopt;
  if (text[pos] == '"') {  // a quoted name may hold blanks
    const size_t close = quotedNameEnd(text, pos);
    if (close != std::string::npos) {
      std::string name = quotedName(text, pos, close);
      pos = close + 1;
      return name;
    }
  }
  std::string word;
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) > ' ') word += text[pos++];
  return word;
}

}  // namespace kelp
