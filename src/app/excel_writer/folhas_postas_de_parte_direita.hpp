#pragma once

// The auditor's cells beside a rewritten ledger: taken from the old rows as the workbook is opened,
// kept in a temporary file in row order, and read back as the new rows are written.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/excel_writer/folhas_postas_de_parte_linhas.hpp"

namespace corvalis {

class CelulasADireita {
 public:
  // `ultima_reescrita`: cells past this column are the auditor's.
  explicit CelulasADireita(std::uint32_t ultima_reescrita);
  ~CelulasADireita();
  CelulasADireita(const CelulasADireita&) = delete;
  CelulasADireita& operator=(const CelulasADireita&) = delete;

  // Takes the auditor's cells of one old data row, made copyable (`textos`: the opened file's
  // shared strings). Throws NaoSeparavel for a row whose cells cannot be placed or copied
  // faithfully.
  void guardar(std::string_view linha, TextosPartilhados& textos);

  // One row of the auditor's cells, as read back.
  struct Linha {
    std::uint32_t numero = 0;  // 0 at the end
    std::uint32_t primeira_coluna = 0;
    std::uint32_t ultima_coluna = 0;
    std::string celulas;
  };
  // Reads back from the first row.
  void recomecar();
  // The row read back now (numero 0 once they are over), and the next one.
  const Linha& atual() const noexcept { return _atual; }
  void avancar();

 private:
  std::uint32_t _ultima_reescrita;
  std::FILE* _ficheiro = nullptr;
  Analise _analise;
  std::uint32_t _anterior = 0;
  bool _a_ler = false;
  Linha _atual;
  std::string _escolhidas;  // scratch
  std::string _copiaveis;
};

}  // namespace corvalis
