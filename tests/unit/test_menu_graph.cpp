/*
 * Builds a small menu graph in which one submenu hangs in three places, and checks the measures
 * and searches that menu_graph offers over it. add() links a child and its parent both ways, since
 * some walks go down through children and others go up through parents. The expected numbers show
 * which walks count a node once and which count it per place.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "modules/menu_graph.hpp"

namespace trellune {
namespace {

// Children are owned and parents are plain pointers, so the links both ways form no ownership
// cycle.
struct Node {
  const char* name;
  std::vector<std::shared_ptr<Node>> children;
  std::vector<Node*> parents;
};

void add(Node& parent, const std::shared_ptr<Node>& child) {
  parent.children.push_back(child);
  child->parents.push_back(&parent);
}

// bar -> file -> quit
//            \-> shared -> leaf
//     \-> edit -> shared (twice)
TEST(MenuGraph, WalksCountEachPlaceButVisitEachNodeOnce) {
  auto bar = std::make_shared<Node>(Node{"bar"});
  auto file = std::make_shared<Node>(Node{"file"});
  auto edit = std::make_shared<Node>(Node{"edit"});
  auto quit = std::make_shared<Node>(Node{"quit"});
  auto shared = std::make_shared<Node>(Node{"shared"});
  auto leaf = std::make_shared<Node>(Node{"leaf"});
  add(*bar, file);
  add(*bar, edit);
  add(*file, quit);
  add(*file, shared);
  add(*edit, shared);
  add(*edit, shared);
  add(*shared, leaf);

  // Height and depth count nodes on the longest way, the node itself included; bar, file, shared
  // and leaf give 4. Holders include the node too, and edit counts once for `shared` despite
  // holding it twice.
  const struct {
    const Node& node;
    std::size_t height, depth, places, holders;
  } cases[] = {
      // places: bar 1 + file (1 + quit 1 + shared 2) + edit (1 + 2 * shared 2)
      {*bar, 4, 1, 10, 1},
      {*edit, 3, 2, 5, 2},
      {*shared, 2, 3, 2, 4},
      {*leaf, 1, 4, 1, 5},
  };
  for (const auto& c : cases) {
    menu_graph::Memo<Node> heights, depths, places;
    EXPECT_EQ(menu_graph::height(c.node, heights), c.height) << c.node.name;
    EXPECT_EQ(menu_graph::depth(c.node, depths), c.depth) << c.node.name;
    EXPECT_EQ(menu_graph::places(c.node, places), c.places) << c.node.name;
    EXPECT_EQ(menu_graph::holders(c.node).size(), c.holders) << c.node.name;
  }

  // A node does not reach itself unless a cycle leads back to it.
  const struct {
    const Node& from;
    const Node& target;
    bool reaches;
  } reach[] = {
      {*bar, *leaf, true}, {*edit, *leaf, true}, {*edit, *quit, false}, {*leaf, *bar, false}, {*shared, *shared, false},
  };
  for (const auto& r : reach)
    EXPECT_EQ(menu_graph::reaches(r.from, r.target), r.reaches) << r.from.name << " -> " << r.target.name;

  // Growing `shared` by n places grows the bar by 3n: it is shown three times.
  menu_graph::Memo<Node> grown;
  EXPECT_EQ(menu_graph::places(*bar, grown, shared.get(), 100), 310u);
}

}  // namespace
}  // namespace trellune
