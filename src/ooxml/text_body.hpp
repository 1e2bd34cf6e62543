#pragma once

// Telling a text body (a shared string's <si>, a cell's <is>) made of one plain <t> from one with
// runs or other markup, as the shared-string table and the sheet reader both read them.

#include <cstdint>
#include <string>
#include <string_view>

#include "ooxml/string_pool.hpp"
#include "ooxml/xml.hpp"

namespace ooxml::detail {

struct PlainTextBody {
  std::string text;  // the <t> content, meaningful only when plain()
  bool simple = true;
  bool in_t = false;
  bool preserve = false;
  int elements = 0;

  // Starts a new body.
  void reset() {
    text.clear();
    simple = true;
    in_t = false;
    elements = 0;
    preserve = false;
  }
  // A direct child of the body; only a <t> with nothing but xml:space keeps it plain.
  void child(const SaxStart& e) {
    ++elements;
    in_t = e.local == "t";
    if (!in_t) simple = false;
    for (int i = 0; i < e.attribute_count; ++i) {
      if (e.attribute_local(i) == "space" && e.attribute_prefix(i) == "xml") {
        preserve = true;
      } else {
        simple = false;
      }
    }
    if (e.namespace_count > 0) simple = false;
  }
  // Whether the body held one plain <t>.
  bool plain() const noexcept { return simple && elements == 1; }
  // The string-pool flags of the plain text.
  std::uint32_t flags() const noexcept { return preserve ? StringPool::PRESERVE : 0u; }
};

}  // namespace ooxml::detail
