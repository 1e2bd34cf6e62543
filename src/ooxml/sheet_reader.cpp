/*
 * Streams the rows of one worksheet out of a spreadsheet package without loading the sheet part
 * whole. The constructor follows the package and workbook relationships to the named sheet's part
 * and reads the date system. It then loads the shared-string table and a per-style date flag into
 * State, and only after that opens an inflating stream on the part. next() feeds that stream to a
 * SAX parser in slices. State, acting as the parser's handler, turns row and cell elements into
 * SheetRow values in a reusable batch, which next() hands out one at a time. Row and cell slots
 * are recycled, so a returned row stays intact only until next() has to parse again.
 */
#include "ooxml/sheet_reader.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "ooxml/error.hpp"
#include "ooxml/formula.hpp"
#include "ooxml/relationships.hpp"
#include "ooxml/sheet_names.hpp"
#include "ooxml/styles.hpp"
#include "ooxml/xml.hpp"
#include "ooxml/xml_writer.hpp"
#include "ooxml/zip_file.hpp"

namespace ooxml {

namespace {

// Bytes handed to the parser at a time: a batch of rows stays small.
constexpr std::size_t FEED = 64 * 1024;

// Leaves out untouched when the text is not a number, so a caller can preset a default.
template <typename T>
bool _parse(std::string_view text, T& out) {
  const std::optional<T> read = number_from<T>(text);
  if (read) out = *read;
  return read.has_value();
}

// Cell slots are reused row after row, so a slot that already holds a string keeps its buffer
// instead of building a new one.
void _set_text(CellValue& value, std::string_view text) {
  if (std::string* s = std::get_if<std::string>(&value)) {
    s->assign(text.data(), text.size());
  } else {
    value.emplace<std::string>(text);
  }
}

// Column of an A1 reference ("AB12" -> 28), 0 when it is not one.
std::uint32_t _column_of(std::string_view ref) {
  // At most three capital letters are read, and digits must follow. "AB12" gives 1*26+2 = 28,
  // while "AB", "ab1" and "ABCD1" all give 0.
  std::uint32_t column = 0;
  std::size_t i = 0;
  while (i < ref.size() && i < 3 && ref[i] >= 'A' && ref[i] <= 'Z') column = column * 26 + (ref[i++] - 'A' + 1);
  if (i == 0 || i == ref.size() || column > MAX_COLUMNS) return 0;
  for (std::size_t j = i; j < ref.size(); ++j) {
    if (ref[j] < '0' || ref[j] > '9') return 0;
  }
  return column;
}

// "2024-03-31", "2024-03-31T10:15:00.5", with any zone designator dropped.
std::optional<DateTime> _iso_date(std::string_view s) {
  DateTime d;
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  if (!_parse(s.substr(0, 4), d.year) || !_parse(s.substr(5, 2), d.month) || !_parse(s.substr(8, 2), d.day)) {
    return std::nullopt;
  }
  s.remove_prefix(10);
  if (s.empty()) return d;
  // After the date, "T10:15:30Z" passes: hour and minute come from fixed positions and seconds are
  // optional. The zone is accepted and ignored when it is "Z" or any six characters starting with
  // "+" or "-", such as "+01:00".
  if (s.front() != 'T' || s.size() < 6 || s[3] != ':') return std::nullopt;
  if (!_parse(s.substr(1, 2), d.hour) || !_parse(s.substr(4, 2), d.minute)) return std::nullopt;
  s.remove_prefix(6);
  if (!s.empty() && s.front() == ':') {
    std::size_t end = 1;
    while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '.')) ++end;
    if (!_parse(s.substr(1, end - 1), d.second)) return std::nullopt;
    s.remove_prefix(end);
  }
  if (!s.empty() && s != "Z" && !((s.front() == '+' || s.front() == '-') && s.size() == 6)) return std::nullopt;
  return d;
}

// The decoded texts of a shared-string table, end to end in one buffer. Room for the whole part
// is reserved up front: pages never written are never resident, and the buffer never moves
// (a growing one would hold its old and new copies at once). Past RESERVE_AT_MOST it grows.
class TextTable {
 public:
  static constexpr std::uint64_t RESERVE_AT_MOST = std::uint64_t{512} << 20;

  void reserve(std::uint64_t part_size) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(part_size, RESERVE_AT_MOST));
    _chars.reserve(size);
    _ends.reserve(size / 16);  // "<si><t></t></si>" is the least an entry takes
  }
  void add(std::string_view text) {
    _chars.insert(_chars.end(), text.begin(), text.end());
    _ends.push_back(_chars.size());
  }
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(_ends.size()); }
  std::string_view get(std::uint32_t i) const noexcept {
    // _ends holds each entry's end offset. After "ab", "" and "c" it is {2, 2, 3}, so entry 1 is
    // empty and entry 2 spans 2..3. There is no bounds check here; end_cell tests the index
    // against size() first.
    const std::size_t begin = i == 0 ? 0 : _ends[i - 1];
    return std::string_view(_chars.data() + begin, _ends[i] - begin);
  }

 private:
  std::vector<char> _chars;
  std::vector<std::size_t> _ends;
};

// Reads a shared-string table: runs joined, phonetic runs left out, _xHHHH_ decoded.
class SharedTexts : public SaxHandler {
 public:
  explicit SharedTexts(TextTable& table) : _table(table) {}
  // Depth 2 is a child of the table root, and only <si> there opens an entry. Inside it, <t> is
  // collected at any depth, so the <t> of every rich run is joined. A <t> is not collected while a
  // phonetic run is open, because _phonetic is then set.
  void start_element(const SaxStart& e) override {
    ++_depth;
    if (_depth == 2) {
      _si = e.local == "si";
      _text.clear();
    } else if (_si && _phonetic == 0 && e.local == "rPh") {
      _phonetic = _depth;
    } else if (_si && _phonetic == 0 && e.local == "t") {
      _in_t = _depth;
    }
  }
  void end_element() override {
    if (_depth == _in_t) _in_t = 0;
    if (_depth == _phonetic) _phonetic = 0;
    // Each <si> adds exactly one entry, an empty one included, so indices stay aligned with the
    // cells' shared-string numbers.
    if (_depth == 2 && _si) _table.add(decode_xstring(_text));
    --_depth;
  }
  void characters(std::string_view text) override {
    if (_in_t) _text.append(text);
  }

 private:
  TextTable& _table;
  std::string _text;
  int _depth = 0;
  int _in_t = 0;      // depth of the <t> being read
  int _phonetic = 0;  // depth of the phonetic run being skipped
  bool _si = false;
};

}  // namespace

// Binary search that relies on end_row having sorted the cells by column and refused repeated
// columns.
const SheetCell* SheetRow::find(std::uint32_t column) const noexcept {
  const auto it = std::lower_bound(cells.begin(), cells.end(), column,
                                   [](const SheetCell& c, std::uint32_t col) { return c.column < col; });
  return it != cells.end() && it->column == column ? &*it : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The reader's state: the package, the tables it resolves against, and the parse of the sheet.

struct SheetReader::State : public SaxHandler {
  // Type follows the cell's t attribute; Type::other, like inline and plain text, ends in the text
  // branches of end_cell.
  enum class Type : std::uint8_t { number, shared, inline_text, boolean, error, text, iso_date, other };
  // Tells characters() which child of the current cell is collecting text.
  enum class In : std::uint8_t { nothing, value, formula, inline_text };

  ZipFile zip;
  SheetReadOptions options;
  std::string sheet_name;
  std::string part;
  DateSystem system = DateSystem::d1900;
  std::vector<bool> date_styles;
  TextTable texts;

  std::unique_ptr<ZipEntryStream> stream;
  std::unique_ptr<SaxParser> parser;
  std::string_view block;  // what is left of the last inflated block
  bool ended = false;

  // Rows parsed and not yet handed out; `current` is the row being parsed.
  std::vector<SheetRow> batch;
  // filled counts rows parsed into batch this round and given counts those already returned;
  // next() resets both to 0 before it refills.
  std::size_t filled = 0;
  std::size_t given = 0;
  SheetRow current;
  // Number of current's cells in use; slots past it are kept from earlier rows for reuse.
  std::size_t used = 0;

  // Where the parse stands.
  std::string ns;  // the namespace of sheetData, which its rows and cells share
  int depth = 0;
  bool in_data = false;
  bool in_row = false;
  std::uint32_t last_row = 0;
  std::uint32_t last_column = 0;
  // The cell being parsed, a slot of current.cells; it is null outside a <c>, so the children of
  // an ignored cell are ignored too.
  SheetCell* cell = nullptr;
  Type type = Type::number;
  In in = In::nothing;
  bool has_value = false;
  int phonetic = 0;  // depth of a phonetic run being skipped
  int t_depth = 0;   // depth of the <t> being read
  std::string value;
  std::string formula;
  bool formula_shared = false;
  std::optional<std::uint32_t> formula_si;
  // Maps a shared-formula group number to its anchor cell and formula text. It lives for the whole
  // sheet, so a group can span batches.
  std::unordered_map<std::uint32_t, std::pair<CellRef, std::string>> shared_formulas;

  explicit State(ZipFile z) : zip(std::move(z)) {}

  std::uint64_t offset() const { return parser ? parser->offset() : 0; }

  void start_element(const SaxStart& e) override;
  void end_element() override;
  void characters(std::string_view text) override {
    if (in == In::value || (in == In::inline_text && t_depth && !phonetic)) {
      value.append(text);
    } else if (in == In::formula) {
      formula.append(text);
    }
  }

  void begin_row(const SaxStart& e);
  void begin_cell(const SaxStart& e);
  void begin_cell_child(const SaxStart& e);
  void end_cell();
  void end_row();
  void finish_formula();
  bool set_iso_date();
  bool feed_more();
};

// Depth 1 is the root, 2 sheetData, 3 row, 4 c, and 5 v, is or f; deeper levels matter only for
// inline text. Everything outside sheetData is skipped, as are rows and cells in another namespace
// and anything under an ignored element.
void SheetReader::State::start_element(const SaxStart& e) {
  ++depth;
  if (!in_data) {
    if (depth == 2 && e.local == "sheetData") {
      in_data = true;
      ns = std::string(e.uri);
    }
    return;
  }
  if (depth == 3) {
    if (e.local == "row" && e.uri == ns) begin_row(e);
  } else if (depth == 4) {
    if (in_row && e.local == "c" && e.uri == ns) begin_cell(e);
  } else if (depth == 5) {
    if (cell) begin_cell_child(e);
  } else if (in == In::inline_text && phonetic == 0) {
    if (e.local == "rPh") phonetic = depth;
    if (e.local == "t") t_depth = depth;
  }
}

void SheetReader::State::end_element() {
  if (in_data) {
    if (depth == 2) {
      in_data = false;
    } else if (depth == 3 && in_row) {
      end_row();
    } else if (depth == 4 && cell) {
      end_cell();
    } else if (depth == 5 && cell) {
      // Closes <v>, <is> or <f>; a formula's text is complete only at this point.
      if (in == In::formula) finish_formula();
      in = In::nothing;
    } else if (in == In::inline_text) {
      if (depth == t_depth) t_depth = 0;
      if (depth == phonetic) phonetic = 0;
    }
  }
  --depth;
}

void SheetReader::State::begin_row(const SaxStart& e) {
  // Without r, a row follows the previous one: after row "5", an unnumbered row becomes 6.
  std::uint32_t number = last_row + 1;
  const int r = e.find("r");
  if (r >= 0 && !_parse(e.attribute_raw(r), number)) {
    throw Error("número de linha inválido: " + std::string(e.attribute_raw(r)), part, offset());
  }
  if (number < 1 || number > MAX_ROWS) throw Error("linha fora da folha: " + std::to_string(number), part, offset());
  in_row = true;
  last_row = number;
  last_column = 0;
  current.number = number;
  // used restarts at 0, but current keeps its cell slots for the new row.
  used = 0;
}

void SheetReader::State::begin_cell(const SaxStart& e) {
  // A new slot is added only when every slot is taken; otherwise an old slot and its string buffer
  // are overwritten.
  if (used == current.cells.size()) current.cells.emplace_back();
  cell = &current.cells[used++];
  std::uint32_t column = last_column + 1;
  cell->style = 0;
  type = Type::number;
  for (int i = 0; i < e.attribute_count; ++i) {
    if (!e.attribute_prefix(i).empty()) continue;
    const std::string_view local = e.attribute_local(i);
    const std::string_view v = e.attribute_raw(i);
    if (local == "r") {
      // Only the column is taken from r. Without r, a cell follows the previous one, and numbering
      // starts at 1 in each row.
      column = _column_of(v);
      if (column == 0) throw Error("referência de célula inválida: " + std::string(v), part, offset());
    } else if (local == "s") {
      if (!_parse(v, cell->style)) throw Error("estilo de célula inválido: " + std::string(v), part, offset());
    } else if (local == "t") {
      type = v == "s" ? Type::shared
             : v == "n" ? Type::number
             : v == "inlineStr" ? Type::inline_text
             : v == "b" ? Type::boolean
             : v == "e" ? Type::error
             : v == "str" ? Type::text
             : v == "d" ? Type::iso_date
                        : Type::other;
    }
  }
  // _column_of already refuses larger columns, so this catches an unnumbered cell that follows one
  // in the last column.
  if (column > MAX_COLUMNS) throw Error("coluna fora da folha", part, offset());
  last_column = column;
  cell->column = column;
  cell->date = false;
  cell->formula.clear();
  has_value = false;
  value.clear();
}

void SheetReader::State::begin_cell_child(const SaxStart& e) {
  if (e.uri != ns) return;
  // Only <v>, <is> and, when options.formulas is set, <f> are read; any other child leaves in at
  // nothing, so its text is never collected. A cell with <f> but no value element ends as empty.
  if (e.local == "v") {
    in = In::value;
    has_value = true;
    value.clear();
  } else if (e.local == "is") {
    in = In::inline_text;
    has_value = true;
    phonetic = 0;
    t_depth = 0;
    value.clear();
  } else if (e.local == "f" && options.formulas) {
    in = In::formula;
    formula_shared = false;
    formula_si.reset();
    for (int i = 0; i < e.attribute_count; ++i) {
      const std::string_view local = e.attribute_local(i);
      const std::string_view v = e.attribute_raw(i);
      if (local == "t") formula_shared = v == "shared";
      if (local == "si") {
        std::uint32_t si = 0;
        if (_parse(v, si)) formula_si = si;
      }
    }
    formula.clear();
  }
}

void SheetReader::State::finish_formula() {
  // A shared formula's anchor has both text and si, and is remembered. Later cells of the group
  // have si but no text, and get the anchor's formula translated from the anchor's position to
  // their own. If the anchor was never seen, the formula stays empty.
  const CellRef here{current.number, cell->column};
  if (formula_shared && formula_si) {
    if (!formula.empty()) {
      shared_formulas[*formula_si] = {here, formula};
    } else if (const auto it = shared_formulas.find(*formula_si); it != shared_formulas.end()) {
      formula = translate_formula(it->second.second, it->second.first, here);
    }
  }
  cell->formula = formula;
}

void SheetReader::State::end_cell() {
  CellValue& v = cell->value;
  if (!has_value) {
    v = std::monostate{};
  } else if (type == Type::number) {
    double number = 0;
    // An empty <v></v> reads as an empty cell.
    if (value.empty()) {
      v = std::monostate{};
    } else if (_parse(std::string_view(value), number)) {
      v = number;
      // A number is a date only when its style index lies inside the style table and is flagged
      // there; unknown styles read as plain numbers.
      cell->date = cell->style < date_styles.size() && date_styles[cell->style];
    } else {
      _set_text(v, value);  // kept as written, as the loaded sheet keeps it
    }
  } else if (type == Type::shared) {
    std::uint32_t index = 0;
    // A bad or out-of-range index refuses the part. When there is no shared-string part the table
    // is empty, so any index throws.
    if (!_parse(std::string_view(value), index) || index >= texts.size()) {
      throw Error("texto partilhado " + value + " inexistente (há " + std::to_string(texts.size()) + ")", part,
                  offset());
    }
    _set_text(v, texts.get(index));
  } else if (type == Type::boolean) {
    // Only "1" and "true" give true; any other text gives false.
    v = value == "1" || value == "true";
  } else if (type == Type::error) {
    v = CellError{value};
  } else if (type == Type::iso_date && set_iso_date()) {
    cell->date = true;
  } else if (value.find("_x") == std::string::npos) {
    // _xHHHH_ decoding runs only when "_x" occurs in the text.
    _set_text(v, value);
  } else {
    _set_text(v, decode_xstring(value));
  }
  cell = nullptr;
  in = In::nothing;
}

bool SheetReader::State::set_iso_date() {
  const std::optional<DateTime> when = _iso_date(value);
  if (!when) return false;
  try {
    // The date is stored as a serial in the workbook's date system, the same form as other date
    // cells.
    cell->value = date_to_serial(*when, system);
    return true;
  } catch (const Error&) {
    return false;  // a date the workbook's system cannot hold stays text
  }
}

void SheetReader::State::end_row() {
  // Drops slots left over from a longer earlier row.
  current.cells.resize(used);
  // Cells out of column order are rare; keep the promise of column order.
  if (!std::is_sorted(current.cells.begin(), current.cells.end(),
                      [](const SheetCell& a, const SheetCell& b) { return a.column < b.column; })) {
    std::stable_sort(current.cells.begin(), current.cells.end(),
                     [](const SheetCell& a, const SheetCell& b) { return a.column < b.column; });
  }
  // Two cells in one column: which one holds the value is anyone's guess, so refuse the part as
  // the full workbook reader does, rather than let find() pick the first.
  const auto same_column = [](const SheetCell& a, const SheetCell& b) { return a.column == b.column; };
  const auto repeated = std::adjacent_find(current.cells.begin(), current.cells.end(), same_column);
  if (repeated != current.cells.end()) {
    throw Error("célula repetida na linha " + std::to_string(current.number), part, offset());
  }
  // The row is swapped into a batch slot, and current takes that slot's old row, cells included,
  // for reuse.
  if (filled == batch.size()) batch.emplace_back();
  std::swap(batch[filled++], current);
  in_row = false;
}

bool SheetReader::State::feed_more() {
  if (ended) return false;
  // One inflated block is fed over several calls, FEED bytes each, so a single call parses only
  // one slice's worth of rows.
  if (block.empty()) block = stream->next();
  if (block.empty()) {
    // An empty block means the part is done: the parser is finished, the stream is freed, and
    // every later call returns false at once.
    parser->finish();
    ended = true;
    stream.reset();
    return false;
  }
  const std::string_view slice = block.substr(0, FEED);
  block.remove_prefix(slice.size());
  parser->feed(slice);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Opening

namespace {

std::string _read_part(const ZipFile& zip, std::string_view name) {
  const ZipEntry* e = zip.find(name);
  if (!e) throw Error("parte em falta no pacote", std::string(name));
  return zip.read(*e);
}

void _read_shared_texts(const ZipFile& zip, const std::string& part, TextTable& table) {
  const ZipEntry* e = zip.find(part);
  // A missing shared-string part leaves the table empty.
  if (!e) return;
  // Reserving from the uncompressed size before streaming keeps the buffer from moving while
  // chunks arrive.
  table.reserve(e->uncompressed_size);
  SharedTexts handler(table);
  SaxParser parser(handler, part);
  zip.read_chunks(*e, [&](std::string_view piece) { parser.feed(piece); });
  parser.finish();
}

}  // namespace

SheetReader::SheetReader(const std::filesystem::path& path, std::string_view sheet, SheetReadOptions options)
    : _state(std::make_unique<State>(ZipFile::open(path))) {
  State& s = *_state;
  s.options = options;
  const Relationships package_rels = Relationships::parse(_read_part(s.zip, "_rels/.rels"), "_rels/.rels");
  const Relationship* office = package_rels.first_of_kind("officeDocument");
  if (!office) throw Error("pacote sem parte de livro (falta a relação officeDocument)", s.zip.label());
  const std::string book_part = resolve_target("", office->target);
  const XmlDocument book = parse_xml(_read_part(s.zip, book_part), book_part);
  if (const XmlNode* pr = book.root->child("workbookPr")) {
    const std::string v = pr->attribute_or("date1904", "0");
    // Only "1" or "true" select the 1904 system; any other value keeps 1900.
    if (v == "1" || v == "true") s.system = DateSystem::d1904;
  }
  const std::string rels_name = rels_part_name(book_part);
  // A workbook without a relationships part gets an empty set.
  const Relationships rels = s.zip.find(rels_name) ? Relationships::parse(_read_part(s.zip, rels_name), rels_name)
                                                   : Relationships();
  const XmlNode* found = nullptr;
  if (const XmlNode* sheets = book.root->child("sheets")) {
    const std::vector<XmlNode*> all = sheets->children_named("sheet");
    // An exact name wins; a case-folded match counts only when no exact match exists. So if
    // "Folha1" and "FOLHA1" both exist, each can still be reached by its exact name.
    for (const XmlNode* n : all) {
      if (!found && n->attribute_or("name", "") == sheet) found = n;
    }
    for (const XmlNode* n : all) {
      if (!found && fold_sheet_name(n->attribute_or("name", "")) == fold_sheet_name(sheet)) found = n;
    }
  }
  if (!found) throw Error("folha \"" + std::string(sheet) + "\" não existe", book_part);
  s.sheet_name = found->attribute_or("name", "");
  const Relationship* rel = rels.find(relationship_id_of(*found));
  // The relationship must be of kind worksheet; any other kind of sheet is refused.
  if (!rel || relationship_kind(rel->type) != "worksheet") {
    throw Error("\"" + s.sheet_name + "\" não é uma folha de cálculo", book_part);
  }
  s.part = resolve_target(book_part, rel->target);
  const ZipEntry* entry = s.zip.find(s.part);
  if (!entry) throw Error("parte da folha \"" + s.sheet_name + "\" em falta", s.part);
  for (const Relationship& r : rels.all()) {
    // External targets are skipped. Shared-string and styles parts are loaded in full before the
    // sheet's stream opens, because cells need them as soon as they are parsed.
    if (r.external) continue;
    const std::string target = resolve_target(book_part, r.target);
    if (relationship_kind(r.type) == "sharedStrings") _read_shared_texts(s.zip, target, s.texts);
    if (relationship_kind(r.type) == "styles" && s.zip.find(target)) {
      const Styles styles = Styles::parse(_read_part(s.zip, target), target);
      s.date_styles.resize(styles.size());
      // date_styles[i] records whether style i formats numbers as dates.
      for (std::uint32_t i = 0; i < styles.size(); ++i) s.date_styles[i] = styles.is_date(i);
    }
  }
  s.stream = std::make_unique<ZipEntryStream>(s.zip, *entry);
  // State is the parser's handler; no parsing happens until the first next().
  s.parser = std::make_unique<SaxParser>(s, s.part);
}

SheetReader::~SheetReader() = default;

const SheetRow* SheetReader::next() {
  State& s = *_state;
  // Rows already parsed are handed out first.
  if (s.given < s.filled) return &s.batch[s.given++];
  s.filled = s.given = 0;
  // Slices are fed until one completes at least one row or the part ends. Returning null means no
  // more rows, and every later call returns null too.
  while (s.filled == 0 && s.feed_more()) {
  }
  return s.filled ? &s.batch[s.given++] : nullptr;
}

const std::string& SheetReader::sheet_name() const noexcept { return _state->sheet_name; }

const std::string& SheetReader::part_name() const noexcept { return _state->part; }

DateSystem SheetReader::date_system() const noexcept { return _state->system; }

std::optional<DateTime> SheetReader::date(const SheetCell& cell) const {
  const double* serial = std::get_if<double>(&cell.value);
  // Only a numeric value flagged as a date converts. ISO date cells qualify, since end_cell stores
  // them as serials with the flag set.
  if (!cell.date || !serial) return std::nullopt;
  return serial_to_date(*serial, _state->system);
}

}  // namespace ooxml
