/*
 * Implements the built-in functions of the expression language as a name-sorted table that pairs
 * each name with its parameter masks and a body. A call goes through three steps: FindFunction
 * looks the name up, CheckArity tests the argument count, and Call charges for reading the
 * arguments, checks their types and runs the body. The bodies index and read their arguments
 * without testing them again, so they depend on those steps having passed. The state they share is
 * the Interpreter, which holds the work budget and the first failure. Null is also an ordinary
 * result, so a failure is told by failed() and not by the returned value.
 */
#include "jmespath/functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

#include "base/error.h"
#include "base/format.h"
#include "base/json_parser.h"
#include "base/json_tree.h"
#include "base/json_writer.h"
#include "jmespath/interpreter.h"

namespace vaultry::jmespath {
namespace {

using Args = std::vector<Argument>;

// The expression reference is tested first because such an argument leaves its value unset, and it
// would otherwise be taken for a null.
unsigned ParamTypeOf(const Argument& arg) {
  if (arg.expref != nullptr) return kParamExpref;
  switch (arg.value.type()) {
    case ValueType::kNull:
      return kParamNull;
    case ValueType::kBoolean:
      return kParamBoolean;
    case ValueType::kNumber:
      return kParamNumber;
    case ValueType::kString:
      return kParamString;
    case ValueType::kArray:
      return kParamArray;
    case ValueType::kObject:
      return kParamObject;
  }
  return kParamNull;
}

bool AllElements(const Value& array, ValueType type) {
  for (size_t i = 0, n = array.size(); i < n; ++i) {
    if (array.at(i).type() != type) return false;
  }
  return true;
}

// A plain type matches by its bit alone. The two array-of bits are never set in the actual type,
// so they need a walk over the elements, made only when the mask lacks kParamArray itself.
bool Accepts(unsigned mask, const Argument& arg) {
  const unsigned actual = ParamTypeOf(arg);
  if ((mask & actual) != 0) return true;
  if (actual != kParamArray) return false;
  // The whole array has to pass one of the two tests: [1, 2] and ["a", "b"] fit a mask with both
  // bits, [1, "a"] fits neither. An empty array passes either test, so bodies must cope with size
  // 0.
  return ((mask & kParamArrayOfNumbers) != 0 && AllElements(arg.value, ValueType::kNumber)) ||
         ((mask & kParamArrayOfStrings) != 0 && AllElements(arg.value, ValueType::kString));
}

// Names come out in the order of the table, not of the declaration: the mask kParamArray |
// kParamString gives "string or array".
std::string DescribeMask(unsigned mask) {
  // kParamAny is several bits, so all of them must be present; testing for a nonzero overlap would
  // call every plain type "any".
  if ((mask & kParamAny) == kParamAny) return "any";
  static const std::pair<unsigned, const char*> kNames[] = {
      {kParamNull, "null"},
      {kParamBoolean, "boolean"},
      {kParamNumber, "number"},
      {kParamString, "string"},
      {kParamArray, "array"},
      {kParamObject, "object"},
      {kParamExpref, "expression"},
      {kParamArrayOfNumbers, "array of numbers"},
      {kParamArrayOfStrings, "array of strings"},
  };
  std::string text;
  for (const auto& [bit, name] : kNames) {
    if ((mask & bit) == 0) continue;
    if (!text.empty()) text += " or ";
    text += name;
  }
  return text;
}

std::string DescribeArgument(const Argument& arg) {
  return arg.expref != nullptr ? "expression" : TypeName(arg.value.type());
}

void FailType(Interpreter& in, std::string_view function, std::string_view what) {
  in.Fail(Error(Format("invalid type in %s(): %s", function, what), ErrorKind::kInvalidType));
}

// Number of code points of a UTF-8 text.
size_t CodePoints(std::string_view s) {
  size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, which leaves one counted byte per
  // code point: the bytes 61 C3 A9 ("aé") count as 2.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Like the bodies below, these use a[0] and number() directly, since Call has already matched the
// argument against the kParamNumber mask in the table. Changing a mask there means checking the
// body here.
Value Abs(Interpreter&, const Args& a) { return Value::Number(std::fabs(a[0].value.number())); }
Value Ceil(Interpreter&, const Args& a) { return Value::Number(std::ceil(a[0].value.number())); }
Value Floor(Interpreter&, const Args& a) { return Value::Number(std::floor(a[0].value.number())); }

// An empty array sums to 0, which sum() returns as it is.
double SumOf(const Value& array) {
  double sum = 0;
  for (size_t i = 0, n = array.size(); i < n; ++i) sum += array.at(i).number();
  return sum;
}

Value Sum(Interpreter&, const Args& a) { return Value::Number(SumOf(a[0].value)); }

Value Avg(Interpreter&, const Args& a) {
  const Value& array = a[0].value;
  // The average of no numbers is null; without this test it would be 0 divided by 0, a NaN.
  if (array.size() == 0) return Value();
  return Value::Number(SumOf(array) / static_cast<double>(array.size()));
}

// Whether `text` holds `part`, in time linear in both (the library's two-way search),
// which a naive search over hostile texts is not.
bool HoldsText(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  return memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
}

// For a text subject the search is for a substring, and a search value that is not a text gives
// false, not a type failure. For an array each element is compared by deep equality.
Value Contains(Interpreter& in, const Args& a) {
  const Value& subject = a[0].value;
  const Value& search = a[1].value;
  if (subject.is_string()) {
    return Value::Boolean(search.is_string() && HoldsText(subject.string(), search.string()));
  }
  for (size_t i = 0, n = subject.size(); i < n; ++i) {
    if (in.Equal(subject.at(i), search)) return Value::Boolean(true);
    // Equal also returns false when the budget runs out, so without this test the loop would go on
    // and report a plain false.
    if (in.failed()) return Value();
  }
  return Value::Boolean(false);
}

Value StartsWith(Interpreter&, const Args& a) {
  const std::string_view s = a[0].value.string();
  const std::string_view prefix = a[1].value.string();
  // compare() cuts the range to the length of s, so a short text is no error: "ab" against the
  // prefix "abc" compares unequal and gives false.
  return Value::Boolean(s.compare(0, prefix.size(), prefix) == 0 && s.size() >= prefix.size());
}

Value EndsWith(Interpreter&, const Args& a) {
  const std::string_view s = a[0].value.string();
  const std::string_view suffix = a[1].value.string();
  // The length test has to come first: with a suffix longer than s the subtraction would wrap
  // around and compare() would throw for a position out of range.
  return Value::Boolean(s.size() >= suffix.size() &&
                        s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0);
}

Value Join(Interpreter& in, const Args& a) {
  const std::string_view glue = a[0].value.string();
  const Value& parts = a[1].value;
  // The exact length of the result, with the glue counted before every part but the first: "a",
  // "b" and "c" joined by ", " take 1 + 3 + 3 = 7 bytes.
  size_t size = 0;
  for (size_t i = 0, n = parts.size(); i < n; ++i) {
    size += (i > 0 ? glue.size() : 0) + parts.at(i).string().size();
  }
  // Charged before the text is allocated. Call has counted the number of parts but not their
  // bytes, and one long text may be repeated in many parts.
  if (!in.Spend(size)) return Value();
  std::string out;
  out.reserve(size);
  for (size_t i = 0, n = parts.size(); i < n; ++i) {
    if (i > 0) out += glue;
    out += parts.at(i).string();
  }
  return Value::String(std::move(out));
}

Value Keys(Interpreter& in, const Args& a) {
  const Value& object = a[0].value;
  // Each key is copied into a text of its own, so its bytes are charged besides the cost of the
  // array's elements. This takes a first walk over the members, before anything is built.
  size_t key_bytes = 0;
  object.ForEachMember([&](std::string_view key, const Value&) { key_bytes += key.size(); });
  if (!in.SpendBuilt(object.size()) || !in.Spend(key_bytes)) return Value();
  Value::Array keys;
  keys.reserve(object.size());
  object.ForEachMember(
      [&](std::string_view key, const Value&) { keys.push_back(Value::String(std::string(key))); });
  return Value::FromArray(std::move(keys));
}

Value Values(Interpreter& in, const Args& a) {
  if (!in.SpendBuilt(a[0].value.size())) return Value();
  Value::Array values;
  a[0].value.ForEachMember([&](std::string_view, const Value& v) { values.push_back(v); });
  return Value::FromArray(std::move(values));
}

Value Length(Interpreter&, const Args& a) {
  const Value& v = a[0].value;
  // The length of a text is in code points, not bytes; for an array or object it is the number of
  // elements or members.
  if (v.is_string()) return Value::Number(static_cast<double>(CodePoints(v.string())));
  return Value::Number(static_cast<double>(v.size()));
}

// Gives one result per element in the same order and keeps nulls, unlike a projection, which drops
// them.
Value Map(Interpreter& in, const Args& a) {
  const Value& array = a[1].value;
  if (!in.SpendBuilt(array.size())) return Value();
  Value::Array results;
  results.reserve(array.size());
  // Stops at the first failure; the elements gathered so far then do not matter, as callers look
  // at failed().
  for (size_t i = 0, n = array.size(); i < n && !in.failed(); ++i) {
    results.push_back(in.Eval(*a[0].expref, array.at(i)));
  }
  return Value::FromArray(std::move(results));
}

// Finds the largest or smallest element in one pass. The comparison is strict in both directions,
// so the first of several equal elements is kept. The parameter masks of max and min make the
// elements all numbers or all texts, as Less requires.
Value Extreme(Interpreter& in, const Value& array, bool want_max) {
  if (array.size() == 0) return Value();
  Value best = array.at(0);
  for (size_t i = 1, n = array.size(); i < n; ++i) {
    Value candidate = array.at(i);
    if (want_max ? in.Less(best, candidate) : in.Less(candidate, best)) {
      best = std::move(candidate);
    }
  }
  // Less answers false once the budget is spent, so the best found by then may be wrong and is
  // dropped.
  return in.failed() ? Value() : best;
}

Value Max(Interpreter& in, const Args& a) { return Extreme(in, a[0].value, true); }
Value Min(Interpreter& in, const Args& a) { return Extreme(in, a[0].value, false); }

// The keys `expref` gives for the elements of `array`; all numbers or all strings,
// else an invalid-type failure (and an empty result).
std::vector<Value> SortKeys(Interpreter& in, std::string_view function, const Value& array,
                            const Node& expref) {
  // An empty result can mean an empty array or a failure; callers that treat the two differently
  // must test failed().
  if (!in.SpendBuilt(array.size())) return {};
  std::vector<Value> keys;
  keys.reserve(array.size());
  for (size_t i = 0, n = array.size(); i < n; ++i) {
    Value key = in.Eval(expref, array.at(i));
    if (in.failed()) return {};
    // Every key is held to the type of the first one, which keeps Less to pairs of one type. Keys
    // 1, 2, "a" fail at the third, and a null key, as from a field an element lacks, fails too.
    const ValueType type = key.type();
    if ((type != ValueType::kNumber && type != ValueType::kString) ||
        (!keys.empty() && type != keys.front().type())) {
      FailType(
          in, function,
          Format("the expression must give all numbers or all strings, got %s", TypeName(type)));
      return {};
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

Value ExtremeBy(Interpreter& in, const Args& a, std::string_view function, bool want_max) {
  const Value& array = a[0].value;
  std::vector<Value> keys = SortKeys(in, function, array, *a[1].expref);
  // Covers both an empty array and a failure in SortKeys, since the answer is null either way. It
  // also protects keys[best] below.
  if (keys.empty()) return Value();
  size_t best = 0;
  for (size_t i = 1; i < keys.size(); ++i) {
    // Tracks an index instead of a value because the result is the element, not its key. Equal
    // keys leave best alone, so the first such element wins.
    if (want_max ? in.Less(keys[best], keys[i]) : in.Less(keys[i], keys[best])) best = i;
  }
  return in.failed() ? Value() : array.at(best);
}

Value MaxBy(Interpreter& in, const Args& a) { return ExtremeBy(in, a, "max_by", true); }
Value MinBy(Interpreter& in, const Args& a) { return ExtremeBy(in, a, "min_by", false); }

Value Sort(Interpreter& in, const Args& a) {
  const Value& array = a[0].value;
  if (!in.SpendBuilt(array.size())) return Value();
  Value::Array elements;
  elements.reserve(array.size());
  for (size_t i = 0, n = array.size(); i < n; ++i) elements.push_back(array.at(i));
  // The sort is stable, so equal elements keep their order in the input. An order reached after
  // the budget ran out is meaningless, hence the test of failed() after it.
  std::stable_sort(elements.begin(), elements.end(),
                   [&](const Value& x, const Value& y) { return in.Less(x, y); });
  if (in.failed()) return Value();
  return Value::FromArray(std::move(elements));
}

// Evaluates the expression once per element, not once per comparison, then sorts indexes by key
// and picks the elements in that order. Keys 3, 1, 2 turn the order 0, 1, 2 into 1, 2, 0. Elements
// with equal keys stay in input order.
Value SortBy(Interpreter& in, const Args& a) {
  const Value& array = a[0].value;
  std::vector<Value> keys = SortKeys(in, "sort_by", array, *a[1].expref);
  // Keys are empty both after a failure and for an empty array, so failed() is asked; an empty
  // array goes on and gives an empty array.
  if (in.failed() || !in.SpendBuilt(keys.size())) return Value();
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return in.Less(keys[x], keys[y]); });
  if (in.failed()) return Value();
  Value::Array sorted;
  sorted.reserve(order.size());
  for (size_t i : order) sorted.push_back(array.at(i));
  return Value::FromArray(std::move(sorted));
}

// Gathers the members of all arguments in argument order. A key that occurs in two of them is
// counted and appended twice, the later argument's member last; neither is dropped here.
Value Merge(Interpreter& in, const Args& a) {
  size_t count = 0;
  size_t key_bytes = 0;
  for (const Argument& arg : a) {
    count += arg.value.size();
    arg.value.ForEachMember([&](std::string_view key, const Value&) { key_bytes += key.size(); });
  }
  if (!in.SpendBuilt(count) || !in.Spend(key_bytes)) return Value();
  Value::Object members;
  members.reserve(count);
  for (const Argument& arg : a) {
    arg.value.ForEachMember(
        [&](std::string_view key, const Value& v) { members.emplace_back(std::string(key), v); });
  }
  return Value::FromObject(std::move(members));
}

// The arguments were all evaluated before the call, so a failure in a later one fails the
// expression even when an earlier one is not null.
Value NotNull(Interpreter&, const Args& a) {
  for (const Argument& arg : a) {
    if (!arg.value.is_null()) return arg.value;
  }
  return Value();
}

Value Reverse(Interpreter& in, const Args& a) {
  const Value& v = a[0].value;
  // A text is charged by its bytes, an array by its elements at the higher cost of built values.
  if (!(v.is_string() ? in.Spend(v.string().size()) : in.SpendBuilt(v.size()))) return Value();
  if (v.is_string()) {
    // Reverses code points, keeping the bytes of each in order.
    const std::string_view s = v.string();
    std::string out;
    out.reserve(s.size());
    size_t end = s.size();
    // Takes one code point per turn from the end: start moves back over continuation bytes to the
    // lead byte. For 61 C3 A9 the first turn copies bytes 1 to 2 and the second byte 0, giving C3
    // A9 61. A text that begins with a continuation byte ends the walk at index 0.
    while (end > 0) {
      size_t start = end - 1;
      while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
      out.append(s, start, end - start);
      end = start;
    }
    return Value::String(std::move(out));
  }
  Value::Array elements;
  elements.reserve(v.size());
  // Counts from size down to 1 and subtracts inside, because an unsigned index could never fall
  // below 0 to end the loop.
  for (size_t i = v.size(); i > 0; --i) elements.push_back(v.at(i - 1));
  return Value::FromArray(std::move(elements));
}

// An array is returned as it is, not wrapped again; any other value, null included, becomes an
// array of one element.
Value ToArray(Interpreter& in, const Args& a) {
  if (a[0].value.is_array()) return a[0].value;
  if (!in.SpendBuilt(1)) return Value();
  return Value::FromArray({a[0].value});
}

Value ToString(Interpreter& in, const Args& a) {
  const Value& v = a[0].value;
  // A text is returned without quotes or escapes, not as a JSON string.
  if (v.is_string()) return v;
  // A part of the document is written as it is; a built value is counted before it is
  // laid out, since it may stand for far more values than were built.
  std::string text;
  if (v.node() != nullptr) {
    text = WriteJSON(*v.node(), {"", false});
  } else {
    if (!in.SpendFits(v)) return Value();
    // The tree from ToTree() is a temporary that lives until the end of this statement, so a
    // reference into it must not be kept beyond the call.
    text = WriteJSON(v.ToTree().root(), {"", false});
  }
  if (!in.Spend(text.size())) return Value();
  return Value::String(std::move(text));
}

// Texts are read as JSON, so "12" gives 12. A text that does not parse, or parses to something
// else such as "true", gives null without a failure, as do values that are neither text nor
// number.
Value ToNumber(Interpreter&, const Args& a) {
  const Value& v = a[0].value;
  if (v.is_number()) return v;
  if (!v.is_string()) return Value();
  Result<JsonTree> parsed = ParseJsonTree(std::string(v.string()), 1);
  if (!parsed.ok() || !parsed->root().is_number()) return Value();
  // The parsed tree is moved into the result, which therefore does not depend on the local
  // variable.
  return Value::Own(std::move(*parsed));
}

Value Type(Interpreter&, const Args& a) { return Value::String(TypeName(a[0].value.type())); }

// Two separate bits, each tested against the whole array, so an array mixing numbers and texts is
// refused.
constexpr unsigned kNumbersOrStrings = kParamArrayOfNumbers | kParamArrayOfStrings;

// The order must be that of string_view's comparison, or the binary search in FindFunction misses
// entries: a name comes before its own extensions ("max", "max_by"), and "_" before lowercase
// letters. Every entry needs at least one parameter, since Call uses the last mask. The vector is
// built on first use and never destroyed, so pointers into it stay valid until the program ends.
const std::vector<FunctionDef>& Functions() {
  // Sorted by name for the lookup.
  static const auto* functions = new std::vector<FunctionDef>{
      {"abs", {kParamNumber}, false, Abs},
      {"avg", {kParamArrayOfNumbers}, false, Avg},
      {"ceil", {kParamNumber}, false, Ceil},
      {"contains", {kParamArray | kParamString, kParamAny}, false, Contains},
      {"ends_with", {kParamString, kParamString}, false, EndsWith},
      {"floor", {kParamNumber}, false, Floor},
      {"join", {kParamString, kParamArrayOfStrings}, false, Join},
      {"keys", {kParamObject}, false, Keys},
      {"length", {kParamString | kParamArray | kParamObject}, false, Length},
      {"map", {kParamExpref, kParamArray}, false, Map},
      {"max", {kNumbersOrStrings}, false, Max},
      {"max_by", {kParamArray, kParamExpref}, false, MaxBy},
      {"merge", {kParamObject}, true, Merge},
      {"min", {kNumbersOrStrings}, false, Min},
      {"min_by", {kParamArray, kParamExpref}, false, MinBy},
      {"not_null", {kParamAny}, true, NotNull},
      {"reverse", {kParamString | kParamArray}, false, Reverse},
      {"sort", {kNumbersOrStrings}, false, Sort},
      {"sort_by", {kParamArray, kParamExpref}, false, SortBy},
      {"starts_with", {kParamString, kParamString}, false, StartsWith},
      {"sum", {kParamArrayOfNumbers}, false, Sum},
      {"to_array", {kParamAny}, false, ToArray},
      {"to_number", {kParamAny}, false, ToNumber},
      {"to_string", {kParamAny}, false, ToString},
      {"type", {kParamAny}, false, Type},
      {"values", {kParamObject}, false, Values},
  };
  return *functions;
}

}  // namespace

const FunctionDef* FindFunction(std::string_view name) {
  const auto& functions = Functions();
  auto it = std::lower_bound(functions.begin(), functions.end(), name,
                             [](const FunctionDef& f, std::string_view n) { return f.name < n; });
  // lower_bound gives the first name not less than the one asked for, which may be another:
  // "maximum" would land on a later entry, so the name is compared again.
  if (it == functions.end() || it->name != name) return nullptr;
  return &*it;
}

// For a variadic function the parameter count is a minimum: merge has one parameter, so 0
// arguments fail with "at least 1" and 3 pass.
Error CheckArity(const FunctionDef& def, size_t count) {
  const size_t expected = def.params.size();
  if (def.variadic ? count >= expected : count == expected) return Error();
  return Error(Format("invalid number of arguments for %s(): expected %s%d, got %d", def.name,
                      def.variadic ? "at least " : "", expected, count),
               ErrorKind::kInvalidArity);
}

// The argument count must already fit the definition. It is not tested here, and the bodies index
// args by position.
Value Call(Interpreter& interpreter, const FunctionDef& def, const std::vector<Argument>& args) {
  // A function may read every element, member or byte of its arguments, and the type
  // check of an array of numbers or texts does.
  size_t reads = 0;
  for (const Argument& arg : args) {
    reads += arg.value.is_string() ? arg.value.string().size() : arg.value.size();
  }
  if (!interpreter.Spend(reads)) return Value();
  for (size_t i = 0; i < args.size(); ++i) {
    // Arguments past the last parameter take its mask, which is how variadic functions repeat it:
    // the third argument of merge has i = 2 and uses params[0].
    const unsigned mask = def.params[std::min(i, def.params.size() - 1)];
    if (!Accepts(mask, args[i])) {
      FailType(interpreter, def.name,
               Format("argument %d must be %s, got %s", i + 1, DescribeMask(mask),
                      DescribeArgument(args[i])));
      return Value();
    }
  }
  return def.body(interpreter, args);
}

}  // namespace vaultry::jmespath
