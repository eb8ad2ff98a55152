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

JournalStore::Doc JournalStore::makeDoc(const std::string& id, std::string_view text) {
  std::string name = json::quote(id);
  Doc doc{name + ":" + json::compact(text), name + ": "};
  // Indentation grows with depth: laid out, a wide document nested hundreds of
  // levels deep would grow a hundredfold. The page's records are a few levels
  // deep; anything deeper than kLayoutDepth is written compact on its line.
  if (json::isValid(text, kLayoutDepth))
    json::layout(text, 1, doc.fileMember);
  else
    doc.fileMember += json::compact(text);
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
    if (auto moved = fs::replace(path_, aside); !moved)
      blocked_ = "journal could not be set aside; not saved (" + moved.error() + ")";
    return;
  }
  for (auto& [id, value] : *members) docs_.insert_or_assign(id, makeDoc(id, value));
  // A failed backup does not stop the start. Written through a temporary
  // file, so that neither a kill nor a full disk midway leaves the backup
  // empty or cut short: it is the journal read now, or the one before.
  // The backup is the journal as read at the last start. When the journal
  // has shrunk to less than half of it since (a journal set aside and begun
  // anew, or most of it lost another way), that backup may be the last whole
  // copy: it moves to ".bak.1" first, one level, instead of being overwritten.
  // An older ".bak.1" larger than the backup is the better copy and stays
  // (the journal right after a loss is small, and halves easily again); when
  // the move is due but fails, the backup is left as it is.
  std::string backup = path_ + ".bak";
  std::string older = backup + ".1";
  if (auto before = fs::fileSize(backup); before && read.data.size() * 2 < *before) {
    auto kept = fs::fileSize(older);
    if (!kept || *kept <= *before) {
      if (!fs::replace(backup, older, true)) return;
    }
  }
  (void)fs::replaceContent(backup, read.data, true);
}

std::string JournalStore::all() const {
  std::lock_guard lock(mu_);
  std::size_t size = 2;
  for (const auto& [id, doc] : docs_) size += doc.member.size() + 1;
  std::string out;
  out.reserve(size);
  out += '{';
  for (const auto& [id, doc] : docs_) {
    if (out.size() > 1) out += ',';
    out += doc.member;
  }
  out += '}';
  return out;
}

void JournalStore::layOutFrom(Docs::iterator from, bool whole) {
  std::size_t keep = 1;  // the opening brace
  if (whole) {
    from = docs_.begin();
  } else if (from != docs_.begin()) {
    const Doc& before = std::prev(from)->second;
    keep = before.offset + before.fileMember.size();
  }
  file_.resize(keep);
  file_[0] = '{';
  for (auto it = from; it != docs_.end(); ++it) {
    file_ += it == docs_.begin() ? "\n " : ",\n ";
    it->second.offset = file_.size();
    file_ += it->second.fileMember;
  }
  file_ += docs_.empty() ? "}" : "\n}";
  fileBuilt_ = true;
}

Result<> JournalStore::set(std::string_view id, std::string_view document) {
  // The same validator decides what opening accepts (without the depth limit),
  // so whatever is stored here opens again at the next start.
  if (!isDocumentId(id) || !json::isValid(document, json::kMaxDepth)) return Error{"invalid document"};
  std::string key(id);
  Doc doc = makeDoc(key, document);
  std::lock_guard lock(mu_);
  if (blocked_) return Error{*blocked_};
  auto it = docs_.insert_or_assign(std::move(key), std::move(doc)).first;
  // Until the lay-out is done, file_ and the offsets may disagree (memory can
  // run out midway): the next save then lays out the whole file again.
  bool whole = !fileBuilt_;
  fileBuilt_ = false;
  layOutFrom(it, whole);
  // Through journal.json.tmp, synced before and after the move: a kill, a
  // power cut or a full disk leaves the old file or the new one, never a
  // short one, and no temporary file behind when writing it failed.
  return fs::replaceContent(path_, file_, true);
}

}  // namespace tovra
