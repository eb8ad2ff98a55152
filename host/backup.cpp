#include "backup.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <set>

#include "journal_names.hpp"
#include "json_text.hpp"
#include "platform/files.hpp"
#include "sha256.hpp"
#include "zip_archive.hpp"

namespace tovra::backup {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kPiece = 1 << 16;
constexpr std::string_view kImagesPrefix = "images/";
constexpr const char* kManifest = "manifest.json";
constexpr const char* kJournal = "journal.json";
constexpr int kManifestDepth = 8;

Error refusal(std::string_view code, const std::string& detail) {
  return Error{std::string(code) + ": " + detail};
}

void log(const std::string& line) { std::fprintf(stderr, "tovra journal: %s\n", line.c_str()); }

bool isDayId(std::string_view id) { return id.size() == 12 && id.starts_with("j-") && isDateKey(id.substr(2)); }

// What the backup needs of a day document: its "updated" stamp and the image
// files it names. Only names of the store's own pattern count as files.
struct DayFacts {
  std::optional<std::string> updated;
  std::vector<std::string> images;
};

DayFacts factsOf(std::string_view document) {
  DayFacts facts;
  auto members = json::objectMembers(document);
  if (!members) return facts;
  for (const auto& [name, value] : *members) {
    if (name == "updated") {
      Json v = Json::parse(value, nullptr, false);
      facts.updated = v.is_string() ? std::optional(v.get<std::string>()) : std::nullopt;
    } else if (name == "imgs") {
      Json v = Json::parse(value, nullptr, false);
      facts.images.clear();
      if (!v.is_array()) continue;
      for (const auto& item : v)
        if (item.is_string() && isImageName(item.get<std::string>())) facts.images.push_back(item.get<std::string>());
    }
  }
  return facts;
}

// Every image file the journal's day documents name, once each.
std::set<std::string> imagesNamed(const json::Members& docs) {
  std::set<std::string> names;
  for (const auto& [id, doc] : docs)
    if (isDayId(id))
      for (auto& name : factsOf(doc).images) names.insert(std::move(name));
  return names;
}

std::set<std::string> imagesNamed(const std::map<std::string, std::string>& docs) {
  std::set<std::string> names;
  for (const auto& [id, doc] : docs)
    if (isDayId(id))
      for (auto& name : factsOf(doc).images) names.insert(std::move(name));
  return names;
}

// Days, first and last day of a journal's documents.
void countDays(const json::Members& docs, Summary& summary) {
  summary.days = 0;
  for (const auto& [id, doc] : docs) {
    if (!isDayId(id)) continue;
    ++summary.days;
    std::string day = id.substr(2);
    if (summary.firstDay.empty() || day < summary.firstDay) summary.firstDay = day;
    if (summary.lastDay.empty() || day > summary.lastDay) summary.lastDay = day;
  }
}

struct Digested {
  std::uint64_t size = 0;
  std::string sha256;
};

// A file's size and digest, read a piece at a time.
Result<Digested> digestFile(const std::string& path) {
  auto file = fs::File::openRead(path);
  if (!file) return Error{file.error()};
  Sha256 hash;
  Digested out;
  std::string piece(kPiece, '\0');
  for (;;) {
    auto n = file->read(piece.data(), piece.size());
    if (!n) return Error{n.error()};
    if (*n == 0) break;
    hash.update(std::string_view(piece.data(), *n));
    out.size += *n;
  }
  out.sha256 = hash.hex();
  return out;
}

// The name of an archive entry as a file of ours: "manifest.json",
// "journal.json" or "images/<image name>".
bool isArchiveName(std::string_view name) {
  if (name == kManifest || name == kJournal) return true;
  return name.starts_with(kImagesPrefix) && isImageName(name.substr(kImagesPrefix.size()));
}

// Why a name is refused, for the log.
std::string whyUnsafe(std::string_view name) {
  std::string why = "name " + json::quote(name);
  if (name.find("..") != std::string_view::npos) return why + " leaves its folder";
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return why + " is absolute";
  if (name.size() >= 2 && name[1] == ':') return why + " names a drive";
  if (name.find('\\') != std::string_view::npos) return why + " has a backslash";
  if (name.find('\0') != std::string_view::npos) return why + " has a NUL";
  return why + " is none of this app's files";
}

bool isUnixLink(const zip::Entry& e) {
  constexpr std::uint32_t typeMask = 0170000, link = 0120000;
  return e.hostSystem == 3 && ((e.attributes >> 16) & typeMask) == link;
}

// One archive entry read through: counted while it inflates, hashed, and
// handed to `sink` a piece at a time. Stops with `overCode` past `most` bytes.
Result<Digested> pumpEntry(zip::Reader& reader, const zip::Entry& entry, std::uint64_t most, std::string_view overCode,
                           const std::function<Result<>(std::string_view)>& sink) {
  const std::string& name = entry.name;
  if (auto opened = reader.openEntry(entry); !opened) return refusal("damaged", name + ": " + opened.error());
  Sha256 hash;
  Digested out;
  std::string piece(kPiece, '\0');
  for (;;) {
    auto n = reader.read(piece.data(), piece.size());
    if (!n) return refusal("damaged", name + ": " + n.error());
    if (*n == 0) break;
    out.size += *n;
    if (out.size > most)
      return refusal(overCode, name + " holds more than " + std::to_string(most) + " bytes");
    std::string_view got(piece.data(), *n);
    hash.update(got);
    if (sink)
      if (auto taken = sink(got); !taken) return refusal("write", taken.error());
  }
  if (auto closed = reader.closeEntry(); !closed) return refusal("damaged", name + ": " + closed.error());
  out.sha256 = hash.hex();
  return out;
}

bool isHexDigest(const std::string& s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The parts of a stored file name: "<prefix><stamp>[-N]<suffix>" sorts by
// time once the suffix is taken off (a shorter name is a prefix, so it sorts first).
// `spare` is never removed: the archive a restore is reading from may be an
// old safety copy.
void keepNewest(const std::string& folder, std::string_view prefix, std::string_view suffix, std::size_t keep,
                const std::string& spare) {
  auto names = fs::listNames(folder);
  if (!names) return;
  std::vector<std::string> stems;
  for (const auto& name : *names)
    if (name.starts_with(prefix) && name.ends_with(suffix) && name.size() > prefix.size() + suffix.size())
      stems.push_back(name.substr(0, name.size() - suffix.size()));
  std::sort(stems.begin(), stems.end());
  std::size_t excess = stems.size() > keep ? stems.size() - keep : 0;
  for (std::size_t i = 0; i < stems.size() && excess > 0; ++i) {
    std::string path = fs::join(folder, stems[i] + std::string(suffix));
    if (fs::sameEntry(path, spare)) continue;
    --excess;
    if (auto removed = fs::removeFile(path); !removed) log("old backup not removed: " + removed.error());
  }
}

}  // namespace

bool insideDataFolder(const std::string& path, const std::string& dataFolder) {
  const std::string own[] = {dataFolder, fs::join(dataFolder, "images"), fs::join(dataFolder, kFolder)};
  for (std::string at = fs::clean(path);;) {
    std::string up = fs::parentOf(at);
    if (up == at) return false;
    for (const auto& folder : own)
      if (fs::sameEntry(up, folder)) return true;
    at = std::move(up);
  }
}

void removeStrays(const std::string& dataFolder) {
  std::string images = fs::join(dataFolder, "images");
  if (auto names = fs::listNames(images))
    for (const auto& name : *names)
      if (name.ends_with(".tmp") && isImageName(std::string_view(name).substr(0, name.size() - 4)))
        (void)fs::removeFile(fs::join(images, name));
  std::string backups = fs::join(dataFolder, kFolder);
  if (auto names = fs::listNames(backups))
    for (const auto& name : *names)
      if (name.ends_with(".tmp")) (void)fs::removeFile(fs::join(backups, name));
}

Result<Summary> writeArchive(const std::string& journalText, const std::string& imagesFolder, const std::string& dest,
                             const std::string& version, const std::string& madeIso) {
  auto docs = json::objectMembers(journalText);
  if (!docs) return refusal("bad-journal", "the journal is not a JSON object");
  Summary summary;
  summary.made = madeIso;
  summary.version = version;
  countDays(*docs, summary);

  // Written beside the destination and moved over it whole; a stale
  // temporary file is never written through.
  const std::string tmp = dest + ".tmp";
  (void)fs::removeFile(tmp);
  auto created = zip::Writer::create(tmp);
  if (!created) return refusal("write", created.error());
  std::optional<zip::Writer> writing(std::move(created).value());
  zip::Writer& writer = *writing;
  Json files = Json::array();

  Result<> done = writer.begin(kJournal, true);
  if (done) done = writer.write(journalText);
  if (done) done = writer.end();
  files.push_back({{"name", kJournal}, {"size", journalText.size()}, {"sha256", Sha256::of(journalText)}});
  summary.bytes += journalText.size();
  // Images are JPEG, compressed already: stored as they are.
  std::string piece(kPiece, '\0');
  for (const auto& name : imagesNamed(*docs)) {
    if (!done) break;
    std::string path = fs::join(imagesFolder, name);
    bool missing = false;
    auto file = fs::File::openRead(path, &missing);
    if (!file && missing) {
      log("backup: screenshot " + name + " named by the journal is missing; left out");
      continue;
    }
    if (!file) {
      done = Error{file.error()};
      break;
    }
    const std::string entry = std::string(kImagesPrefix) + name;
    if (done = writer.begin(entry, false); !done) break;
    Sha256 hash;
    std::uint64_t size = 0;
    for (;;) {
      auto n = file->read(piece.data(), piece.size());
      if (!n) {
        done = Error{n.error()};
        break;
      }
      if (*n == 0) break;
      std::string_view got(piece.data(), *n);
      hash.update(got);
      size += *n;
      if (done = writer.write(got); !done) break;
    }
    if (done) done = writer.end();
    if (!done) break;
    files.push_back({{"name", entry}, {"size", size}, {"sha256", hash.hex()}});
    summary.bytes += size;
    ++summary.images;
  }

  if (done) {
    Json manifest = {{"app", kAppName}, {"format", kFormat},          {"version", version}, {"made", madeIso},
                     {"days", summary.days}, {"images", summary.images}, {"files", std::move(files)}};
    std::string text = manifest.dump(1);
    summary.bytes += text.size();
    if (done = writer.begin(kManifest, true); done) done = writer.write(text);
    if (done) done = writer.end();
  }
  if (done) done = writer.finish();
  if (done) done = fs::replace(tmp, dest, true);
  if (!done) {
    writing.reset();  // the half-written file closed before it is removed
    (void)fs::removeFile(tmp);
    return refusal("write", done.error());
  }
  return summary;
}

Result<Checked> checkArchive(const std::string& path, const Limits& limits) {
  // A file that starts as a zip but has no directory was cut short.
  bool startsAsZip = false;
  {
    auto file = fs::File::openRead(path);
    if (!file) return refusal("not-zip", file.error());
    char head[4] = {};
    std::size_t got = 0;
    while (got < sizeof head) {
      auto n = file->read(head + got, sizeof head - got);
      if (!n || *n == 0) break;
      got += *n;
    }
    startsAsZip = got == 4 && std::string_view(head, 4) == std::string_view("PK\x03\x04", 4);
  }
  auto opened = zip::Reader::open(path);
  if (!opened) return refusal(startsAsZip ? "damaged" : "not-zip", opened.error());
  zip::Reader reader = std::move(opened).value();
  if (reader.count() > limits.entries)
    return refusal("too-big", std::to_string(reader.count()) + " entries, more than " + std::to_string(limits.entries));
  auto listed = reader.entries(limits.entries);
  if (!listed) return refusal("damaged", listed.error());
  const std::vector<zip::Entry>& entries = *listed;
  // No two entries share bytes, seen before anything is inflated: directory
  // records that all point at one entry (64 MiB of zeros deflate to 65 KB)
  // would each pass with its right size and digest, and each be written.
  if (auto apart = reader.entriesApart(entries); !apart) return refusal("damaged", apart.error());

  // The manifest says whose archive this is, before anything else is judged.
  const zip::Entry* manifestEntry = nullptr;
  for (const auto& e : entries) {
    if (e.name != kManifest) continue;
    if (manifestEntry) return refusal("unsafe", "manifest.json twice");
    manifestEntry = &e;
  }
  if (!manifestEntry) return refusal("not-ours", "no manifest.json");
  std::string manifestText;
  auto readManifest = pumpEntry(reader, *manifestEntry, limits.manifestBytes, "too-big", [&](std::string_view piece) {
    manifestText += piece;
    return Result<>();
  });
  if (!readManifest) return Error{readManifest.error()};
  // Ours is three levels deep; a deeper text (32 MiB of "[" deflates to a
  // few kilobytes) would cost the parser gigabytes before it failed.
  if (!json::isValid(manifestText, kManifestDepth)) return refusal("not-ours", "manifest.json is not this app's JSON");
  Json manifest = Json::parse(manifestText, nullptr, false);
  if (!manifest.is_object() || !manifest.contains("app") || manifest["app"] != kAppName)
    return refusal("not-ours", "manifest.json is not this app's");
  const Json format = manifest.contains("format") ? manifest["format"] : Json();
  if (!format.is_number_unsigned() || format.get<std::uint64_t>() < 1)
    return refusal("damaged", "manifest.json has no format");
  if (format.get<std::uint64_t>() > static_cast<std::uint64_t>(kFormat))
    return refusal("newer", "format " + format.dump() + ", this app reads " + std::to_string(kFormat));

  // Names: only this app's files, each once, none a link.
  std::map<std::string, const zip::Entry*> byName;
  for (const auto& e : entries) {
    if (e.name == kImagesPrefix) continue;  // a folder entry some zip tools add
    if (!isArchiveName(e.name)) return refusal("unsafe", whyUnsafe(e.name));
    if (isUnixLink(e)) return refusal("unsafe", json::quote(e.name) + " is a link");
    if (!byName.emplace(e.name, &e).second) return refusal("unsafe", json::quote(e.name) + " twice");
    if (e.encrypted) return refusal("damaged", json::quote(e.name) + " is encrypted");
  }

  // The manifest's list: every file there, with a size and digest, and no other.
  Checked checked;
  checked.path = path;
  const Json& files = manifest.contains("files") ? manifest["files"] : Json();
  if (!files.is_array()) return refusal("damaged", "manifest.json lists no files");
  std::uint64_t total = manifestText.size();
  for (const auto& f : files) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("size") ||
        !f["size"].is_number_unsigned() || !f.contains("sha256") || !f["sha256"].is_string() ||
        !isHexDigest(f["sha256"].get<std::string>()))
      return refusal("damaged", "manifest.json lists a file without its name, size or digest");
    std::string name = f["name"].get<std::string>();
    if (!isArchiveName(name) || name == kManifest) return refusal("unsafe", "manifest.json lists " + whyUnsafe(name));
    std::uint64_t size = f["size"].get<std::uint64_t>();
    std::uint64_t most = name == kJournal ? limits.journalBytes : limits.imageBytes;
    if (size > most) return refusal("too-big", name + " is " + std::to_string(size) + " bytes");
    total += size;
    if (total > limits.totalBytes) return refusal("too-big", "more than " + std::to_string(limits.totalBytes) + " bytes");
    if (!checked.files.emplace(name, Checked::Listed{size, f["sha256"].get<std::string>()}).second)
      return refusal("damaged", "manifest.json lists " + name + " twice");
    if (!byName.count(name)) return refusal("damaged", name + " is missing");
  }
  if (!checked.files.count(kJournal)) return refusal("damaged", "journal.json is missing");
  for (const auto& [name, entry] : byName)
    if (name != kManifest && !checked.files.count(name)) return refusal("damaged", name + " is not in the manifest");

  // Every file read through: sizes counted while inflating, never taken from
  // the zip's headers; digests compared.
  for (const auto& [name, want] : checked.files) {
    bool isJournal = name == kJournal;
    std::string head;  // a screenshot's first bytes
    auto got = pumpEntry(reader, *byName[name], want.size, "damaged", [&](std::string_view piece) {
      if (isJournal) checked.journalText += piece;
      else if (head.size() < 3) head += piece.substr(0, 3 - head.size());
      return Result<>();
    });
    if (!got) return Error{got.error()};
    if (got->size != want.size) return refusal("damaged", name + " is shorter than listed");
    if (got->sha256 != want.sha256) return refusal("damaged", name + " differs from its digest");
    // Screenshots are JPEGs, as hjImgSave takes them (three bytes at least,
    // the start-of-image marker first): a file that is not is no screenshot
    // of this app's, whatever its name. The restore writes only bytes of
    // this digest, so this holds for what it writes too.
    if (!isJournal && (head.size() < 3 || !head.starts_with("\xFF\xD8")))
      return refusal("damaged", name + " is not a JPEG");
    if (!isJournal) checked.images.push_back(name.substr(kImagesPrefix.size()));
  }

  auto docs = journalDocuments(checked.journalText);
  if (!docs) return refusal("bad-journal", docs.error());
  auto text = [&](const char* key) {
    auto it = manifest.find(key);
    return it != manifest.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  checked.summary.made = text("made");
  checked.summary.version = text("version");
  countDays(*docs, checked.summary);
  checked.summary.images = static_cast<int>(checked.images.size());
  checked.summary.bytes = total;
  return checked;
}

namespace {

// The journal a restore makes from the current documents and the archive's.
std::map<std::string, std::string> restoredDocuments(const json::Members& current, const json::Members& archived,
                                                     Mode mode) {
  std::map<std::string, std::string> out;
  if (mode == Mode::Replace) {
    for (const auto& [id, doc] : archived) out[id] = std::string(doc);
    return out;
  }
  for (const auto& [id, doc] : current) out[id] = std::string(doc);
  for (const auto& [id, doc] : archived) {
    auto it = out.find(id);
    if (it == out.end()) {
      out.emplace(id, std::string(doc));
      continue;
    }
    // A day present in both: the one edited later; the current one on a tie
    // or when the archive's has no stamp. Other documents stay as they are.
    if (!isDayId(id)) continue;
    auto theirs = factsOf(doc).updated;
    auto mine = factsOf(it->second).updated;
    if (theirs && (!mine || *theirs > *mine)) it->second = std::string(doc);
  }
  return out;
}

// Screenshots written by a restore, removed again when it fails.
class NewImages {
 public:
  ~NewImages() {
    for (const auto& path : made_) (void)fs::removeFile(path);
  }
  void add(std::string path) { made_.push_back(std::move(path)); }
  void keep() { made_.clear(); }
  int count() const { return static_cast<int>(made_.size()); }

 private:
  std::vector<std::string> made_;
};

// Extracts one screenshot to images/<name>.tmp, checks it against the
// manifest, then moves it to its name, which must still be free.
Result<bool> extractImage(zip::Reader& reader, const zip::Entry& entry, const Checked::Listed& want,
                          const std::string& target) {
  const std::string tmp = target + ".tmp";
  (void)fs::removeFile(tmp);
  bool exists = false;
  auto created = fs::File::create(tmp, exists);
  if (!created) return refusal("write", created.error());
  fs::File out = std::move(created).value();
  auto got = pumpEntry(reader, entry, want.size, "damaged", [&](std::string_view piece) { return out.write(piece); });
  Result<> done;
  if (!got) done = Error{got.error()};
  else if (got->size != want.size || got->sha256 != want.sha256)
    done = refusal("damaged", entry.name + " differs from its digest");
  if (done) {
    if (auto synced = out.sync(); !synced) done = refusal("write", synced.error());
  }
  if (auto closed = out.close(); done && !closed) done = refusal("write", closed.error());
  if (done) {
    if (auto moved = fs::moveNew(tmp, target, exists, true); !moved && !exists) done = refusal("write", moved.error());
  }
  if (!done || exists) (void)fs::removeFile(tmp);
  if (!done) return Error{done.error()};
  return !exists;
}

}  // namespace

Result<Restored> restoreArchive(JournalStore& store, const std::string& dataFolder, const Checked& checked, Mode mode,
                                const std::string& version, const std::string& madeIso) {
  if (const auto& blocked = store.writeBlocked()) return refusal("write", *blocked);
  removeStrays(dataFolder);
  const std::string images = fs::join(dataFolder, "images");
  const std::string backups = fs::join(dataFolder, kFolder);

  // 1. The state before, archived.
  const std::uint64_t basedOn = store.changes();
  const std::string currentText = store.fileText();
  auto current = json::objectMembers(currentText);
  if (!current) return refusal("bad-journal", "the current journal is not a JSON object");
  if (auto made = fs::makeDirs(backups); !made) return refusal("write", made.error());
  std::string stem = fs::join(backups, "before-restore-" + fs::localStamp());
  std::string safety = stem + ".zip";
  for (int n = 2; fs::pathState(safety) != fs::PathState::Missing; ++n) safety = stem + "-" + std::to_string(n) + ".zip";
  if (auto saved = writeArchive(currentText, images, safety, version, madeIso); !saved) return Error{saved.error()};
  keepNewest(backups, "before-restore-", ".zip", kRestoreCopies, checked.path);

  // 2. The new journal.
  auto archived = json::objectMembers(checked.journalText);
  if (!archived) return refusal("bad-journal", "the archive's journal is not a JSON object");
  std::map<std::string, std::string> docs = restoredDocuments(*current, *archived, mode);

  // 3. The screenshots it names that are not here yet, each written whole
  // under a temporary name and moved to its own; one already here must be
  // the archive's.
  if (auto made = fs::makeDirs(images); !made) return refusal("write", made.error());
  const std::set<std::string> wanted = imagesNamed(docs);
  NewImages written;
  std::optional<zip::Reader> reader;
  std::map<std::string, zip::Entry> entries;
  for (const auto& name : wanted) {
    auto listed = checked.files.find(std::string(kImagesPrefix) + name);
    if (listed == checked.files.end()) continue;  // not in the archive: as it was when it was made
    const std::string target = fs::join(images, name);
    auto here = fs::pathState(target);
    if (here == fs::PathState::Unknown) return refusal("write", "cannot tell whether " + target + " exists");
    if (here == fs::PathState::Present) {
      auto digest = digestFile(target);
      if (!digest) return refusal("write", digest.error());
      if (digest->sha256 != listed->second.sha256)
        return refusal("damaged", "images/" + name + " differs from the screenshot of that name here");
      continue;
    }
    if (!reader) {
      auto opened = zip::Reader::open(checked.path);
      if (!opened) return refusal("damaged", opened.error());
      reader.emplace(std::move(opened).value());
      auto all = reader->entries(checked.files.size() + 2);
      if (!all) return refusal("damaged", all.error());
      for (auto& e : *all)
        if (!entries.emplace(e.name, e).second) return refusal("unsafe", json::quote(e.name) + " twice");
    }
    auto entry = entries.find(listed->first);
    if (entry == entries.end()) return refusal("damaged", listed->first + " is missing");
    auto made = extractImage(*reader, entry->second, listed->second, target);
    if (!made) return Error{made.error()};
    if (*made) {
      written.add(target);
    } else if (auto digest = digestFile(target); !digest || digest->sha256 != listed->second.sha256) {
      // Another file took the name meanwhile.
      return refusal("damaged", "images/" + name + " differs from the screenshot of that name here");
    }
  }
  reader.reset();

  // 4. The swap: the one moment the journal changes.
  if (auto swapped = store.replaceAll(docs, basedOn); !swapped) return refusal("write", swapped.error());
  Restored restored;
  restored.images = written.count();
  written.keep();
  restored.safetyCopy = safety;
  for (const auto& [id, doc] : docs)
    if (isDayId(id)) ++restored.days;

  // 5. Screenshots only the old journal named.
  for (const auto& name : imagesNamed(*current)) {
    if (wanted.count(name)) continue;
    auto removed = fs::removeFile(fs::join(images, name));
    if (!removed && fs::pathState(fs::join(images, name)) != fs::PathState::Missing)
      log("restore: old screenshot not removed: " + removed.error());
  }
  return restored;
}

}  // namespace tovra::backup
