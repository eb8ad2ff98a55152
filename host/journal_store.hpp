// The journal: JSON documents under short ids, held in memory and mirrored
// whole to journal.json at every write.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "json_text.hpp"
#include "result.hpp"

namespace tovra {

class JournalStore {
 public:
  // Called before every write of the journal file at `path`, with the file
  // still as the last write left it: the daily copy hangs here (see
  // daily_copies.hpp). It runs under the store's lock, so it must not call the
  // store, and it cannot stop the write.
  using BeforeWrite = std::function<void(const std::string& path)>;

  // Opens the journal at `path`. Never fails: a file that does not parse is
  // moved aside and the store starts empty; a file that exists but cannot be
  // read (or cannot be moved aside) leaves the store empty and refusing every
  // write, so the user's journal on disk is never replaced by a partial one.
  explicit JournalStore(std::string path, BeforeWrite beforeWrite = {});

  // The whole store as one compact JSON object, members in byte order of ids.
  std::string all() const;

  // Stores one document and rewrites the file. The document stays in memory
  // even when writing fails. Documents nested deeper than json::kMaxDepth are
  // refused; opening accepts any depth, so whatever was stored opens again.
  Result<> set(std::string_view id, std::string_view document);

  // Replaces every document at once, written as set() writes: the documents
  // in memory change only when the file was written. Refused whole when any
  // document is one set() would refuse, or (with `basedOn`) when the store
  // has changed since changes() gave that count.
  Result<> replaceAll(const std::map<std::string, std::string>& documents,
                      std::optional<std::uint64_t> basedOn = std::nullopt);

  // The journal file's content as the store would write it now.
  std::string fileText() const;

  // How many writes have changed the documents since the store opened.
  std::uint64_t changes() const;

  // Why writes are refused, when the journal on disk could not be read.
  const std::optional<std::string>& writeBlocked() const { return blocked_; }

 private:
  // A document with the two forms it is written in, made once when it is set
  // or read, so a save only lays out the one document that changed.
  struct Doc {
    std::string member;      // "id":compact, for all()
    std::string fileMember;  // "id": laid out one level deep, for the file
    std::size_t offset = 0;  // where its line starts in file_, once file_ is built
  };
  using Docs = std::map<std::string, Doc>;
  static Doc makeDoc(const std::string& id, std::string_view text);
  // Brings file_ up to date from the member `from` on; the members before it
  // are unchanged, so a save of the latest day rewrites only the file's tail
  // in memory (caller holds mu_).
  void layOutFrom(Docs::iterator from, bool whole);
  // Documents nested deeper than this are written compact, not laid out.
  static constexpr int kLayoutDepth = 16;

  // Writes file_ (laid out) to the journal file (caller holds mu_).
  Result<> writeFile();

  mutable std::mutex mu_;
  std::string path_;
  BeforeWrite beforeWrite_;
  std::uint64_t changes_ = 0;
  Docs docs_;  // std::string orders by unsigned bytes
  std::optional<std::string> blocked_;
  std::string file_;  // the file content for docs_, when fileBuilt_
  bool fileBuilt_ = false;
};

// The document-id pattern: 1 to 64 of A-Z a-z 0-9 _ . : -
bool isDocumentId(std::string_view id);

// What set() accepts: an id of the pattern and a JSON value nested no deeper
// than json::kMaxDepth.
bool isDocument(std::string_view id, std::string_view document);

// The documents of a journal file that the store would take whole: one JSON
// object whose every member is a document set() accepts, no id twice. For a
// journal from elsewhere (an archive), before it replaces this one.
Result<json::Members> journalDocuments(std::string_view text);

}  // namespace tovra
