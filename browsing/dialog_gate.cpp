/*
 * Keeps one row of cancel counts per web view label. Questions and answers reach it through rowOf,
 * which starts afresh when a newer document appears.
 */
#include "browsing/dialog_gate.hpp"

#include <utility>

namespace trellune {

DialogGate::Row* DialogGate::rowOf(const AskingDocument& from) {
  if (from.webview.empty()) return nullptr;
  auto it = rows_.find(from.webview);
  if (it == rows_.end()) return &rows_.emplace(from.webview, Row{.document = from.document}).first->second;
  Row& row = it->second;
  // A late answer from document 4 changes nothing once document 5 is being counted.
  if (from.document < row.document) return nullptr;
  if (from.document > row.document) row = Row{.document = from.document};
  return &row;
}

DialogGate::Verdict DialogGate::ask(const AskingDocument& from) {
  Row* row = rowOf(from);
  if (row == nullptr || !row->closed) return Verdict::Ask;
  // The exchange marks the refusal as told and returns the earlier flag, so only the first gives
  // RefuseFirst.
  return std::exchange(row->told, true) ? Verdict::Refuse : Verdict::RefuseFirst;
}

void DialogGate::cancelled(const AskingDocument& from) {
  Row* row = rowOf(from);
  // Counting precedes the closed test. After acted() the count is still 3, so one more cancel
  // makes 4 and closes again.
  if (row == nullptr || ++row->cancels < kCancelsInRow || row->closed) return;
  row->closed = true;
  row->told = false;
}

void DialogGate::accepted(const AskingDocument& from) {
  if (Row* row = rowOf(from)) *row = Row{.document = row->document};
}

void DialogGate::acted(std::string_view webview) {
  if (auto it = rows_.find(webview); it != rows_.end()) it->second.closed = false;
}

void DialogGate::forget(std::string_view webview) {
  if (auto it = rows_.find(webview); it != rows_.end()) rows_.erase(it);
}

}  // namespace trellune
