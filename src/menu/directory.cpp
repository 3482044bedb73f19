/*
 * Keeps one search spec, directory text plus mask, and fills the entry table from it. Changing
 * either part only rewrites the spec, so the table stays stale until the next read. A selection
 * then joins a table entry to the path commands act on.
 */
#include "menu/directory.h"

#include "core/text.h"

namespace kelp {

void MenuDirectory::read(Files& files, const std::function<void()>& onFull) {
  table_.clear();
  used_ = 0;
  if (spec_.empty()) return;  // nothing names a directory yet
  spec_[0] = driveLetter(files.currentDrive());
  // From the path on, so the search applies to the current drive.
  const std::string search = spec_.size() > 2 && spec_[1] == ':' ? spec_.substr(2) : spec_;
  DirSearch handle;
  FoundEntry found;
  for (uint16_t rc = files.findFirst(search, SearchAttributes, handle, found); rc == err::None;
       rc = files.findNext(handle, found)) {
    std::optional<MenuEntry> e = makeMenuEntry(found);
    if (!e) continue;  // "."
    used_ += e->hostSize;
    table_.push_back(std::move(*e));
    // Tested after the push, so a directory of exactly 1146 entries also runs onFull.
    if (table_.size() >= Limit) {
      if (onFull) onFull();
      break;
    }
  }
}

void MenuDirectory::setDirectory(const std::string& directoryText) {
  spec_ = directoryText;
  maskPos_ = spec_.size();
  spec_ += mask_;
}

void MenuDirectory::setMask(const std::string& mask, bool utf8) {
  mask_ = utf8 ? std::string(firstCharacters(mask, MaskLength)) : mask.substr(0, MaskLength);
  if (spec_.empty()) return;
  // Drops the old mask: after "C:\A\" maskPos_ is 5, so the new one starts right behind the
  // backslash.
  spec_.resize(maskPos_);
  spec_ += mask_;
}

MenuSelection selectEntry(const MenuDirectory& dir, const MenuEntry* entry, bool utf8) {
  MenuSelection s;
  // Not a copy: a later read clears the table and leaves a pointer into it dangling.
  s.entry = entry;
  if (entry == nullptr) return s;
  // Names only (setting 9) in a cell wide enough for the marker and 12.
  s.display = menuCell(*entry, 9, 46, false, utf8).sub(0, 13);
  if (!entry->isDirectory()) s.path = dir.searchDirectory() + entry->hostName;
  return s;
}

char driveLetter(int drive) {
  // Drive 3 gives 'A' + 2 = 'C', also the fallback outside 1 to 26.
  return drive >= 1 && drive <= 26 ? static_cast<char>('A' + drive - 1) : 'C';
}

}  // namespace kelp
