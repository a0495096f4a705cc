/*
 * Walks a JSON value and reports it to a sink as a flat series of events, and places values into
 * an ordered tree one at a time. WriteJsonEvents keeps its own stack of open containers instead of
 * recursing, so nesting does not use up the call stack. OrderedJsonSink::Add finds the place for a
 * value from the innermost open container and the current key.
 */
#include "base/json_events.h"

#include <utility>

namespace vaultry {

namespace {

void WriteScalar(const Json& value, JsonEventSink& out) {
  switch (value.type()) {
    case Json::value_t::boolean:
      out.Boolean(value.get<bool>());
      return;
    case Json::value_t::number_integer:
      out.Integer(value.get<int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out.Unsigned(value.get<uint64_t>());
      return;
    case Json::value_t::number_float:
      out.Double(value.get<double>());
      return;
    case Json::value_t::string:
      out.String(value.get_ref<const std::string&>());
      return;
    // Besides null, binary and discarded values end up here, as in WriteJSON.
    default:
      out.Null();
      return;
  }
}

}  // namespace

void WriteJsonEvents(const Json& value, JsonEventSink& out) {
  // The open containers, innermost last, each with its next child.
  struct Open {
    const Json* container;
    Json::const_iterator next;
  };
  std::vector<Open> open;
  const Json* current = &value;
  for (;;) {
    if (current->is_object() || current->is_array()) {
      if (current->is_object()) {
        out.BeginObject();
      } else {
        out.BeginArray();
      }
      open.push_back({current, current->cbegin()});
    } else {
      WriteScalar(*current, out);
    }
    // Close what has no children left, then go on with the next child.
    while (!open.empty() && open.back().next == open.back().container->cend()) {
      // Closing one container may finish its parent too, hence the loop: for {"a":[1]} the array
      // and then the object end after the 1.
      if (open.back().container->is_object()) {
        out.EndObject();
      } else {
        out.EndArray();
      }
      open.pop_back();
    }
    if (open.empty()) return;
    Open& parent = open.back();
    if (parent.container->is_object()) out.Key(parent.next.key());
    current = &*parent.next;
    // The iterator moves on before the child is visited, so once that child is closed the parent
    // already stands at the next sibling.
    ++parent.next;
  }
}

// Returns the stored value's address. Appending a sibling can move it, so the pointer holds only
// while the parent does not grow.
OrderedJson* OrderedJsonSink::Add(OrderedJson value) {
  if (open_.empty()) {
    root_ = std::move(value);
    return &root_;
  }
  OrderedJson& parent = *open_.back();
  if (parent.is_array()) {
    parent.push_back(std::move(value));
    return &parent.back();
  }
  // A repeated key finds the existing member, so the later value replaces the earlier one in its
  // original position.
  OrderedJson& member = parent[key_];
  member = std::move(value);
  return &member;
}

}  // namespace vaultry
