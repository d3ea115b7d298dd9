/*
 * Looks a country code up in a fixed table, where several countries may share one index, as SWE,
 * FIN and HUN share 11.
 */
#include "graph/core/teletext_country.h"

#include <string_view>

namespace {

struct CountryCharset {
  const char16_t* code;
  LONG charset;
};

constexpr CountryCharset kCountries[] = {
    {u"CZE", 1},  {u"SVK", 1},  {u"EST", 2},  {u"FRA", 3},  {u"DEU", 4},  {u"ITA", 5},  {u"LTU", 6},
    {u"POL", 7},  {u"ESP", 8},  {u"ROU", 9},  {u"SCG", 10}, {u"SWE", 11}, {u"FIN", 11}, {u"HUN", 11},
    {u"TUR", 12}, {u"RUS", 13}, {u"UKR", 14}, {u"GRC", 15}, {u"SAU", 16},
};

}  // namespace

LONG TeletextCountryToCharset(LPCWSTR country) {
  if (!country) return 0;
  // Whole strings are compared, so "deu" and "DEUX" both yield 0.
  std::u16string_view code(country);
  for (const CountryCharset& row : kCountries)
    if (code == row.code) return row.charset;
  return 0;
}
