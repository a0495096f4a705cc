/*
 * Builds message text from a format string and a list of typed arguments. Sprintf walks the format
 * once, copies literal bytes and lets each verb take the next argument; FormatValue, Quote and
 * TypeName supply the text, and BadVerb reports a mismatch inside the output instead of failing.
 * The argument's variant index drives every choice of form.
 */
#include "base/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/utf8.h"

namespace vaultry {
namespace {

// The case numbers follow the order of the alternatives in FormatArg::Value. Reordering or adding
// one means changing this switch, the one in FormatValue and the index tests in Sprintf together.
std::string TypeName(const FormatArg::Value& v) {
  switch (v.index()) {
    case 0:
      return "<nil>";
    case 1:
      return "bool";
    case 2:
      return "int";
    case 3:
      return "uint";
    case 4:
      return "float64";
    default:
      return "string";
  }
}

// Go's %g with the shortest precision: the shortest digits that read back as the same
// double, in exponent form when the decimal exponent is below -4 or at least 6.
std::string FormatFloat(double d) {
  // NaN and the infinities must leave first: their to_chars text has no exponent, so the std::stoi
  // below would throw.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  // Zero is handled before the whole-number shortcut because the cast to int64_t would lose the
  // sign of -0.
  if (d == 0) return std::signbit(d) ? "-0" : "0";
  // A whole number below 10^6 in size is written as its digits either way, and most
  // numbers in answers are such.
  if (std::fabs(d) < 1e6 && d == std::trunc(d)) return std::to_string(static_cast<int64_t>(d));
  char buf[64];
  // The scientific form is made first to learn the decimal exponent: 1234.5 gives "1.2345e+03", so
  // exp is 3 and the fixed form "1234.5" is returned, while 0.00001 stays "1e-05".
  auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string s(buf, sci.ptr);
  auto e = s.find('e');
  int exp = std::stoi(s.substr(e + 1));
  if (exp < -4 || exp >= 6) {
    // to_chars writes "1e+06"-style exponents with at least two digits already.
    return s;
  }
  auto fixed = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
}

// Go's form for a verb that does not fit its argument: "%!d(string=abc)", "%!d(<nil>)".
std::string BadVerb(char verb, const FormatArg& arg) {
  std::string out = "%!";
  out += verb;
  out += '(';
  if (arg.value().index() == 0) {
    out += "<nil>";
  } else {
    out += TypeName(arg.value()) + "=" + FormatValue(arg);
  }
  out += ')';
  return out;
}

}  // namespace

std::string FormatValue(const FormatArg& arg) {
  const auto& v = arg.value();
  switch (v.index()) {
    case 0:
      return "<nil>";
    case 1:
      return std::get<bool>(v) ? "true" : "false";
    case 2:
      return std::to_string(std::get<int64_t>(v));
    case 3:
      return std::to_string(std::get<uint64_t>(v));
    case 4:
      return FormatFloat(std::get<double>(v));
    default:
      return std::get<std::string>(v);
  }
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    size_t len = DecodeUTF8(text.substr(i), &cp);
    // A length of 0 means no character could be decoded here. One byte is escaped and skipped, so
    // decoding resumes at the very next byte.
    if (len == 0) {
      char buf[8];
      // Without the cast to unsigned char, a byte such as 0xff could be sign-extended and print
      // more than two hex digits.
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[i]));
      out += buf;
      ++i;
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (cp < 0x20 || cp == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
          out += buf;
        } else if ((cp >= 0x80 && cp < 0xa0) || cp == 0xad || cp == 0x2028 || cp == 0x2029 ||
                   cp == 0xfeff) {
          // Four hex digits are enough, since no code point chosen by this condition is above
          // 0xffff.
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
          out += buf;
        } else {
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string Sprintf(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 == format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // The verb is the single byte after the percent sign; flags and widths are not read. "%5d"
    // with the int 1 gives "%!5(int=1)" followed by a plain "d".
    char verb = format[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    // The argument is used up even when the verb does not fit it, so one bad verb does not shift
    // the arguments of later verbs.
    const FormatArg& arg = args[next++];
    const auto& v = arg.value();
    switch (verb) {
      case 'v':
        out += FormatValue(arg);
        break;
      case 's':
        if (v.index() == 0) {
          out += BadVerb('s', arg);
        } else if (v.index() == 5) {
          out += std::get<std::string>(v);
        } else {
          out += BadVerb('s', arg);
        }
        break;
      case 'd':
        if (v.index() == 2 || v.index() == 3) {
          out += FormatValue(arg);
        } else {
          out += BadVerb('d', arg);
        }
        break;
      case 'q':
        if (v.index() == 5) {
          out += Quote(std::get<std::string>(v));
        } else {
          out += BadVerb('q', arg);
        }
        break;
      case 'T':
        out += TypeName(v);
        break;
      default:
        out += BadVerb(verb, arg);
    }
  }
  // Reached after a trailing percent sign too, so unused arguments are still reported then.
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      out += TypeName(args[k].value());
      out += '=';
      out += FormatValue(args[k]);
    }
    out += ')';
  }
  return out;
}

}  // namespace vaultry
