#pragma once

// Legacy (VML) drawings, edited as text: the application's own VML is not always well-formed XML.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ooxml {

// Content type of legacy drawing parts.
inline constexpr std::string_view VML_TYPE = "application/vnd.openxmlformats-officedocument.vmlDrawing";

// The shape-block numbers (<o:idmap data>) a legacy drawing claims.
std::vector<std::uint32_t> vml_blocks(std::string_view vml);
// A legacy drawing moved to shape block `block`: its idmap and shape ids renumbered.
std::string vml_with_block(std::string_view vml, std::uint32_t block);
// An empty legacy drawing using shape block `block`, with the note shape type.
std::string empty_vml(std::uint32_t block);
// Byte ranges [first, second) of the note shapes on a cell (row and column 0-based).
std::vector<std::pair<std::size_t, std::size_t>> vml_note_shapes(std::string_view vml, std::uint32_t row,
                                                                 std::uint32_t column);
// The drawing with a note shape added for a cell (1-based), hidden like the application's.
std::string vml_with_note(std::string vml, std::uint32_t row, std::uint32_t column);
// Whether the drawing still has any shape.
bool vml_has_shapes(std::string_view vml);

}  // namespace ooxml
