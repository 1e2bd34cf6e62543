#pragma once

#include <cstdint>

// Civil dates of the generated fiscal year, as plain day counts so they add and compare.
struct Data {
  int ano = 2000;
  int mes = 1;
  int dia = 1;
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
inline std::int64_t dias_desde_epoca(Data d) {
  const int a = d.mes <= 2 ? d.ano - 1 : d.ano;
  const int era = (a >= 0 ? a : a - 399) / 400;
  const int ano_da_era = a - era * 400;
  const int dia_do_ano = (153 * (d.mes + (d.mes > 2 ? -3 : 9)) + 2) / 5 + d.dia - 1;
  const int dia_da_era = ano_da_era * 365 + ano_da_era / 4 - ano_da_era / 100 + dia_do_ano;
  return static_cast<std::int64_t>(era) * 146097 + dia_da_era - 719468;
}

// The civil date of a day count since 1970-01-01.
inline Data data_de_dias(std::int64_t dias) {
  dias += 719468;
  const std::int64_t era = (dias >= 0 ? dias : dias - 146096) / 146097;
  const auto dia_da_era = static_cast<int>(dias - era * 146097);
  const int ano_da_era = (dia_da_era - dia_da_era / 1460 + dia_da_era / 36524 - dia_da_era / 146096) / 365;
  const int dia_do_ano = dia_da_era - (365 * ano_da_era + ano_da_era / 4 - ano_da_era / 100);
  const int mp = (5 * dia_do_ano + 2) / 153;
  Data d;
  d.dia = dia_do_ano - (153 * mp + 2) / 5 + 1;
  d.mes = mp < 10 ? mp + 3 : mp - 9;
  d.ano = static_cast<int>(ano_da_era + era * 400) + (d.mes <= 2 ? 1 : 0);
  return d;
}

// 0 for Monday ... 6 for Sunday.
inline int dia_da_semana(std::int64_t dias) { return static_cast<int>(((dias % 7) + 7 + 3) % 7); }
