#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/paths.hpp"

namespace corvalis {

// Engagement and file actions: creating, completing and resetting the engagement's working
// files from the pristine templates, and opening files with the platform's programs. Every
// action that copies takes the templates' folder last; the program uses the install folder.

// The working files, key -> file name (the template's name and the working copy's), in menu order.
extern const std::vector<std::pair<std::string_view, std::string_view>> FOLHAS_TESTE;
// The financial-statement workbooks: copied into a new engagement, never reset.
extern const std::vector<std::string_view> FOLHAS_DF;
// Every file of a new engagement: FOLHAS_TESTE in order, then FOLHAS_DF.
extern const std::vector<std::string_view> TEMPLATES_COMPROMISSO;
// The workbooks an engagement cannot work without.
extern const std::vector<std::string_view> CORE_COMPROMISSO;
extern const std::string_view URL_MANUAL;

struct ResultadoAberturaCompromisso {
  bool vazio = false;                     // none of the engagement's files was there
  std::vector<std::string> core_criados;  // core workbooks that were absent and are now copied in
};

// Fails (ErroEsperado naming it) on the first template of `nomes` absent from `modelos`.
void exigir_modelos(const std::vector<std::string_view>& nomes,
                    const std::filesystem::path& modelos = diretorio_templates());

// Copies each named template of `modelos` into `destino` (which must exist), each one written
// beside its target and renamed over it, so a failed copy leaves the old file whole. Returns the
// names copied, in order. A missing template fails when its turn comes (ErroEsperado), the copies
// before it made; a failed copy throws std::filesystem::filesystem_error.
std::vector<std::string> _copiar_templates(const std::filesystem::path& destino,
                                           const std::vector<std::string_view>& nomes,
                                           const std::filesystem::path& modelos = diretorio_templates());

// Opens a file, folder or address with the platform's default program, without waiting for it.
// Reports nothing when it cannot.
void abrir_caminho(std::string_view caminho);
// The working file of `nome_folha` in the engagement folder; an unknown key is a value error.
void abrir_ficheiro(std::string_view pasta_trabalho, std::string_view nome_folha);
void abrir_pasta_trabalho(std::string_view pasta_trabalho);
void abrir_manual();

// The CaseWare Working Papers engagement file: the first ".ac" entry the listing gives.
std::optional<std::string> encontrar_ficheiro_caseware(std::string_view pasta_trabalho);

// Resets the working file of `nome_folha`, or of every key in table order (never FOLHAS_DF), to its
// template; returns the file names reset. An unknown key (ErroDeValor) or a missing template
// (ErroEsperado) fails at once; the copies made before a failure stay made.
std::vector<std::string> limpar_folha(std::string_view pasta_trabalho,
                                      const std::optional<std::string>& nome_folha = std::nullopt,
                                      const std::filesystem::path& modelos = diretorio_templates());

// "Nome de compromisso inválido: '{nome}'." (ErroDeDados) for a name that is not one plain folder
// name: empty or blank, ".", "..", or holding one of / \ : * ? " < > |.
void validar_nome_compromisso(std::string_view nome);

// A new engagement folder `nome` under `pasta_pai` with every template; its full path. Refuses a
// bad name, and a folder that exists and holds anything (ErroDeDados), copying nothing; a missing
// template fails before the folder is made.
std::string criar_compromisso(std::string_view pasta_pai, std::string_view nome,
                              const std::filesystem::path& modelos = diretorio_templates());

// Every template into the existing folder `pasta`; the names copied. A missing template fails
// before anything is copied.
std::vector<std::string> popular_compromisso_no_local(std::string_view pasta,
                                                      const std::filesystem::path& modelos = diretorio_templates());

// What `pasta` holds of the engagement's files; absent core workbooks are copied in, once all
// their templates are found.
ResultadoAberturaCompromisso abrir_compromisso(std::string_view pasta,
                                               const std::filesystem::path& modelos = diretorio_templates());

// ("Versão", ...), ("Pasta de instalação", ...) and, given one, ("Pasta do compromisso", ...).
std::vector<std::pair<std::string, std::string>> acerca(const std::optional<std::string>& pasta_trabalho = std::nullopt);

}  // namespace corvalis
