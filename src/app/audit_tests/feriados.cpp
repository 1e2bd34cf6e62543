#include "app/audit_tests/feriados.hpp"

namespace corvalis {

namespace {

using namespace std::chrono;

// The four holidays suspended from 2013 to 2015 (and restored in 2016).
bool suspenso(year ano) { return ano >= year(2013) && ano <= year(2015); }

}  // namespace

year_month_day domingo_de_pascoa(year ano) {
  // The anonymous Gregorian computus (Meeus/Jones/Butcher).
  const int y = static_cast<int>(ano);
  const int a = y % 19;
  const int b = y / 100;
  const int c = y % 100;
  const int d = b / 4;
  const int e = b % 4;
  const int f = (b + 8) / 25;
  const int g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4;
  const int k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int mes = (h + l - 7 * m + 114) / 31;
  const int dia = (h + l - 7 * m + 114) % 31 + 1;
  return {ano, month(static_cast<unsigned>(mes)), day(static_cast<unsigned>(dia))};
}

bool e_feriado_nacional(year_month_day data) {
  if (!data.ok()) return false;
  const unsigned m = static_cast<unsigned>(data.month());
  const unsigned d = static_cast<unsigned>(data.day());
  const bool sem_suspensos = !suspenso(data.year());
  switch (m * 100 + d) {
    case 101:
    case 425:
    case 501:
    case 610:
    case 815:
    case 1208:
    case 1225: return true;
    case 1005:
    case 1101:
    case 1201: return sem_suspensos;
    default: break;
  }
  const sys_days pascoa{domingo_de_pascoa(data.year())};
  const sys_days dia{data};
  if (dia == pascoa || dia == pascoa - days(2)) return true;
  return sem_suspensos && dia == pascoa + days(60);
}

}  // namespace corvalis
