/*
 * Counts cancelled save dialogs per web view and decides whether the next one may open. Asking,
 * cancelling and saving share one lookup, which starts a fresh row for a newer document and gives
 * none for an older one. Without a row the gate counts as open and an answer changes nothing.
 */
#include "storage/save_dialog_gate.hpp"

#include <utility>

#include "base/texts.hpp"

namespace trellune {

SaveDialogGate::Row* SaveDialogGate::rowOf(const OfferingDocument& from) {
  if (from.webview.empty()) return nullptr;
  auto it = rows_.find(from.webview);
  if (it == rows_.end()) return &rows_.emplace(from.webview, Row{.document = from.document}).first->second;
  Row& row = it->second;
  if (from.document < row.document) return nullptr;
  if (from.document > row.document) row = Row{.document = from.document};
  return &row;
}

SaveDialogGate::Verdict SaveDialogGate::ask(const OfferingDocument& from) {
  Row* row = rowOf(from);
  if (row == nullptr || !row->closed) return Verdict::Ask;
  // The first refusal sets the mark, so later ones stay silent.
  return std::exchange(row->told, true) ? Verdict::Refuse : Verdict::RefuseFirst;
}

void SaveDialogGate::cancelled(const OfferingDocument& from) {
  Row* row = rowOf(from);
  // The count rises even while the gate is closed. The third cancel closes it; acting leaves the
  // count at 3, so the next cancel makes it 4 and closes it again.
  if (row == nullptr || ++row->cancels < kCancelsInRow || row->closed) return;
  row->closed = true;
  row->told = false;
}

void SaveDialogGate::saved(const OfferingDocument& from) {
  if (Row* row = rowOf(from)) *row = Row{.document = row->document};
}

void SaveDialogGate::acted(std::string_view webview) {
  if (auto it = rows_.find(webview); it != rows_.end()) it->second.closed = false;
}

void SaveDialogGate::forget(std::string_view webview) {
  if (auto it = rows_.find(webview); it != rows_.end()) rows_.erase(it);
}

std::string saveDialogTitle(std::string_view fileOrigin, std::string_view pageOrigin) {
  if (fileOrigin.empty() || fileOrigin == "null" || fileOrigin == pageOrigin) return std::string(tr("Save File"));
  return fillText(tr("Save File from {0}"), {fileOrigin});
}

}  // namespace trellune
