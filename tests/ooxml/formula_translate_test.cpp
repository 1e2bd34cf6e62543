/*
 * Checks translate_formula against a table of cases, each moving a formula from the cell `de` to
 * the cell `para` and expecting `esperado`. Relative row and column parts shift by the difference
 * between the two cells, and parts anchored with $ stay as they are. A reference pushed before the
 * first or past the last row or column becomes #REF!. The table also holds text that only looks
 * like a reference (string literals, sheet and function names, defined names, structured
 * references, error literals, numbers), which must come back unchanged.
 */
#include <gtest/gtest.h>

#include "ooxml/formula.hpp"

namespace {

using ooxml::CellRef;

// One row of the table: a label printed on failure, the formula, the cell it was written in, the
// cell it is filled to, and the text expected back.
struct Caso {
  const char* nome;
  const char* formula;
  // Both cells go through CellRef::parse, and their difference is the shift. For example, C3 to C5
  // is two rows down, so A1+B2 becomes A3+B4.
  const char* de;
  const char* para;
  const char* esperado;
};

// Each rule of filling down or across, with text that only looks like a reference beside it.
const Caso CASOS[] = {
    // Relative and anchored parts
    {"relativa desce", "A1+B2", "C3", "C5", "A3+B4"},
    {"relativa vai para a direita", "A1+B2", "C3", "E3", "C1+D2"},
    {"mesma célula não muda nada", "a1 + 'x'!b2", "C3", "C3", "a1 + 'x'!b2"},
    {"âncoras mantidas", "$A$1+$A1+A$1", "B2", "D5", "$A$1+$A4+C$1"},
    {"sobe e vai para a esquerda", "C3*2", "D4", "C2", "B1*2"},
    {"colunas de duas e três letras", "Z1+AZ1+XFC1", "A1", "B2", "AA2+BA2+XFD2"},
    {"referência de derrame", "SUM(A1#)", "B1", "B2", "SUM(A2#)"},
    {"percentagem e operadores", "-A1%^B1&C1", "D1", "D2", "-A2%^B2&C2"},
    // Ranges, whole rows and columns
    {"intervalo", "SUM(A1:B2)", "C1", "C3", "SUM(A3:B4)"},
    {"intervalo meio ancorado", "SUM($A1:B$2)", "C1", "D3", "SUM($A3:C$2)"},
    {"colunas inteiras", "SUM(A:B)+SUM($C:D)", "E1", "F9", "SUM(B:C)+SUM($C:E)"},
    {"linhas inteiras", "SUM(1:2)+SUM($3:4)", "E1", "F9", "SUM(9:10)+SUM($3:12)"},
    {"interseção com espaço", "SUM(A1:A5 A3:C3)", "D1", "D2", "SUM(A2:A6 A4:C4)"},
    // Sheet names and other workbooks
    {"folha sem aspas", "Folha2!A1+Folha2!$B$1", "A1", "A2", "Folha2!A2+Folha2!$B$1"},
    {"folha com aspas", "'Extrato N'!H3-'O''Neil'!I3", "J3", "J4", "'Extrato N'!H4-'O''Neil'!I4"},
    {"folha que parece referência", "'A1'!B1+'C2'!D2", "E1", "E2", "'A1'!B2+'C2'!D3"},
    {"folhas em três dimensões", "SUM(Jan:Dez!B2)", "C1", "C2", "SUM(Jan:Dez!B3)"},
    {"livro externo por índice", "[1]Folha1!A1", "B1", "B2", "[1]Folha1!A2"},
    {"livro externo com aspas", "'[Livro 1.xlsx]Folha 1'!$A1", "B1", "C3", "'[Livro 1.xlsx]Folha 1'!$A3"},
    {"livro externo sem aspas", "[Livro.xlsx]Folha1!A1:A2", "B1", "B2", "[Livro.xlsx]Folha1!A2:A3"},
    // Never touched
    {"texto literal", "\"A1\"&A1&\"B2:C3\"", "D1", "D2", "\"A1\"&A2&\"B2:C3\""},
    {"aspas dobradas no texto", "\"x\"\"A1\"&A1", "B1", "B2", "\"x\"\"A1\"&A2"},
    {"nomes de funções com dígitos", "LOG10(A1)+ATAN2(B1,C1)+DAYS360(D1,E1)", "F1", "F2",
     "LOG10(A2)+ATAN2(B2,C2)+DAYS360(D2,E2)"},
    {"funções com prefixo", "_xlfn.XLOOKUP(A1,B:B,C:C)", "D1", "D2", "_xlfn.XLOOKUP(A2,B:B,C:C)"},
    {"nomes definidos", "Taxa*A1+Taxa_2024+Vendas.Total+_Ano1", "B1", "B2", "Taxa*A2+Taxa_2024+Vendas.Total+_Ano1"},
    {"nome que só começa como referência", "A1B+AB12C+A1_x", "C1", "C2", "A1B+AB12C+A1_x"},
    {"coluna para além da última", "XFE1+A1", "B1", "B2", "XFE1+A2"},
    {"linha para além da última", "A1048577+A1", "B1", "B2", "A1048577+A2"},
    {"referências estruturadas", "SUM(Tabela1[Valor])+Tabela1[[#This Row],[A1]]+[@B2]", "C1", "C2",
     "SUM(Tabela1[Valor])+Tabela1[[#This Row],[A1]]+[@B2]"},
    {"literais de erro", "IFERROR(A1,#N/A)+#REF!+#DIV/0!+#NULL!", "B1", "B2", "IFERROR(A2,#N/A)+#REF!+#DIV/0!+#NULL!"},
    {"números e expoentes", "1E5+2.5E-3*A1+1.5", "B1", "B2", "1E5+2.5E-3*A2+1.5"},
    {"constantes de matriz", "SUM({1,2;3,4}*A1)", "B1", "B2", "SUM({1,2;3,4}*A2)"},
    {"lógicos", "IF(TRUE,A1,FALSE)", "B1", "B2", "IF(TRUE,A2,FALSE)"},
    {"texto não ascii", "Análise!A1&\"ção A1\"", "B1", "B2", "Análise!A2&\"ção A1\""},
    // Pushed off the sheet
    {"acima da primeira linha", "A1+B2", "C2", "C1", "#REF!+B1"},
    {"à esquerda da primeira coluna", "A1+B1", "C1", "B1", "#REF!+A1"},
    {"abaixo da última linha", "A1048576", "A1", "A2", "#REF!"},
    {"à direita da última coluna", "XFD1", "A1", "B1", "#REF!"},
    {"intervalo que sai inteiro", "SUM(A1:A5)", "B5", "B4", "SUM(#REF!)"},
    {"colunas inteiras que saem", "SUM(A:B)", "C1", "B1", "SUM(#REF!)"},
    {"linhas inteiras que saem", "SUM(1:2)", "C2", "C1", "SUM(#REF!)"},
    {"ancorada não sai", "$A$1+A$1", "B2", "B1", "$A$1+A$1"},
    {"com folha", "Folha2!A1", "A2", "A1", "Folha2!#REF!"},
};

// Worked anchors: $A$1+$A1+A$1 moved from B2 to D5 shifts by 3 rows and 2 columns, giving
// $A$1+$A4+C$1. A shift off the sheet: A1+B2 moved from C2 to C1 takes A1 to row 0, so A1 becomes
// #REF! and B2 becomes B1.
TEST(FormulaTranslation, EveryFillRule) {
  for (const Caso& caso : CASOS) {
    // EXPECT rather than ASSERT, so every case runs and each failure names its case.
    EXPECT_EQ(ooxml::translate_formula(caso.formula, CellRef::parse(caso.de), CellRef::parse(caso.para)),
              caso.esperado)
        << caso.nome;
  }
}

}  // namespace
