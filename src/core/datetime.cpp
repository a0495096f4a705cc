#include "core/datetime.h"

#include <array>
#include <charconv>

#include "base/civil_date.h"
#include "base/format.h"

namespace vaultry::core {
namespace {

// kSix and kThree demand exactly that many digits; kUpToNine takes one to nine.
enum class Fraction { kNone, kSix, kThree, kUpToNine };
// The first two accept "Z" or a signed offset, written +07:00 or +0700. With kNone the text
// carries no offset and is read as UTC.
enum class Offset { kColonOrZ, kCompactOrZ, kNone, kLiteralZ };

// One accepted input form.
struct Layout {
  char separator;  // between date and time
  bool seconds;    // hh:mm:ss rather than hh:mm
  Fraction fraction;
  Offset offset;
  const char* name;  // shown in the failure of the last form
};

// Order matters: the first fitting row wins, and the last one supplies the error text. A compact
// offset is accepted only with three or six fraction digits, so "2020-01-02T03:04:05+0100" fits no
// row.
constexpr std::array<Layout, 10> kLayouts = {{
    {'T', true, Fraction::kSix, Offset::kColonOrZ, "YYYY-MM-DDThh:mm:ss.ffffffZ07:00"},
    {'T', true, Fraction::kSix, Offset::kCompactOrZ, "YYYY-MM-DDThh:mm:ss.ffffffZ0700"},
    {'T', true, Fraction::kThree, Offset::kColonOrZ, "YYYY-MM-DDThh:mm:ss.fffZ07:00"},
    {'T', true, Fraction::kThree, Offset::kCompactOrZ, "YYYY-MM-DDThh:mm:ss.fffZ0700"},
    {'T', true, Fraction::kNone, Offset::kColonOrZ, "YYYY-MM-DDThh:mm:ssZ07:00"},
    {'T', true, Fraction::kUpToNine, Offset::kColonOrZ, "YYYY-MM-DDThh:mm:ss.fffffffffZ07:00"},
    {'T', true, Fraction::kNone, Offset::kNone, "YYYY-MM-DDThh:mm:ss"},
    {'T', false, Fraction::kNone, Offset::kLiteralZ, "YYYY-MM-DDThh:mmZ"},
    {'T', false, Fraction::kNone, Offset::kNone, "YYYY-MM-DDThh:mm"},
    {' ', true, Fraction::kNone, Offset::kNone, "YYYY-MM-DD hh:mm:ss"},
}};

// The fields of a text, as read.
struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int32_t nanos = 0;
  int32_t offset = 0;  // minutes east of UTC

  // Why the fields name no point in time, or nullptr when they do.
  const char* OutOfRange() const {
    if (month < 1 || month > 12) return "month out of range";
    if (day < 1 || day > DaysInMonth(year, month)) return "day out of range";
    if (hour > 23) return "hour out of range";
    if (minute > 59) return "minute out of range";
    if (second > 59) return "second out of range";
    return nullptr;
  }

  DateTime Value() const {
    const int64_t local =
        DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return {local - int64_t{offset} * 60, nanos, offset};
  }
};

// The form FormatDateTime writes, "YYYY-MM-DDThh:mm:ss.fffZ" or with "±hh:mm" for the Z,
// has every field in its place; most dates of an answer are in it, and are read here
// without trying the layouts. The text fits the third layout exactly when it fits here;
// `signed_zero` tells an offset written "+00:00" or "-00:00", which is written back as Z.
bool ReadWrittenForm(std::string_view text, Fields& f, bool& signed_zero) {
  // "YYYY-MM-DDThh:mm:ss.fff" and then the offset.
  constexpr size_t kOffset = 23;
  if (text.size() != kOffset + 1 && text.size() != kOffset + 6) return false;
  const auto digits = [&](size_t at, size_t count, auto& value) {
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
      const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
      if (digit > 9) return false;
      value = value * 10 + static_cast<int>(digit);
    }
    return true;
  };
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != '.' || !digits(0, 4, f.year) || !digits(5, 2, f.month) || !digits(8, 2, f.day) ||
      !digits(11, 2, f.hour) || !digits(14, 2, f.minute) || !digits(17, 2, f.second) ||
      !digits(20, 3, f.nanos)) {
    return false;
  }
  f.nanos *= 1000000;
  f.offset = 0;
  signed_zero = false;
  if (text.size() == kOffset + 1) return text[kOffset] == 'Z';
  int hours = 0, mins = 0;
  if ((text[kOffset] != '+' && text[kOffset] != '-') || !digits(kOffset + 1, 2, hours) ||
      text[kOffset + 3] != ':' || !digits(kOffset + 4, 2, mins) || hours > 23 || mins > 59) {
    return false;
  }
  f.offset = (text[kOffset] == '-' ? -1 : 1) * (hours * 60 + mins);
  signed_zero = f.offset == 0;
  return true;
}

// Reads the text against one layout. The reason of a failure is put into words only when
// asked for: most texts fail a few layouts before one fits.
class LayoutReader {
 public:
  // Keeps a view of the text and a reference to the layout, so both must outlive the reader. Read
  // does not rewind pos_, so a reader serves one attempt.
  LayoutReader(std::string_view text, const Layout& layout) : text_(text), layout_(layout) {}

  bool Read(DateTime& out) {
    Fields f;
    if (!Digits(4, f.year) || !Literal('-') || !Digits(2, f.month) || !Literal('-') ||
        !Digits(2, f.day) || !Literal(layout_.separator) || !Digits(2, f.hour) || !Literal(':') ||
        !Digits(2, f.minute)) {
      return false;
    }
    if (layout_.seconds && (!Literal(':') || !Digits(2, f.second))) return false;
    if (!ReadFraction(f.nanos)) return false;
    if (!ReadOffset(f.offset)) return false;
    if (pos_ != text_.size()) {
      extra_text_ = true;
      return false;
    }
    out_of_range_ = f.OutOfRange();
    if (out_of_range_ != nullptr) return false;
    out = f.Value();
    return true;
  }

  // Why the last Read failed.
  std::string Reason() const {
    // A range failure happens after all text was consumed, so it must be tested first or it would
    // read as text ending too early.
    if (out_of_range_ != nullptr) return out_of_range_;
    if (extra_text_) return Format("extra text %q", std::string(text_.substr(pos_)));
    if (pos_ >= text_.size()) return "text ends too early";
    return Format("unexpected text %q", std::string(text_.substr(pos_)));
  }

 private:
  bool IsDigit(size_t at) const {
    return at < text_.size() && text_[at] >= '0' && text_[at] <= '9';
  }

  // Digits read before a failure stay consumed, so Reason quotes from the offending character: in
  // "2024-1x" that is "x".
  bool Digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (!IsDigit(pos_)) return false;
      value = value * 10 + (text_[pos_++] - '0');
    }
    return true;
  }

  bool Literal(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool ReadFraction(int32_t& nanos) {
    if (layout_.fraction == Fraction::kNone) return true;
    if (!Literal('.')) return false;
    size_t digits = 0;
    int64_t value = 0;
    while (IsDigit(pos_) && digits < 9) {
      value = value * 10 + (text_[pos_++] - '0');
      ++digits;
    }
    const size_t wanted = layout_.fraction == Fraction::kSix     ? 6
                          : layout_.fraction == Fraction::kThree ? 3
                                                                 : 0;
    // The loop stops after nine digits, so a digit still waiting here means the fraction is too
    // long.
    if (digits == 0 || (wanted != 0 && digits != wanted) || IsDigit(pos_)) return false;
    // Scales to nanoseconds: ".25" is read as 25 and multiplied by 10 seven times to 250000000.
    // The largest result, 999999999, fits int32_t.
    for (size_t i = digits; i < 9; ++i) value *= 10;
    nanos = static_cast<int32_t>(value);
    return true;
  }

  bool ReadOffset(int32_t& minutes) {
    switch (layout_.offset) {
      case Offset::kNone:
        return true;
      case Offset::kLiteralZ:
        return Literal('Z');
      case Offset::kColonOrZ:
      case Offset::kCompactOrZ:
        break;
    }
    if (Literal('Z')) return true;
    if (pos_ >= text_.size() || (text_[pos_] != '+' && text_[pos_] != '-')) return false;
    const int sign = text_[pos_++] == '-' ? -1 : 1;
    int hours = 0, mins = 0;
    if (!Digits(2, hours)) return false;
    if (layout_.offset == Offset::kColonOrZ && !Literal(':')) return false;
    if (!Digits(2, mins)) return false;
    if (hours > 23 || mins > 59) return false;
    // The sign applies to hours and minutes together: "-03:30" gives -(180 + 30) = -210.
    minutes = sign * (hours * 60 + mins);
    return true;
  }

  std::string_view text_;
  const Layout& layout_;
  size_t pos_ = 0;
  bool extra_text_ = false;
  const char* out_of_range_ = nullptr;
};

}  // namespace

Result<DateTime> ParseDateTime(std::string_view text) {
  if (text.empty()) return DateTime{};
  // Every form that fits a text reads the same value from it, so the form the service
  // writes is tried first: the order of the others only decides which failure is told.
  Fields f;
  bool signed_zero = false;
  if (ReadWrittenForm(text, f, signed_zero) && f.OutOfRange() == nullptr) return f.Value();
  for (size_t i = 0;; ++i) {
    LayoutReader reader(text, kLayouts[i]);
    DateTime value;
    if (reader.Read(value)) return value;
    // The failure is that of the last form.
    if (i + 1 == kLayouts.size()) {
      return Error(Format("parsing time %q as \"%s\": %s", std::string(text), kLayouts[i].name,
                          reader.Reason()));
    }
  }
}

namespace {

// Writes `number`, not negative, in at least `width` digits at `out`; returns the end.
char* PutPadded(char* out, int64_t number, int width) {
  int64_t limit = 1;
  for (int i = 0; i < width; ++i) limit *= 10;
  if (number >= limit) return std::to_chars(out, out + 20, number).ptr;
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + number % 10);
    number /= 10;
  }
  return out + width;
}

}  // namespace

std::string_view FormatDateTime(const DateTime& value, DateTimeText& buffer) {
  const int64_t local = value.unix_seconds + int64_t{value.offset_minutes} * 60;
  const int64_t days = FloorDiv(local, 86400);
  const int64_t secs = local - days * 86400;
  const CivilDate date = CivilFromDays(days);
  char* p = buffer.data();
  // Four places for the year, its sign included, as printf's "%04d" gives.
  if (date.year < 0) {
    *p++ = '-';
    p = PutPadded(p, -date.year, 3);
  } else {
    p = PutPadded(p, date.year, 4);
  }
  *p++ = '-';
  p = PutPadded(p, date.month, 2);
  *p++ = '-';
  p = PutPadded(p, date.day, 2);
  *p++ = 'T';
  p = PutPadded(p, secs / 3600, 2);
  *p++ = ':';
  p = PutPadded(p, secs / 60 % 60, 2);
  *p++ = ':';
  p = PutPadded(p, secs % 60, 2);
  *p++ = '.';
  p = PutPadded(p, value.nanoseconds / 1000000, 3);
  if (value.offset_minutes == 0) {
    *p++ = 'Z';
  } else {
    const int32_t abs = value.offset_minutes < 0 ? -value.offset_minutes : value.offset_minutes;
    *p++ = value.offset_minutes < 0 ? '-' : '+';
    p = PutPadded(p, abs / 60, 2);
    *p++ = ':';
    p = PutPadded(p, abs % 60, 2);
  }
  return {buffer.data(), static_cast<size_t>(p - buffer.data())};
}

bool IsWrittenDateTime(std::string_view text) {
  Fields f;
  bool signed_zero = false;
  return ReadWrittenForm(text, f, signed_zero) && !signed_zero && f.OutOfRange() == nullptr;
}

std::string FormatDateTime(const DateTime& value) {
  DateTimeText buffer;
  return std::string(FormatDateTime(value, buffer));
}

}  // namespace vaultry::core
