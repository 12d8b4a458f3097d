// Walks of the menu graph: whether one menu holds another, how deep menus
// nest, how many places a menu fills when shown. An item may sit in several
// menus, and twice in one, so a walk that followed every path could take
// time exponential in the depth; these remember what they have seen and take
// time linear in the number of distinct menus and items.
//
// A node is any type with `children`, the pointers (plain or shared) to its
// items in order, an item once per place, and `parents`, plain pointers to
// the menus that show it, once per place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"
#include "modules/menu_options.hpp"

namespace trellune::menu_graph {

// What a walk has already worked out, by node.
template <class Node>
using Memo = std::unordered_map<const Node*, std::size_t>;

// Whether `target` is among `from`'s items, at any depth.
template <class Node>
bool reaches(const Node& from, const Node& target) {
  std::unordered_set<const Node*> seen;
  std::vector<const Node*> pending{&from};
  while (!pending.empty()) {
    const Node* menu = pending.back();
    pending.pop_back();
    for (const auto& child : menu->children) {
      if (&*child == &target) return true;
      if (seen.insert(&*child).second) pending.push_back(&*child);
    }
  }
  return false;
}

// Levels from `object` down to its deepest item, itself included (at most
// kMaxMenuDepth, which bounds the recursion).
template <class Node>
std::size_t height(const Node& object, Memo<Node>& memo) {
  if (auto it = memo.find(&object); it != memo.end()) return it->second;
  std::size_t below = 0;
  for (const auto& child : object.children) below = std::max(below, height(*child, memo));
  return memo[&object] = below + 1;
}

// Levels from the outermost menu that holds `object` down to it.
template <class Node>
std::size_t depth(const Node& object, Memo<Node>& memo) {
  if (auto it = memo.find(&object); it != memo.end()) return it->second;
  std::size_t above = 0;
  for (const Node* parent : object.parents) above = std::max(above, depth(*parent, memo));
  return memo[&object] = above + 1;
}

// The places `object` fills when shown, counted up to kMaxMenuPlaces + 1,
// as if `grown` held `added` more places of items than it does.
template <class Node>
std::size_t places(const Node& object, Memo<Node>& memo, const Node* grown = nullptr, std::size_t added = 0) {
  if (auto it = memo.find(&object); it != memo.end()) return it->second;
  std::size_t total = 1 + (&object == grown ? added : 0);
  for (const auto& child : object.children) {
    if (total > kMaxMenuPlaces) break;
    total += places(*child, memo, grown, added);
  }
  return memo[&object] = std::min(total, kMaxMenuPlaces + 1);
}

// `parent` and every menu that holds it, at any depth.
template <class Node>
std::vector<const Node*> holders(const Node& parent) {
  std::unordered_set<const Node*> seen{&parent};
  std::vector<const Node*> out{&parent};
  for (std::size_t next = 0; next < out.size(); ++next)
    for (const Node* holder : out[next]->parents)
      if (seen.insert(holder).second) out.push_back(holder);
  return out;
}

// Refuses `items` for `parent` when any menu would then show too many places.
template <class Node, class Items>
Status checkPlaces(const Node& parent, const Items& items) {
  Memo<Node> current;
  std::size_t added = 0;
  for (const auto& item : items) added = std::min(added + places(*item, current), kMaxMenuPlaces + 1);
  Memo<Node> grown;
  for (const Node* holder : holders(parent))
    if (places(*holder, grown, &parent, added) > kMaxMenuPlaces) return menuTooLarge();
  return okStatus();
}

}  // namespace trellune::menu_graph
