#include "app/plataforma.hpp"

#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shobjidl.h>
#endif

namespace corvalis {

namespace plataforma {

std::filesystem::path caminho_executavel() {
#ifdef _WIN32
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
    if (n < buffer.size()) return std::filesystem::weakly_canonical(std::filesystem::path(buffer.data()));
    buffer.resize(buffer.size() * 2);
  }
#else
  return std::filesystem::canonical("/proc/self/exe");
#endif
}

std::string texto_utf8(const std::filesystem::path& caminho) {
  const std::u8string texto = caminho.u8string();
  return std::string(texto.begin(), texto.end());
}

std::filesystem::path caminho_utf8(std::string_view texto) {
  return std::filesystem::path(std::u8string(texto.begin(), texto.end()));
}

void definir_id_aplicacao([[maybe_unused]] const std::wstring& identificador) {
#ifdef _WIN32
  SetCurrentProcessExplicitAppUserModelID(identificador.c_str());
#endif
}

std::tm hora_local() {
  const std::time_t agora = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &agora);
#else
  localtime_r(&agora, &local);
#endif
  return local;
}

}  // namespace plataforma

}  // namespace corvalis
