// Reads the body of a request on the "ipc" scheme from the engine's body
// stream (its form data, which may come from files) without holding the
// window: what the stream has at hand is read at once with non-blocking
// reads, so a small body costs no turn of the loop and no thread; past
// RequestBody::Limits::inlineBytes, or when a read would block, the rest is
// read asynchronously on the caller's main context, a non-blocking read that
// waits for data. Nothing past the limit plus one byte is ever read.
#pragma once

#include <gio/gio.h>

#include "base/bytes.hpp"
#include "base/gobject_ptr.hpp"
#include "base/unique_function.hpp"
#include "bridge/request_body.hpp"

namespace trellune {

enum class BodyEnd {
  Whole,       // the stream ended; the stream is closed
  TooLarge,    // more than the limit came
  ReadFailed,  // a read failed
};

using BodyDone = UniqueFunction<void(BodyEnd end, Bytes body)>;

// Reads `stream` into `body`, then calls `done` once with how it ended and,
// when Whole, the body. `done` runs before this returns when everything was
// at hand, else later on the thread-default main context of the caller.
void readRequestBody(GObjectPtr<GInputStream> stream, RequestBody body, BodyDone done);

}  // namespace trellune
