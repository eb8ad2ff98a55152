#include "journal_store.hpp"

#include "json_text.hpp"
#include "platform/files.hpp"

namespace tovra {

bool isDocumentId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '.' || c == ':' || c == '-';
    if (!ok) return false;
  }
  return true;
}

JournalStore::Doc JournalStore::makeDoc(std::string_view text) {
  Doc doc{std::string(text), json::compact(text), {}};
  json::layout(text, 1, doc.laidOut);
  return doc;
}

JournalStore::JournalStore(std::string path) : path_(std::move(path)) {
  fs::ReadResult read = fs::readFile(path_);
  if (read.status == fs::ReadResult::Status::Missing) return;
  if (read.status == fs::ReadResult::Status::Failed) {
    blocked_ = "journal could not be read; not saved (" + read.error + ")";
    return;
  }
  auto members = json::objectMembers(read.data);
  if (!members) {
    // Keep the bad file for the user under a new name instead of overwriting it.
    std::string aside = path_ + ".unreadable-" + fs::localStamp();
    if (auto err = fs::replace(path_, aside)) blocked_ = "journal could not be set aside; not saved (" + *err + ")";
    return;
  }
  for (auto& [id, value] : *members) docs_.insert_or_assign(std::move(id), makeDoc(value));
  // A failed backup does not stop the start.
  (void)fs::writeFile(path_ + ".bak", read.data);
}

std::string JournalStore::all() const {
  std::lock_guard lock(mu_);
  std::string out = "{";
  for (const auto& [id, doc] : docs_) {
    if (out.size() > 1) out += ',';
    out += json::quote(id);
    out += ':';
    out += doc.compact;
  }
  out += '}';
  return out;
}

std::string JournalStore::fileContent() const {
  if (docs_.empty()) return "{}";
  std::size_t size = 4;
  for (const auto& [id, doc] : docs_) size += id.size() + doc.laidOut.size() + 8;
  std::string out;
  out.reserve(size);
  out += '{';
  for (const auto& [id, doc] : docs_) {
    out += out.size() > 1 ? ",\n " : "\n ";
    out += json::quote(id);
    out += ": ";
    out += doc.laidOut;
  }
  out += "\n}";
  return out;
}

std::optional<std::string> JournalStore::set(std::string_view id, std::string_view document) {
  // The same validator decides what opening accepts, so whatever is stored
  // here opens again at the next start.
  if (!isDocumentId(id) || !json::isValid(document)) return "invalid document";
  Doc doc = makeDoc(document);
  std::lock_guard lock(mu_);
  if (blocked_) return blocked_;
  docs_.insert_or_assign(std::string(id), std::move(doc));
  std::string tmp = path_ + ".tmp";
  // Synced before and after the move, so a power cut leaves either the old
  // file or the new one, never a short one.
  if (auto err = fs::writeFile(tmp, fileContent(), true)) return err;
  return fs::replace(tmp, path_, true);
}

}  // namespace tovra
