// The streaming sheet reader over any bytes: opening a sheet and reading its rows gives rows or
// throws ooxml::Error; rows come in the order the part holds them, cells in column order. When
// the whole-workbook reader loads the same file, both readers agree on every cell they both read.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "apoio.hpp"
#include "ooxml/error.hpp"
#include "ooxml/sheet_reader.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace {

using corvalis_fuzz::falha;
using corvalis_fuzz::iguais;

void ler_folha(const std::filesystem::path& caminho, const std::string& nome, ooxml::Worksheet* folha) {
  try {
    ooxml::SheetReader leitor(caminho, nome, ooxml::SheetReadOptions{.formulas = true});
    (void)leitor.date_system();
    while (const ooxml::SheetRow* linha = leitor.next()) {
      std::uint32_t coluna_anterior = 0;
      for (const ooxml::SheetCell& celula : linha->cells) {
        if (celula.column <= coluna_anterior) falha("células fora de ordem na linha " + std::to_string(linha->number));
        coluna_anterior = celula.column;
        (void)leitor.date(celula);
        if (folha == nullptr) continue;
        const ooxml::CellRef ref{linha->number, celula.column};
        if (!iguais(folha->value(ref), celula.value)) {
          falha("os dois leitores discordam em " + nome + "!" + ref.to_string());
        }
      }
    }
  } catch (const ooxml::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const corvalis_fuzz::FicheiroTemporario ficheiro(corvalis_fuzz::texto(dados, tamanho), "folha.xlsx");
  std::unique_ptr<ooxml::Workbook> livro;
  std::vector<std::string> nomes{"Sheet1"};
  try {
    livro = std::make_unique<ooxml::Workbook>(ficheiro.caminho());
    nomes = livro->sheet_names();
  } catch (const ooxml::Error&) {
    livro.reset();
  }
  for (const std::string& nome : nomes) {
    ooxml::Worksheet* folha = nullptr;
    if (livro) {
      try {
        folha = &livro->sheet(nome);
      } catch (const ooxml::Error&) {
        folha = nullptr;  // not a worksheet, or one the full reader refuses: read it alone
      }
    }
    ler_folha(ficheiro.caminho(), nome, folha);
  }
  return 0;
}
