// Kind detection and ordering on plain texts, in fixed locales.

#include "widgets/GridSort.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace widgets {
namespace {

// Builds the converter for the given locale and lets detectSortKind read the texts through an
// index callback. The callback returns references into texts, which outlives the call.
TSortKind detect(const QStringList& texts, const QLocale& locale) {
  const SortConverter converter(locale);
  return detectSortKind(
      static_cast<int>(texts.size()), [&](int i) -> const QString& { return texts[i]; }, converter);
}

// Each entry pairs a text with its row index. The result is rebuilt from the original texts by
// Row, not from the entries' Text, because a case-insensitive sort leaves upper-cased texts in the
// entries.
QStringList order(const QStringList& texts, TSortOptions options, const QLocale& locale) {
  TSortedList entries;
  for (int i = 0; i < texts.size(); ++i) entries.push_back({texts[i], i});
  sortEntries(entries, options, locale);
  QStringList out;
  for (const auto& e : entries) out << texts[e.Row];
  return out;
}

// One table row: the texts, the locale to read them in, the kind they must be detected as and
// their expected ascending order.
struct KindCase {
  const char* name;
  QLocale locale;
  QStringList texts;
  TSortKind kind;
  QStringList ascending;
};

class KindAndOrder : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindAndOrder, DetectsKindAndSortsByIt) {
  const KindCase& c = GetParam();
  const TSortKind kind = detect(c.texts, c.locale);
  EXPECT_EQ(kind, c.kind);
  TSortOptions options;
  options.Kind = kind;
  EXPECT_EQ(order(c.texts, options, c.locale), c.ascending);
  options.Direction = sdDescending;
  // Descending is expected to be the exact reverse of ascending. This holds only because no case
  // has two equal keys, since equal keys keep row order in both directions.
  QStringList reversed(c.ascending.rbegin(), c.ascending.rend());
  EXPECT_EQ(order(c.texts, options, c.locale), reversed);
}

// Locales are given explicitly, so the cases do not depend on the process default.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kDe(QLocale::German, QLocale::Germany);

// An empty cell turns a numeric column into text, so "100" sorts before "9". "12/31/99" before
// "1/2/05" shows the two-digit years 99 and 05 read as 1999 and 2005. "01.02.2024" before
// "01.02.24 08:00" shows a date without a time sorting as the start of that day. "9:05 PM" after
// "10:30" shows PM read as 21:05.
INSTANTIATE_TEST_SUITE_P(
    Table, KindAndOrder,
    ::testing::Values(
        KindCase{"numbers_not_digits", kUs, {"10", "9", "100"}, skNumber, {"9", "10", "100"}},
        KindCase{"an_empty_cell_makes_text", kUs, {"10", "9", "100", ""}, skText, {"", "10", "100", "9"}},
        KindCase{"negative_and_fractions", kUs, {"2.5", "-1", "1e1", "0"}, skNumber, {"-1", "0", "2.5", "1e1"}},
        KindCase{"decimal_comma_in_german", kDe, {"1,5", "1,25", "-3"}, skNumber, {"-3", "1,25", "1,5"}},
        KindCase{"decimal_comma_is_text_in_us", kUs, {"1,5", "1;25"}, skText, {"1,5", "1;25"}},
        KindCase{"dates_with_times_two_spaces",
                 kUs,
                 {"12/31/99  10:30 PM", "1/2/05  9:00 AM", "12/31/99  9:15 AM"},
                 skDateTime,
                 {"12/31/99  9:15 AM", "12/31/99  10:30 PM", "1/2/05  9:00 AM"}},
        KindCase{"german_dates", kDe, {"01.02.2024", "31.12.2023 23:59", "01.02.24 08:00"}, skDateTime,
                 {"31.12.2023 23:59", "01.02.2024", "01.02.24 08:00"}},
        KindCase{"times", kUs, {"9:05 PM", "10:30", "7:00:01"}, skTime, {"7:00:01", "10:30", "9:05 PM"}},
        KindCase{"words_ignore_case", kUs, {"beta", "Alpha", "gamma"}, skText, {"Alpha", "beta", "gamma"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SortEntries, EqualKeysKeepTheirRowOrderInBothDirections) {
  // Entries deliberately not in row order: the tie-break is the Row.
  TSortedList entries{{"b", 3}, {"a", 2}, {"b", 1}, {"a", 0}};
  TSortOptions options;
  options.Kind = skText;
  // Ascending gives "a" at rows 0 and 2, then "b" at rows 1 and 3.
  sortEntries(entries, options, kUs);
  std::vector<int> rows;
  for (const auto& e : entries) rows.push_back(e.Row);
  EXPECT_EQ(rows, (std::vector<int>{0, 2, 1, 3}));

  options.Direction = sdDescending;
  // Descending puts "b" first but still lists rows 1 and 3 in rising order, so ties are broken by
  // Row whatever the direction.
  sortEntries(entries, options, kUs);
  rows.clear();
  for (const auto& e : entries) rows.push_back(e.Row);
  EXPECT_EQ(rows, (std::vector<int>{1, 3, 0, 2}));
}

TEST(SortEntries, CaseRuleUpperCasesTheRecordOrComparesAsIs) {
  TSortedList entries{{"b", 0}, {"B", 1}, {"a", 2}};
  TSortOptions options;
  options.Kind = skText;
  // Without CaseSensitive the comparison is on upper-cased texts, and those upper-cased texts stay
  // in the entries afterwards.
  sortEntries(entries, options, kUs);
  EXPECT_EQ(entries[0].Text, "A");  // the record holds upper-cased texts
  EXPECT_EQ(entries[1].Row, 0);     // "b" and "B" are equal: row order
  EXPECT_EQ(entries[2].Row, 1);

  TSortedList sensitive{{"B", 0}, {"b", 1}};
  // With CaseSensitive set, the texts are compared as they are and stay unchanged.
  options.CaseSensitive = true;
  sortEntries(sensitive, options, kUs);
  EXPECT_EQ(sensitive[0].Text, "b");  // lower case before upper in the locale's collation
}

TEST(SortEntries, UnconvertibleTextsInAForcedNumberSortGroupFirstInRowOrder) {
  TSortOptions options;
  options.Kind = skNumber;
  // "x", "" and "y" do not convert to numbers. In ascending order they come before every number,
  // in their row order.
  EXPECT_EQ(order({"10", "x", "2", "", "y", "1"}, options, kUs), (QStringList{"x", "", "y", "1", "2", "10"}));
  options.Direction = sdDescending;
  // In descending order they move after the numbers but keep their own row order rather than
  // reversing it.
  EXPECT_EQ(order({"10", "x", "2", "", "y", "1"}, options, kUs), (QStringList{"10", "2", "1", "x", "", "y"}));
}

TEST(SortEntries, CustomCompareIsUsedAndAMissingOneKeepsTheOrder) {
  TSortOptions options;
  options.Kind = skCustom;
  options.CaseSensitive = true;
  // Compare returns a negative, zero or positive int, here the length difference. "a" and "d" tie
  // and keep their row order.
  options.Compare = [](const QString& a, const QString& b) { return int(a.size()) - int(b.size()); };
  EXPECT_EQ(order({"ccc", "a", "bb", "d"}, options, kUs), (QStringList{"a", "d", "bb", "ccc"}));
  options.Compare = nullptr;
  // With no Compare function a custom sort leaves the entries in row order.
  EXPECT_EQ(order({"ccc", "a", "bb"}, options, kUs), (QStringList{"ccc", "a", "bb"}));
}

TEST(SortEntries, AnInconsistentCustomCompareCannotBreakTheSort) {
  TSortOptions options;
  options.Kind = skCustom;
  int calls = 0;
  // Answers at random-looking but deterministic: no order at all.
  options.Compare = [&](const QString& a, const QString& b) { return ((a.size() * 7 + b.size() * 3 + ++calls) % 3) - 1; };
  QStringList texts;
  // There are 2000 texts of 1 to 37 'x' characters, so many of them repeat.
  for (int i = 0; i < 2000; ++i) texts << QString(i % 37 + 1, QLatin1Char('x'));
  const QStringList sorted = order(texts, options, kUs);
  QStringList a = sorted, b = texts;
  a.sort();
  b.sort();
  // Both lists are sorted with the ordinary string order and compared, which checks that the
  // custom sort only permuted the texts.
  EXPECT_EQ(a, b);  // a permutation: nothing lost or duplicated
}

}  // namespace
}  // namespace widgets
