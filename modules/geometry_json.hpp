// Positions, sizes and monitors as the page receives them, keys in the order
// the page API documents.
#pragma once

#include <nlohmann/json.hpp>

#include "host/geometry.hpp"

namespace trellune {

inline nlohmann::ordered_json toJson(const PhysicalPosition& p) { return {{"x", p.x}, {"y", p.y}}; }
inline nlohmann::ordered_json toJson(const CursorPosition& p) { return {{"x", p.x}, {"y", p.y}}; }
inline nlohmann::ordered_json toJson(const PhysicalSize& s) { return {{"width", s.width}, {"height", s.height}}; }

inline nlohmann::ordered_json toJson(const Monitor& m) {
  nlohmann::ordered_json out;
  out["name"] = m.name ? nlohmann::ordered_json(*m.name) : nlohmann::ordered_json(nullptr);
  out["size"] = toJson(m.size);
  out["position"] = toJson(m.position);
  out["workArea"] = {{"position", toJson(m.workAreaPosition)}, {"size", toJson(m.workAreaSize)}};
  out["scaleFactor"] = m.scaleFactor;
  return out;
}

}  // namespace trellune
