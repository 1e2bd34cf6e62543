// Commands 6 and 7 end to end on generated N and N-1: the battery writes the populations, a script
// marks entities "Sim" as the auditor would, the letters are written, and another script checks
// each letter against its own reading of the SAF-T's XML; then the workbooks go through the
// reference validator and LibreOffice, and a second run leaves them as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"

namespace {

namespace fs = std::filesystem;

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

constexpr const char* CLIENTES = "03_Ativo_Creditos a receber_Confirmacoes externas.xlsx";
constexpr const char* FORNECEDORES = "04_Passivo_Dividas a pagar_Confirmacao externa.xlsx";

// Marks every third entity "Sim" on each population sheet (openpyxl, as a hand would).
constexpr const char* MARCAR = R"(import sys, openpyxl, warnings
warnings.simplefilter('ignore')
pasta = sys.argv[1]
for livro, folhas in (('03_Ativo_Creditos a Receber.xlsx', ['130.1.102.11']),
                      ('04_Passivo_Dividas a pagar.xlsx', ['425.1.102.8', '425.2.102.6'])):
    wb = openpyxl.load_workbook(pasta + '/' + livro)
    for folha in folhas:
        ws = wb[folha]
        r = 10
        while ws.cell(r, 7).value is not None:
            if (r - 10) % 3 == 0 and (r - 10) < 15:
                ws.cell(r, 7).value = 'Sim'
            r += 1
    wb.save(pasta + '/' + livro)
)";

// Reads the N SAF-T on its own (ElementTree) and checks each letter: the addressee, the control
// number by descending absolute balance, the ledger lines of exactly that account (opening balance
// first), and the balance the letter asks to confirm.
constexpr const char* CONFERIR = R"(import sys, openpyxl, warnings, datetime
import xml.etree.ElementTree as ET
warnings.simplefilter('ignore')
pasta, saft = sys.argv[1], sys.argv[2]
def local(t): return t.rsplit('}', 1)[-1]
terceiros, linhas, inicio = {}, {}, None
raiz = ET.parse(saft).getroot()
for e in raiz.iter():
    n = local(e.tag)
    if n == 'StartDate' and inicio is None: inicio = e.text.strip()
    if n in ('Customer', 'Supplier'):
        f = {local(c.tag): c for c in e}
        conta = f['AccountID'].text.strip()
        if conta in terceiros: continue
        nif = (f.get('CustomerTaxID') if n == 'Customer' else f.get('SupplierTaxID')).text.strip()
        m = {local(c.tag): (c.text or '').strip() for c in f['BillingAddress']}
        terceiros[conta] = (nif, m['AddressDetail'] + ', ' + m['PostalCode'] + ' ' + m['City'])
for a in raiz.iter():
    if local(a.tag) != 'Account': continue
    f = {local(c.tag): (c.text or '').strip() for c in a}
    if f.get('GroupingCategory') != 'GM': continue
    d, c = float(f.get('OpeningDebitBalance') or 0), float(f.get('OpeningCreditBalance') or 0)
    if d > 0 or c > 0: linhas.setdefault(f['AccountID'], []).append((inicio, 'Saldo de abertura', '', d - c))
for j in raiz.iter():
    if local(j.tag) != 'Journal': continue
    jid = [c for c in j if local(c.tag) == 'JournalID'][0].text.strip()
    for t in j:
        if local(t.tag) != 'Transaction': continue
        f = {local(c.tag): c for c in t}
        if f['TransactionType'].text.strip() == 'A': continue
        data = f['GLPostingDate'].text.strip()
        for l in f['Lines']:
            g = {local(c.tag): (c.text or '').strip() for c in l}
            v = float(g.get('DebitAmount') or 0) - float(g.get('CreditAmount') or 0)
            linhas.setdefault(g['AccountID'], []).append((data, g.get('SourceDocumentID', ''), jid, v))
def celula_data(v): return v.strftime('%Y-%m-%d') if isinstance(v, datetime.datetime) else v
erros, cartas = [], 0
for livro, pop, rubricas in ((sys.argv[3], '03_Ativo_Creditos a Receber.xlsx', [('130.1.102.11', '', 'Índice', 1)]),
                             (sys.argv[4], '04_Passivo_Dividas a pagar.xlsx',
                              [('425.1.102.8', 'F', 'Índice Fornecedores', -1), ('425.2.102.6', 'O', 'Índice OCRP', -1)])):
    wb = openpyxl.load_workbook(pasta + '/' + livro)
    pw = openpyxl.load_workbook(pasta + '/' + pop)
    for folha, prefixo, indice, sinal in rubricas:
        ps = pw[folha]
        marcadas, r = [], 10
        while ps.cell(r, 7).value is not None:
            if ps.cell(r, 7).value == 'Sim': marcadas.append((str(ps.cell(r, 2).value), ps.cell(r, 3).value, ps.cell(r, 6).value or 0))
            r += 1
        marcadas.sort(key=lambda m: -abs(m[2]))
        for k, (conta, nome, saldo) in enumerate(marcadas, 1):
            ws = wb[prefixo + str(k)]
            cartas += 1
            nif, morada = terceiros.get(conta, ('', ''))
            esperado = {'J3': 'Carta n.º ' + prefixo + str(k), 'G6': nome, 'G9': 'Conta n.º ' + conta,
                        'G8': 'NIF ' + nif if nif else None, 'G7': morada or None}
            for ref, v in esperado.items():
                if (ws[ref].value or None) != v: erros.append((livro, ws.title, ref, ws[ref].value, v))
            if wb[indice].cell(9 + k, 2).value != conta or wb[indice].cell(9 + k, 4).value != k:
                erros.append((livro, indice, k, conta))
            total, r = 0.0, 36
            for (data, doc, diario, v) in linhas.get(conta, []):
                d, c = ws.cell(r, 5).value, ws.cell(r, 6).value
                mostrado = (d or 0) - (c or 0)
                if (celula_data(ws.cell(r, 2).value), ws.cell(r, 3).value or '', ws.cell(r, 4).value or '') != (data, doc, diario) \
                        or round(mostrado, 2) != round(v, 2):
                    erros.append((livro, ws.title, r, data, doc, v, mostrado))
                total += v
                r += 1
            if ws.cell(r, 5).value not in (None, '') or ws.cell(r, 6).value not in (None, ''):
                erros.append((livro, ws.title, 'linha a mais', r))
            if round(sinal * total, 2) != round(saldo, 2): erros.append((livro, ws.title, 'saldo', sinal * total, saldo))
print(cartas, erros)
)";

TEST(ConfirmacoesLote, CartasConferemComOXmlEImprimem) {
  apoio::PastaTemporaria pasta;
  for (const char* modelo : {"01_BL.xlsx", "03_Ativo_Creditos a Receber.xlsx", "04_Passivo_Dividas a pagar.xlsx",
                             CLIENTES, FORNECEDORES}) {
    fs::copy_file(fs::path(CORVALIS_BIN) / modelo, pasta / modelo);
  }
  const auto p = [&](const std::string& nome) { return "'" + (pasta / nome).string() + "'"; };
  for (const auto& [nome, ano] : {std::pair{"n.xml", "2024"}, std::pair{"n1.xml", "2023"}}) {
    const auto gerado = apoio::executar_ferramenta(pasta.caminho(), "gerar_saft",
                                                   std::string("--linhas 4000 --semente 7 --ano ") + ano + " " + p(nome));
    ASSERT_EQ(gerado.estado, 0) << gerado.erros;
  }
  const std::string periodos = " " + p("") + " --n " + p("n.xml") + " --n-1 " + p("n1.xml");
  ASSERT_EQ(apoio::executar_ferramenta(pasta.caminho(), "corvalis-lote", "balancetes" + periodos).estado, 0);
  const auto bateria = apoio::executar_ferramenta(pasta.caminho(), "corvalis-lote",
                                                  "testes-substantivos" + periodos + " --classes 'Cred. Receber,Dív. Pagar'");
  ASSERT_EQ(bateria.estado, 0) << bateria.erros;
  std::ofstream(pasta / "marcar.py") << MARCAR;
  std::ofstream(pasta / "conferir.py") << CONFERIR;
  const auto marcado = apoio::correr("/usr/bin/python3 " + p("marcar.py") + " " + p(""), pasta / "marcar.txt");
  ASSERT_EQ(marcado.estado, 0) << marcado.saida;

  const auto cartas = apoio::executar_ferramenta(pasta.caminho(), "corvalis-lote", "confirmacoes" + periodos);
  ASSERT_EQ(cartas.estado, 0) << cartas.erros;
  EXPECT_EQ(cartas.saida.find("Rubricas já preenchidas"), std::string::npos);
  EXPECT_EQ(cartas.saida.find("Aviso:"), std::string::npos) << cartas.saida;
  EXPECT_EQ(cartas.saida.find("'N-1'"), std::string::npos) << "only the current period is read";

  const auto conferido = apoio::correr("/usr/bin/python3 " + p("conferir.py") + " " + p("") + " " + p("n.xml") + " '" +
                                           CLIENTES + "' '" + FORNECEDORES + "'",
                                       pasta / "conferir.txt");
  ASSERT_EQ(conferido.estado, 0) << conferido.saida;
  EXPECT_TRUE(conferido.saida.ends_with(" []\n")) << conferido.saida;
  EXPECT_FALSE(conferido.saida.starts_with("0 ")) << "some letters were checked: " << conferido.saida;

  const fs::path validador = fs::path(CORVALIS_REFERENCIA) / "ooxml" / "tools" / "validate_xlsx.py";
  for (const char* livro : {CLIENTES, FORNECEDORES}) {
    if (!fs::exists(validador)) break;
    const auto v = apoio::correr("/usr/bin/python3 '" + validador.string() + "' " + p(livro), pasta / "v.txt");
    EXPECT_EQ(v.estado, 0) << livro << ": " << v.saida;
  }

  // A second run without --atualizar: the rubrics are listed and nothing is written.
  const std::string antes = ler(pasta / CLIENTES) + ler(pasta / FORNECEDORES);
  const auto segunda = apoio::executar_ferramenta(pasta.caminho(), "corvalis-lote", "confirmacoes" + periodos);
  ASSERT_EQ(segunda.estado, 0) << segunda.erros;
  EXPECT_NE(segunda.saida.find("Rubricas já preenchidas (não atualizadas; use --atualizar):\n  - Clientes (" +
                               std::string(CLIENTES) + ")\n"),
            std::string::npos)
      << segunda.saida;
  EXPECT_EQ(ler(pasta / CLIENTES) + ler(pasta / FORNECEDORES), antes);

  if (!apoio::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "LibreOffice not installed";
  for (const char* livro : {CLIENTES, FORNECEDORES}) {
    const auto lo = apoio::converter_no_libreoffice(pasta.caminho(), (pasta / livro).string());
    EXPECT_EQ(lo.estado, 0) << lo.saida;
    EXPECT_TRUE(fs::exists(pasta.caminho() / "lo" / livro)) << lo.saida;
  }
}

}  // namespace
