#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/demonstracoes_financeiras/tabela_textos.hpp"

namespace corvalis {

struct FichaSaft;

// The program's ledger: one line per debit or credit posting, opening balances included (lines
// described "Saldo de abertura"). From a SAF-T, a ledger sheet of 01_BL.xlsx, or its CSV export.

using Data = std::chrono::year_month_day;

// One posting line as the ledger hands it out: its texts are views into the Extrato that holds
// the line, valid as long as that Extrato lives. Building a ledger copies the texts in.
struct LinhaExtrato {
  std::string_view conta;
  std::string_view descricao_conta;
  double saldo = 0.0;  // debit minus credit
  std::optional<Data> data;
  std::string_view descricao;
  std::string_view documento;
  std::string_view movimento;  // transaction id
  std::string_view diario;     // journal id

  bool operator==(const LinhaExtrato&) const = default;
};

// The four ledger sheets of 01_BL.xlsx, in this order.
inline constexpr std::array<std::string_view, 4> FOLHAS_DE_EXTRATO = {"Extrato N-1", "Extrato N", "Extrato N+1",
                                                                      "Extrato Interinos"};

// First data row of a ledger sheet (rows 1 and 2 are its header).
inline constexpr int PRIMEIRA_LINHA_DE_EXTRATO = 3;

// A million-line ledger is held in a few dozen bytes a line: every text is stored once (codes,
// names, journals, descriptions, documents and entries repeat), a line is a handful of numbers,
// and an index by account answers get_linhas_conta and get_subcontas without a scan. Built once,
// then read-only; it moves but does not copy.
class Extrato {
 public:
  Extrato();
  // A ledger of these lines, in this order; their texts are copied.
  explicit Extrato(const std::vector<LinhaExtrato>& linhas);
  Extrato(Extrato&&) noexcept;
  Extrato& operator=(Extrato&&) noexcept;
  ~Extrato();

  // The ledger of a SAF-T file (opening balances first, then every posting line); `ficha`, when
  // given, receives in the same pass what the confirmation letters name (FichaSaft).
  static Extrato from_saft(const std::string& saft_path, FichaSaft* ficha = nullptr);

  // A ledger sheet of a workbook (cached values of formulas), read in one forward pass from row
  // PRIMEIRA_LINHA_DE_EXTRATO; rows without an account are skipped. Throws ErroDeValor when a
  // debit or credit cell is not a number.
  static Extrato from_ledger_sheet(const std::string& workbook_path, const std::string& sheet_name);

  // The ledger sheet exported as CSV: ";" separated, two header lines, Portuguese amounts.
  static Extrato from_csv(const std::string& csv_path);

  class Linhas;
  // Every line in ledger order: size(), operator[] and a range of LinhaExtrato by value.
  Linhas linhas() const noexcept;

  // The latest date among the lines, nullopt when no line has one.
  std::optional<Data> data_extrato() const;

  // The lines of `prefixo` and of every account under it, in ledger order.
  std::vector<LinhaExtrato> get_subcontas(std::string_view prefixo) const;

  // The lines posted to exactly `codigo`, in ledger order.
  std::vector<LinhaExtrato> get_linhas_conta(std::string_view codigo) const;

  // Memory held, for the benchmarks: the lines and the account index, against the distinct texts
  // and what finding them costs.
  struct Memoria {
    std::size_t linhas = 0;
    std::size_t textos = 0;
  };
  Memoria memoria() const noexcept;

  class Construtor;

 private:
  struct Dados;
  LinhaExtrato _linha(std::size_t i) const noexcept;
  std::vector<LinhaExtrato> _linhas_das_contas(std::size_t primeira, std::size_t fim) const;

  std::unique_ptr<Dados> _dados;
};

class Extrato::Linhas {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = LinhaExtrato;
    using difference_type = std::ptrdiff_t;
    using reference = LinhaExtrato;
    iterator() = default;
    iterator(const Extrato* extrato, std::size_t i) : _extrato(extrato), _i(i) {}
    LinhaExtrato operator*() const noexcept { return _extrato->_linha(_i); }
    iterator& operator++() noexcept {
      ++_i;
      return *this;
    }
    iterator operator++(int) noexcept { return iterator(_extrato, _i++); }
    bool operator==(const iterator& outro) const noexcept { return _i == outro._i; }

   private:
    const Extrato* _extrato = nullptr;
    std::size_t _i = 0;
  };

  explicit Linhas(const Extrato* extrato) : _extrato(extrato) {}
  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  LinhaExtrato operator[](std::size_t i) const noexcept { return _extrato->_linha(i); }
  iterator begin() const noexcept { return {_extrato, 0}; }
  iterator end() const noexcept { return {_extrato, size()}; }

 private:
  const Extrato* _extrato;
};

// Builds a ledger a line at a time; every text is copied in.
class Extrato::Construtor {
 public:
  Construtor();
  ~Construtor();
  Construtor(const Construtor&) = delete;
  Construtor& operator=(const Construtor&) = delete;

  void acrescentar(std::string_view conta, std::string_view descricao_conta, double saldo, std::optional<Data> data,
                   std::string_view descricao, std::string_view documento, std::string_view movimento,
                   std::string_view diario);
  void acrescentar(const LinhaExtrato& linha) {
    acrescentar(linha.conta, linha.descricao_conta, linha.saldo, linha.data, linha.descricao, linha.documento,
                linha.movimento, linha.diario);
  }
  // The ledger, with its index by account; the builder is left empty.
  Extrato terminar() &&;

 private:
  std::unique_ptr<Dados> _dados;
  // The previous line's texts: the lines of one entry share most of them, so most lines need no
  // lookup at all.
  struct Anterior;
  std::unique_ptr<Anterior> _anterior;
};

inline Extrato::Linhas Extrato::linhas() const noexcept { return Linhas(this); }

// The date rule for text: "yyyy-mm-dd" or "dd-mm-yyyy"; anything else, or an impossible date,
// is nullopt.
std::optional<Data> ler_data(std::string_view texto);

// The ledger dump writes the account code as document when a line had none: that is no document.
inline std::string_view documento_sem_conta(std::string_view documento, std::string_view conta) noexcept {
  return documento == conta ? std::string_view() : documento;
}

// A CSV amount: "1 234 567,89" -> 1234567.89, empty -> 0; nullopt when it does not convert.
std::optional<double> ler_montante_csv(std::string_view texto);

}  // namespace corvalis
