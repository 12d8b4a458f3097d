/*
 * Reads a request body from a GIO stream and reports the end through one call of `done`. Data at
 * hand is read at once in a loop; the rest comes through asynchronous reads, where chunkRead and
 * readChunk take turns. A single BodyRead passes from step to step by unique_ptr, and both paths
 * count their bytes through counted().
 */
#include "bridge/request_body_reader.hpp"

#include <memory>
#include <utility>

#include "base/signal.hpp"

namespace trellune {
namespace {

struct BodyRead {
  GObjectPtr<GInputStream> stream;
  RequestBody body;
  BodyDone done;
};

void readChunk(std::unique_ptr<BodyRead> read);

// Counts `n` bytes read. Returns the read when more is to come; otherwise
// it has called `done`.
std::unique_ptr<BodyRead> counted(std::unique_ptr<BodyRead> read, std::size_t n) {
  switch (read->body.add(n)) {
    case RequestBody::Step::More:
      return read;
    case RequestBody::Step::TooLarge:
      read->done(BodyEnd::TooLarge, {});
      return nullptr;
    case RequestBody::Step::Whole:
      // Everything has been read: closing now costs no I/O (an asynchronous
      // close would take a thread for each request).
      g_input_stream_close(read->stream.get(), nullptr, nullptr);
      read->done(BodyEnd::Whole, read->body.take());
      return nullptr;
  }
  return nullptr;
}

void chunkRead(std::unique_ptr<BodyRead> read, GObject* source, GAsyncResult* result) {
  GError* rawError = nullptr;
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &rawError);
  GErrorPtr error(rawError);
  // A negative count is GIO's sign of failure; it must be caught before the cast to an unsigned
  // size.
  if (n < 0) {
    read->done(BodyEnd::ReadFailed, {});
    return;
  }
  if (auto more = counted(std::move(read), static_cast<std::size_t>(n))) readChunk(std::move(more));
}

void readChunk(std::unique_ptr<BodyRead> read) {
  // The room and the raw stream pointer are taken before `read` is moved away. Both stay valid,
  // since the BodyRead itself does not move on the heap.
  const auto room = read->body.room();
  GInputStream* stream = read->stream.get();
  const auto ready = asyncReady(std::move(read), [](std::unique_ptr<BodyRead> r, GObject* source,
                                                    GAsyncResult* result) { chunkRead(std::move(r), source, result); });
  g_input_stream_read_async(stream, room.data(), room.size(), G_PRIORITY_DEFAULT, nullptr, ready.ready, ready.data);
}

}  // namespace

void readRequestBody(GObjectPtr<GInputStream> stream, RequestBody body, BodyDone done) {
  auto read = std::make_unique<BodyRead>(BodyRead{std::move(stream), std::move(body), std::move(done)});
  auto* pollable =
      G_IS_POLLABLE_INPUT_STREAM(read->stream.get()) ? G_POLLABLE_INPUT_STREAM(read->stream.get()) : nullptr;
  // inlineAllowed() bounds this loop, so a large body at hand cannot hold up the main loop.
  while (pollable != nullptr && read->body.inlineAllowed() && g_pollable_input_stream_can_poll(pollable) != FALSE) {
    const auto room = read->body.room();
    GError* rawError = nullptr;
    const gssize n = g_pollable_input_stream_read_nonblocking(pollable, room.data(), room.size(), nullptr, &rawError);
    GErrorPtr error(rawError);
    if (n < 0) {
      // Would-block only means no data yet: the asynchronous read takes over, and its room()
      // reuses the space left unfilled here.
      if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
        read->done(BodyEnd::ReadFailed, {});
        return;
      }
      break;
    }
    read = counted(std::move(read), static_cast<std::size_t>(n));
    // Null means `done` has already run, possibly before this function returns to its caller.
    if (!read) return;
  }
  readChunk(std::move(read));
}

}  // namespace trellune
