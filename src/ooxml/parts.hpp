#pragma once

// The parts of an open package: what is untouched (copied raw on save), replaced, added or removed,
// with the content types and relationships that go with them.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/content_types.hpp"
#include "ooxml/package.hpp"
#include "ooxml/relationships.hpp"

namespace ooxml {

// Writes a part's bytes to the sink it is given, a block at a time.
using PartProducer = std::function<void(const std::function<void(std::string_view)>& sink)>;
// Writes a part straight into its open zip entry (for bytes compressed elsewhere).
using PartWriter = std::function<void(ZipWriter& entry)>;

// The parts of a package opened from a zip, and their pending changes.
class PartStore {
 public:
  // Takes the archive of the package.
  explicit PartStore(ZipReader source);

  // The archive the package was opened from.
  const ZipReader& source() const noexcept { return _source; }
  // Whether a part exists now (opened and not removed, or added).
  bool exists(std::string_view name) const;
  // The current bytes of a part; throws Error when it does not exist.
  std::string read(std::string_view name) const;
  // The current bytes of a part, a block at a time.
  void read_chunks(std::string_view name, const std::function<void(std::string_view)>& sink) const;
  // Whether the part is still as opened.
  bool untouched(std::string_view name) const;
  // Replaces or adds a part; a non-empty `content_type` becomes its override.
  void put(std::string_view name, std::string bytes, std::string_view content_type = {});
  // Replaces or adds a part written at save time by `producer`, deflated at `level` (0: the
  // level chosen by the part's size).
  void put(std::string_view name, PartProducer producer, std::string_view content_type = {}, int level = 0);
  // Replaces or adds a part written at save time by `writer` into its entry, deflated at `level`
  // (0: the level chosen by the part's size). Its bytes cannot be read before the save.
  void put_written(std::string_view name, PartWriter writer, std::string_view content_type = {}, int level = 0);
  // Removes a part, its content-type override and its relationships part.
  void remove(std::string_view name);
  // Current part names in save order (the archive's order, then added parts).
  std::vector<std::string> names() const;
  // The package's content types.
  ContentTypes& content_types();
  // Relationships of a part ("" for the package's own); empty when it has none.
  Relationships& relationships(std::string_view part);
  // Targets of `part`'s relationships of kind `kind`, resolved to part names.
  std::vector<std::string> related(std::string_view part, std::string_view kind);
  // A part name "folder/stemN.ext" not in use, with the smallest N from 1.
  std::string unused_name(std::string_view folder, std::string_view stem, std::string_view extension) const;
  // Writes the package to `path` (untouched parts raw); leaves no file behind on failure.
  void save(const std::filesystem::path& path);

 private:
  struct Change {
    std::optional<std::string> bytes;
    PartProducer producer;
    int level = 0;
    PartWriter writer;
  };
  std::string _key(std::string_view name) const;
  ZipEntry _meta_for(const std::string& name) const;
  void _write_change(ZipWriter& out, const ZipEntry& meta, const Change& change) const;

  ZipReader _source;
  std::map<std::string, Change, std::less<>> _changes;
  std::vector<std::string> _added;
  std::set<std::string, std::less<>> _removed;
  std::optional<ContentTypes> _types;
  std::map<std::string, Relationships, std::less<>> _rels;
};

}  // namespace ooxml
