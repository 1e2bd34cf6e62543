#pragma once

#include <chrono>
#include <cstdint>

// Civil dates of the generated fiscal year, as plain day counts so they add and compare.
struct Data {
  int ano = 2000;
  int mes = 1;
  int dia = 1;
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
inline std::int64_t dias_desde_epoca(Data d) {
  const std::chrono::year_month_day data{std::chrono::year(d.ano), std::chrono::month(static_cast<unsigned>(d.mes)),
                                         std::chrono::day(static_cast<unsigned>(d.dia))};
  return std::chrono::sys_days(data).time_since_epoch().count();
}

// The civil date of a day count since 1970-01-01.
inline Data data_de_dias(std::int64_t dias) {
  const std::chrono::year_month_day data{std::chrono::sys_days(std::chrono::days(dias))};
  return {static_cast<int>(data.year()), static_cast<int>(static_cast<unsigned>(data.month())),
          static_cast<int>(static_cast<unsigned>(data.day()))};
}

// 0 for Monday ... 6 for Sunday.
inline int dia_da_semana(std::int64_t dias) { return static_cast<int>(((dias % 7) + 7 + 3) % 7); }
