#pragma once
// How the grid decides what a column holds and how it orders two cells. Kept
// free of widgets so that detection and ordering can be checked on plain text.
//
// Conversions follow the locale handed in (the grid passes QLocale(), the
// process default): numbers in its decimal notation, times and dates in its
// short and long formats, a date optionally followed by a time.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace widgets {

enum TSortKind : std::uint8_t { skAuto, skText, skNumber, skDateTime, skTime, skCustom };
enum TSortDirection : std::uint8_t { sdAscending, sdDescending };

// Negative, 0 or positive, as A sorts before, with or after B.
using TSortCompare = std::function<int(const QString& A, const QString& B)>;

struct TSortOptions {
  TSortKind Kind = skAuto;
  TSortDirection Direction = sdAscending;
  bool CaseSensitive = false;
  TSortCompare Compare;
};

struct TSortedListEntry {
  QString Text;  // the sort column's text, upper-cased when case is ignored
  int Row = 0;   // the row's index before the sort
};
using TSortedList = std::vector<TSortedListEntry>;

// The locale's formats, worked out once and reused for every cell of a sort.
class SortConverter {
 public:
  explicit SortConverter(const QLocale& locale);

  std::optional<double> toNumber(const QString& text) const;
  std::optional<QTime> toTime(const QString& text) const;
  // Milliseconds on a plain calendar (no time zone), so that comparisons do
  // not depend on daylight saving.
  std::optional<std::int64_t> toDateTime(const QString& text) const;

  const QLocale& locale() const { return m_locale; }

 private:
  QDate toDate(const QString& text, const QString& format) const;

  QLocale m_locale;
  QStringList m_timeFormats;
  QStringList m_dateFormats;
};

// The kind that every one of the texts converts as: number before date and
// time before time; text when any fails all three. An empty text converts as
// none of them.
TSortKind detectSortKind(int count, const std::function<const QString&(int)>& textAt,
                         const SortConverter& converter);

// Orders the entries for the options (Kind must not be skAuto; it is treated
// as text). Equal keys keep the order of their Row in both directions.
// Texts that do not convert for a number, date or time sort go before every
// converted one in ascending order, in their previous order among themselves,
// so that the order is total and a mixed column cannot scramble.
void sortEntries(TSortedList& entries, const TSortOptions& options, const QLocale& locale);

}  // namespace widgets
