#include "widgets/GridSort.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace widgets {

namespace {

void addUnique(QStringList& list, const QString& format) {
  const QString f = format.simplified();
  if (!f.isEmpty() && !list.contains(f)) list.append(f);
}

// A time zone in a long time format ("t") cannot be typed back by a user
// and is never written by the program, so it is dropped.
QString withoutZone(QString format) {
  format.remove(QLatin1Char('t'));
  return format.simplified();
}

// Each time format also with and without seconds, so "10:30" and "10:30:15"
// both convert whichever of the two the locale calls short.
// A 12-hour format also without its AM/PM marker on a 24-hour clock, as a
// user types "14:30" whatever the locale prints.
QStringList baseTimeFormats(const QLocale& locale) {
  QStringList out;
  for (auto type : {QLocale::ShortFormat, QLocale::LongFormat}) {
    const QString base = withoutZone(locale.timeFormat(type));
    addUnique(out, base);
    if (base.contains(QLatin1String("ap"), Qt::CaseInsensitive)) {
      QString twentyFour = base;
      twentyFour.remove(QLatin1String("ap"), Qt::CaseInsensitive);
      twentyFour.replace(QLatin1Char('h'), QLatin1Char('H'));
      addUnique(out, twentyFour);
    }
  }
  return out;
}

QStringList timeFormatsOf(const QLocale& locale) {
  QStringList out;
  for (const QString& base : baseTimeFormats(locale)) {
    addUnique(out, base);
    const qsizetype s = base.indexOf(QLatin1String("ss"));
    if (s > 0) {
      QString noSeconds = base;
      noSeconds.remove(s - 1, 3);  // the separator and "ss"
      addUnique(out, noSeconds);
    } else {
      const qsizetype m = base.indexOf(QLatin1String("mm"));
      if (m > 0) {
        QString withSeconds = base;
        withSeconds.insert(m + 2, base.mid(m - 1, 1) + QLatin1String("ss"));
        addUnique(out, withSeconds);
      }
    }
  }
  return out;
}

// Short and long date formats, a two-digit year also accepted with four.
QStringList dateFormatsOf(const QLocale& locale) {
  QStringList out;
  for (auto type : {QLocale::ShortFormat, QLocale::LongFormat}) {
    const QString base = locale.dateFormat(type);
    addUnique(out, base);
    if (!base.contains(QLatin1String("yyyy")) && base.contains(QLatin1String("yy"))) {
      QString longYear = base;
      longYear.replace(QLatin1String("yy"), QLatin1String("yyyy"));
      addUnique(out, longYear);
    }
  }
  return out;
}

int threeWay(auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); }

}  // namespace

SortConverter::SortConverter(const QLocale& locale)
    : m_locale(locale), m_timeFormats(timeFormatsOf(locale)), m_dateFormats(dateFormatsOf(locale)) {}

std::optional<double> SortConverter::toNumber(const QString& text) const {
  bool ok = false;
  const double value = m_locale.toDouble(text.trimmed(), &ok);
  // Infinity and NaN would break the order; they are not numbers a cell shows.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

QDate SortConverter::toDate(const QString& text, const QString& format) const {
  QDate date = m_locale.toDate(text, format);
  // Two-digit years are read as 1900 + yy; 00 to 49 mean this century, as
  // for any file date a listing shows.
  if (date.isValid() && !format.contains(QLatin1String("yyyy")) && date.year() < 1950) date = date.addYears(100);
  return date;
}

std::optional<QTime> SortConverter::toTime(const QString& text) const {
  const QString t = text.simplified();
  if (t.isEmpty()) return std::nullopt;
  for (const QString& format : m_timeFormats) {
    const QTime time = m_locale.toTime(t, format);
    if (time.isValid()) return time;
  }
  return std::nullopt;
}

std::optional<std::int64_t> SortConverter::toDateTime(const QString& text) const {
  const QString t = text.simplified();
  if (t.isEmpty()) return std::nullopt;
  constexpr std::int64_t kMsecsPerDay = 86'400'000;
  for (const QString& dateFormat : m_dateFormats) {
    const QDate date = toDate(t, dateFormat);
    if (date.isValid()) return date.toJulianDay() * kMsecsPerDay;
  }
  // A date is followed by at most one time; split at each space from the
  // right so that dates with spaces in them ("Monday, 3 June 2024") work too.
  for (qsizetype space = t.lastIndexOf(QLatin1Char(' ')); space > 0;
       space = t.lastIndexOf(QLatin1Char(' '), space - 1)) {
    const auto time = toTime(t.mid(space + 1));
    if (!time) {
      // The time may itself hold a space ("10:30 PM").
      continue;
    }
    const QString datePart = t.left(space);
    for (const QString& dateFormat : m_dateFormats) {
      const QDate date = toDate(datePart, dateFormat);
      if (date.isValid()) return date.toJulianDay() * kMsecsPerDay + time->msecsSinceStartOfDay();
    }
  }
  return std::nullopt;
}

TSortKind detectSortKind(int count, const std::function<const QString&(int)>& textAt,
                         const SortConverter& converter) {
  bool number = true;
  bool dateTime = true;
  bool time = true;
  for (int i = 0; i < count && (number || dateTime || time); ++i) {
    const QString& text = textAt(i);
    if (number && !converter.toNumber(text)) number = false;
    if (dateTime && !converter.toDateTime(text)) dateTime = false;
    if (time && !converter.toTime(text)) time = false;
  }
  if (number) return skNumber;
  if (dateTime) return skDateTime;
  if (time) return skTime;
  return skText;
}

namespace {

// One key per entry, converted once rather than at every comparison.
struct ConvertedKey {
  bool ok = false;
  double value = 0;
};

std::vector<ConvertedKey> convertAll(const TSortedList& entries, TSortKind kind,
                                     const SortConverter& converter) {
  std::vector<ConvertedKey> keys;
  keys.reserve(entries.size());
  for (const auto& e : entries) {
    ConvertedKey k;
    if (kind == skNumber) {
      if (auto v = converter.toNumber(e.Text)) k = {true, *v};
    } else if (kind == skDateTime) {
      if (auto v = converter.toDateTime(e.Text)) k = {true, static_cast<double>(*v)};
    } else if (auto v = converter.toTime(e.Text)) {
      k = {true, static_cast<double>(v->msecsSinceStartOfDay())};
    }
    keys.push_back(k);
  }
  return keys;
}

}  // namespace

void sortEntries(TSortedList& entries, const TSortOptions& options, const QLocale& locale) {
  if (!options.CaseSensitive) {
    for (auto& e : entries) e.Text = locale.toUpper(e.Text);
  }
  const std::size_t n = entries.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The tie-break is the row before the sort, whatever order the entries
  // came in; a stable sort over this order then never finds two equal.
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return entries[a].Row < entries[b].Row; });

  std::function<int(std::size_t, std::size_t)> compare;
  std::vector<ConvertedKey> converted;
  std::vector<QCollatorSortKey> collated;
  switch (options.Kind) {
    case skNumber:
    case skDateTime:
    case skTime: {
      converted = convertAll(entries, options.Kind, SortConverter(locale));
      compare = [&](std::size_t a, std::size_t b) {
        const ConvertedKey& ka = converted[a];
        const ConvertedKey& kb = converted[b];
        if (ka.ok != kb.ok) return ka.ok ? 1 : -1;
        return ka.ok ? threeWay(ka.value, kb.value) : 0;
      };
      break;
    }
    case skCustom:
      // Without a comparison there is nothing to order by: rows keep their order.
      compare = [&](std::size_t a, std::size_t b) {
        if (!options.Compare) return 0;
        const int r = options.Compare(entries[a].Text, entries[b].Text);
        return threeWay(r, 0);
      };
      break;
    default: {
      QCollator collator(locale);
      collator.setCaseSensitivity(Qt::CaseSensitive);
      collated.reserve(n);
      for (const auto& e : entries) collated.push_back(collator.sortKey(e.Text));
      compare = [&](std::size_t a, std::size_t b) { return threeWay(collated[a].compare(collated[b]), 0); };
      break;
    }
  }
  const bool descending = options.Direction == sdDescending;
  // A stable merge sort stays in bounds even when a caller's Compare is not
  // a consistent order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int r = compare(a, b);
    return descending ? r > 0 : r < 0;
  });

  TSortedList sorted;
  sorted.reserve(n);
  for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
  entries = std::move(sorted);
}

}  // namespace widgets
