#include "app/paths.hpp"

#include "app/erros.hpp"
#include "app/plataforma.hpp"

namespace corvalis {

std::filesystem::path diretorio_instalacao() {
  // Fixed for the whole run; resolved once, before anyone changes the current folder.
  static const std::filesystem::path pasta = plataforma::caminho_executavel().parent_path();
  return pasta;
}

std::filesystem::path _diretorio_recursos_embutidos() { return diretorio_instalacao(); }

std::string caminho_recurso(std::initializer_list<std::string_view> partes) {
  std::filesystem::path caminho = _diretorio_recursos_embutidos();
  for (std::string_view parte : partes) caminho /= plataforma::caminho_utf8(parte);
  return plataforma::texto_utf8(caminho);
}

void recurso_danificado(const std::string& caminho, std::string_view detalhe) {
  const std::string nome = plataforma::texto_utf8(plataforma::caminho_utf8(caminho).filename());
  throw ErroEsperado("O ficheiro de dados '" + nome + "' do Corvalis está danificado (" + std::string(detalhe) +
                     "). Reinstale o programa.");
}

std::filesystem::path diretorio_templates() { return diretorio_instalacao(); }

std::string caminho_logo() {
  return plataforma::texto_utf8(diretorio_instalacao() / "logo.ico");
}

}  // namespace corvalis
