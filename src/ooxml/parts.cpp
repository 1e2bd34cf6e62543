/*
 * Keeps the source archive as opened and records edits beside it: a map of changed parts (whole
 * bytes, a producer run at save, or a writer fed the open entry), a list of names new to the
 * archive, and a set of removed archive names. Content types and relationships are parsed on first
 * use and cached. Every lookup first passes the name through _key so all collections share one
 * spelling. save turns edited content types and relationships into changed parts, then writes
 * archive entries in order, followed by added parts.
 */
#include "ooxml/parts.hpp"

#include <algorithm>

#include "ooxml/error.hpp"

namespace ooxml {

namespace {

// Compares the text after the last dot, ASCII-lowercased: "xl/media/image1.PNG" gives "png" and
// counts, while a name with no dot does not.
bool _is_media(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif";
}

// Large parts are written at the fast level: compression is what a big save spends its time on.
int _level_for(std::uint64_t size) { return size > (1u << 20) ? 1 : 6; }

}  // namespace

PartStore::PartStore(ZipReader source) : _source(std::move(source)) {}

// A changed or added name is kept as given; otherwise a name the archive finds, even
// case-insensitively, takes the archive's spelling, so "XL/Workbook.xml" and "xl/workbook.xml"
// share one key and save's lookups by stored entry name match.
std::string PartStore::_key(std::string_view name) const {
  if (_changes.count(name) || std::find(_added.begin(), _added.end(), name) != _added.end()) {
    return std::string(name);
  }
  if (const ZipEntry* e = _source.find(name)) return e->name;
  return std::string(name);
}

bool PartStore::exists(std::string_view name) const {
  const std::string key = _key(name);
  if (_removed.count(key)) return false;
  return _changes.count(key) || _source.find(key) != nullptr;
}

bool PartStore::untouched(std::string_view name) const {
  const std::string key = _key(name);
  return !_removed.count(key) && !_changes.count(key) && _source.find(key) != nullptr;
}

// A writer part has no bytes until the save, so reading it throws; a producer is run again on
// every read.
void PartStore::read_chunks(std::string_view name, const std::function<void(std::string_view)>& sink) const {
  const std::string key = _key(name);
  if (_removed.count(key)) throw Error("parte em falta no pacote", key);
  if (auto it = _changes.find(key); it != _changes.end()) {
    if (it->second.bytes) {
      sink(*it->second.bytes);
    } else if (it->second.writer) {
      throw Error("parte escrita só ao guardar", key);
    } else {
      it->second.producer(sink);
    }
    return;
  }
  const ZipEntry* e = _source.find(key);
  if (!e) throw Error("parte em falta no pacote", key);
  _source.read_chunks(*e, sink);
}

// Stored bytes are copied, and an unchanged archive part is read whole, capped at
// MAX_PART_IN_MEMORY. Anything else goes through read_chunks, which throws for a removed, missing
// or writer part and gathers a producer's output uncapped.
std::string PartStore::read(std::string_view name) const {
  const std::string key = _key(name);
  if (auto it = _changes.find(key); it != _changes.end() && it->second.bytes && !_removed.count(key)) {
    return *it->second.bytes;
  }
  if (const ZipEntry* e = _source.find(key); e && !_changes.count(key) && !_removed.count(key)) {
    return _source.read(*e);
  }
  std::string out;
  read_chunks(key, [&](std::string_view piece) { out.append(piece); });
  return out;
}

// `known` is taken before the change is stored, so only a name new to both archive and changes
// joins _added, and putting it again keeps its place. Clearing the removal lets a put revive an
// archive part.
void PartStore::put(std::string_view name, std::string bytes, std::string_view content_type) {
  const std::string key = _key(name);
  const bool known = _source.find(key) || _changes.count(key);
  _changes[key] = Change{std::move(bytes), {}, 0, {}};
  _removed.erase(key);
  if (!known && std::find(_added.begin(), _added.end(), key) == _added.end()) _added.push_back(key);
  if (!content_type.empty()) content_types().set_override(key, content_type);
}

void PartStore::put(std::string_view name, PartProducer producer, std::string_view content_type, int level) {
  const std::string key = _key(name);
  const bool known = _source.find(key) || _changes.count(key);
  _changes[key] = Change{std::nullopt, std::move(producer), level, {}};
  _removed.erase(key);
  if (!known && std::find(_added.begin(), _added.end(), key) == _added.end()) _added.push_back(key);
  if (!content_type.empty()) content_types().set_override(key, content_type);
}

void PartStore::put_written(std::string_view name, PartWriter writer, std::string_view content_type, int level) {
  const std::string key = _key(name);
  const bool known = _source.find(key) || _changes.count(key);
  _changes[key] = Change{std::nullopt, {}, level, std::move(writer)};
  _removed.erase(key);
  if (!known && std::find(_added.begin(), _added.end(), key) == _added.end()) _added.push_back(key);
  if (!content_type.empty()) content_types().set_override(key, content_type);
}

// An added part just disappears; only archive parts are marked removed. Its cached relationships
// are dropped so save does not write them back, then its relationships part is removed the same
// way.
void PartStore::remove(std::string_view name) {
  const std::string key = _key(name);
  _changes.erase(key);
  _added.erase(std::remove(_added.begin(), _added.end(), key), _added.end());
  if (_source.find(key)) _removed.insert(key);
  content_types().remove_override(key);
  const std::string rels = rels_part_name(key);
  _rels.erase(rels);
  if (exists(rels)) remove(rels);
}

std::vector<std::string> PartStore::names() const {
  std::vector<std::string> out;
  for (const ZipEntry& e : _source.entries()) {
    if (!_removed.count(e.name)) out.push_back(e.name);
  }
  out.insert(out.end(), _added.begin(), _added.end());
  return out;
}

ContentTypes& PartStore::content_types() {
  if (!_types) {
    if (!exists(CONTENT_TYPES_PART)) throw Error("pacote sem [Content_Types].xml", _source.label());
    _types = ContentTypes::parse(read(CONTENT_TYPES_PART));
  }
  return *_types;
}

Relationships& PartStore::relationships(std::string_view part) {
  const std::string name = rels_part_name(part);
  const std::string key = _key(name);
  if (auto it = _rels.find(key); it != _rels.end()) return it->second;
  // A part without a relationships part gets an empty set, cached like any other; std::map keeps
  // returned references valid as more are cached.
  Relationships rels = exists(key) ? Relationships::parse(read(key), key) : Relationships();
  return _rels.emplace(key, std::move(rels)).first->second;
}

std::vector<std::string> PartStore::related(std::string_view part, std::string_view kind) {
  std::vector<std::string> out;
  for (const Relationship& r : relationships(part).all()) {
    if (!r.external && relationship_kind(r.type) == kind) out.push_back(resolve_target(part, r.target));
  }
  return out;
}

// N counts up from 1: folder "xl/media", stem "image", extension ".png" tries
// "xl/media/image1.png" first. A name removed from the archive is passed over, not reused.
std::string PartStore::unused_name(std::string_view folder, std::string_view stem, std::string_view extension) const {
  for (std::size_t n = 1;; ++n) {
    std::string name = std::string(folder) + "/" + std::string(stem) + std::to_string(n) + std::string(extension);
    const std::string key = _key(name);
    if (!exists(key) && !_removed.count(key)) return name;
  }
}

// A new entry borrows time, date and version-made-by from the archive's first entry, and its
// uncompressed_size stays 0.
ZipEntry PartStore::_meta_for(const std::string& name) const {
  if (const ZipEntry* e = _source.find(name)) return *e;
  ZipEntry meta;
  if (!_source.entries().empty()) {
    const ZipEntry& first = _source.entries().front();
    meta.dos_time = first.dos_time;
    meta.dos_date = first.dos_date;
    meta.version_made_by = first.version_made_by;
  }
  meta.name = name;
  meta.method = _is_media(name) ? 0 : 8;
  return meta;
}

void PartStore::_write_change(ZipWriter& out, const ZipEntry& meta, const Change& change) const {
  if (change.bytes) {
    out.add(meta, *change.bytes, _level_for(change.bytes->size()));
    return;
  }
  // A replaced archive part's hint is its old size, so one once over 1 MiB streams at level 1; a
  // new part's hint is 0, giving level 6, unless the put named a level.
  const std::uint64_t hint = meta.uncompressed_size;
  out.begin(meta, change.level ? change.level : _level_for(hint));
  if (change.writer) change.writer(out);
  else change.producer([&](std::string_view piece) { out.write(piece); });
  out.end();
}

void PartStore::save(const std::filesystem::path& path) {
  // Edited content types and relationships become changed parts.
  if (_types && _types->changed()) put(CONTENT_TYPES_PART, _types->serialize());
  // A set that is empty and never was in the archive is skipped so no needless part appears; an
  // archive one changed to empty is still written. These puts precede the loops below because they
  // may append to _added.
  for (auto& [name, rels] : _rels) {
    if (!rels.changed()) continue;
    if (rels.all().empty() && !_source.find(name)) continue;
    put(name, rels.serialize());
  }
  ZipWriter out(path);
  for (const ZipEntry& e : _source.entries()) {
    if (_removed.count(e.name)) continue;
    if (auto it = _changes.find(e.name); it != _changes.end()) {
      _write_change(out, e, it->second);
    } else {
      out.copy_raw(_source, e);
    }
  }
  for (const std::string& name : _added) _write_change(out, _meta_for(name), _changes.at(name));
  out.finish(_source.comment());
}

}  // namespace ooxml
