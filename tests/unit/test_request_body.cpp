// Reading a scheme request's body: a stream of the test's own gives short
// reads, reads that would block, read errors and more than the limit, on
// the path that reads what is at hand and on the asynchronous one; the
// reader ends each with the right outcome and never reads past the limit
// plus one byte. The declared length decides the first read.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "base/gobject_ptr.hpp"
#include "bridge/request_body.hpp"
#include "bridge/request_body_reader.hpp"

using namespace trellune;

namespace {

// What the test stream does.
struct Script {
  std::size_t total = 0;                                          // bytes before its end
  std::size_t perRead = std::numeric_limits<std::size_t>::max();  // short reads
  std::optional<std::size_t> failAt;                              // a read error once this many were given
  bool canPoll = true;                                            // what it has is at hand
  bool blockEveryOther = false;                                   // every other non-blocking read would block
};

// A test stream's script and what happened to it. The stream owns it: a
// stream read on a worker thread can be let go of, and closed, there after
// the reader has ended.
struct StreamState {
  explicit StreamState(const Script& s) : script(s) {}
  const Script script;
  std::size_t given = 0;
  int nonblockingReads = 0;
  // Atomic because a worker thread may close the stream while the main thread looks at the flag.
  std::atomic<bool> closed = false;
};

// The pattern repeats after 251 bytes. The bodies compared byte by byte are at most 100 long, so
// their values are all distinct and a lost, repeated or misplaced chunk shows.
std::uint8_t byteAt(std::size_t i) { return static_cast<std::uint8_t>(i % 251); }

gssize give(StreamState& state, void* buffer, gsize count, GError** error) {
  const Script& s = state.script;
  if (s.failAt && state.given >= *s.failAt) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "the test stream fails");
    return -1;
  }
  // At the end of the stream the last term is 0, and a read of 0 bytes is how a GInputStream
  // reports its end.
  std::size_t n = std::min({static_cast<std::size_t>(count), s.perRead, s.total - state.given});
  // Stops the last good read exactly at the failure point: with failAt 30 and 4 bytes a read, 28
  // bytes are given, then 2, and the next read fails.
  if (s.failAt) n = std::min(n, *s.failAt - state.given);
  auto* out = static_cast<std::uint8_t*>(buffer);
  for (std::size_t i = 0; i < n; ++i) out[i] = byteAt(state.given + i);
  state.given += n;
  return static_cast<gssize>(n);
}

}  // namespace

extern "C" {

struct ScriptedStream {
  // The parent must come first, since GObject casts the same pointer between the two types.
  GInputStream parent_instance;
  // GObject allocates the instance as zeroed memory and runs no C++ constructor, so the shared_ptr
  // lives on the heap behind a plain pointer that finalize deletes.
  std::shared_ptr<StreamState>* state;
};
struct ScriptedStreamClass {
  GInputStreamClass parent_class;
};

static void scripted_stream_pollable_init(GPollableInputStreamInterface* iface);
G_DEFINE_TYPE_WITH_CODE(ScriptedStream, scripted_stream, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM, scripted_stream_pollable_init))

static StreamState& stateOf(gpointer stream) { return **reinterpret_cast<ScriptedStream*>(stream)->state; }

// When the stream cannot poll, GIO's default asynchronous read runs this function on a worker
// thread.
static gssize scripted_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  return give(stateOf(stream), buffer, count, error);
}

static gboolean scripted_stream_close(GInputStream* stream, GCancellable*, GError**) {
  stateOf(stream).closed = true;
  return TRUE;
}

static void scripted_stream_finalize(GObject* object) {
  // Disposal, which closes a stream that is still open, comes before finalize, so the close
  // function can still reach the state.
  delete reinterpret_cast<ScriptedStream*>(object)->state;  // NOLINT(cppcoreguidelines-owning-memory)
  G_OBJECT_CLASS(scripted_stream_parent_class)->finalize(object);
}

static void scripted_stream_class_init(ScriptedStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = scripted_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = scripted_stream_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = scripted_stream_close;
}

static void scripted_stream_init(ScriptedStream*) {}

static gboolean scripted_stream_can_poll(GPollableInputStream* stream) { return stateOf(stream).script.canPoll; }
// Claims data even when the next read will block, so readiness alone does not promise bytes.
static gboolean scripted_stream_is_readable(GPollableInputStream*) { return TRUE; }

static GSource* scripted_stream_create_source(GPollableInputStream* stream, GCancellable* cancellable) {
  // Readable again in the next turn of the loop.
  GSource* ready = g_timeout_source_new(0);
  GSource* source = g_pollable_source_new_full(stream, ready, cancellable);
  // The pollable source holds its own reference to the timer as a child source.
  g_source_unref(ready);
  return source;
}

static gssize scripted_stream_read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count,
                                               GError** error) {
  StreamState& s = stateOf(stream);
  // Counting from 0, the even-numbered reads block: the first gets no data, the second does. When
  // blockEveryOther is false, the counter does not move.
  if (s.script.blockEveryOther && s.nonblockingReads++ % 2 == 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK, "no data yet");
    return -1;
  }
  return give(s, buffer, count, error);
}

static void scripted_stream_pollable_init(GPollableInputStreamInterface* iface) {
  iface->can_poll = scripted_stream_can_poll;
  iface->is_readable = scripted_stream_is_readable;
  iface->create_source = scripted_stream_create_source;
  iface->read_nonblocking = scripted_stream_read_nonblocking;
}

}  // extern "C"

namespace {

struct Outcome {
  bool finished = false;
  bool beforeReturn = false;
  bool closedAtEnd = false;  // the stream was closed when the reader ended
  BodyEnd end = BodyEnd::ReadFailed;
  Bytes body;
};

Outcome readAll(const std::shared_ptr<StreamState>& state, RequestBody body) {
  auto stream = GObjectPtr<GInputStream>::adopt(G_INPUT_STREAM(g_object_new(scripted_stream_get_type(), nullptr)));
  // Set before the reader gets the stream, because the stream's read and close functions work on
  // this state.
  reinterpret_cast<ScriptedStream*>(stream.get())->state =
      new std::shared_ptr<StreamState>(state);  // NOLINT(cppcoreguidelines-owning-memory)
  Outcome out;
  // out is captured by reference, which holds because this function does not return until the
  // callback has set finished.
  readRequestBody(std::move(stream), std::move(body), [&out, state](BodyEnd end, Bytes bytes) {
    EXPECT_FALSE(out.finished) << "the reader ended twice";
    out.finished = true;
    out.closedAtEnd = state->closed;
    out.end = end;
    out.body = std::move(bytes);
  });
  // Taken before the loop turns for the first time, so it tells whether the reader ended inside
  // readRequestBody itself.
  out.beforeReturn = out.finished;
  while (!out.finished) g_main_context_iteration(nullptr, TRUE);
  return out;
}

const char* nameOf(BodyEnd end) {
  switch (end) {
    case BodyEnd::Whole:
      return "whole";
    case BodyEnd::TooLarge:
      return "too large";
    case BodyEnd::ReadFailed:
      return "read failed";
  }
  return "?";
}

// Small limits, so that every path shows with small streams.
constexpr RequestBody::Limits kSmall{.max = 100, .firstChunk = 8, .maxChunk = 32, .inlineBytes = 64};

TEST(RequestBodyReader, EndsEachStreamWithItsOutcome) {
  struct Row {
    const char* what;
    Script script;
    BodyEnd end;
    std::optional<bool> beforeReturn;  // whether it all came without a turn of the loop
  };
  // With inlineBytes at 64, a 50-byte body ends before the call returns and a 90-byte one needs
  // the loop. Rows with nullopt make no claim about this.
  const Row rows[] = {
      {"an empty body", {.total = 0}, BodyEnd::Whole, true},
      {"short reads, all at hand", {.total = 50, .perRead = 3}, BodyEnd::Whole, true},
      {"short reads past what is read at hand", {.total = 90, .perRead = 5}, BodyEnd::Whole, false},
      {"reads that would block wait for data",
       {.total = 40, .perRead = 6, .blockEveryOther = true},
       BodyEnd::Whole,
       false},
      {"a stream that cannot poll", {.total = 70, .perRead = 7, .canPoll = false}, BodyEnd::Whole, false},
      {"exactly the limit", {.total = 100, .perRead = 9}, BodyEnd::Whole, std::nullopt},
      {"one byte past the limit", {.total = 101}, BodyEnd::TooLarge, std::nullopt},
      {"far past the limit", {.total = 100000}, BodyEnd::TooLarge, std::nullopt},
      {"far past the limit, asynchronously", {.total = 100000, .canPoll = false}, BodyEnd::TooLarge, false},
      {"an error at the first read", {.total = 50, .failAt = 0}, BodyEnd::ReadFailed, true},
      {"an error after short reads at hand", {.total = 50, .perRead = 4, .failAt = 30}, BodyEnd::ReadFailed, true},
      {"an error in an asynchronous read",
       {.total = 50, .perRead = 4, .failAt = 30, .canPoll = false},
       BodyEnd::ReadFailed,
       false},
      {"an error after a read that would block",
       {.total = 50, .perRead = 4, .failAt = 30, .blockEveryOther = true},
       BodyEnd::ReadFailed,
       false},
  };
  for (const auto& row : rows) {
    auto state = std::make_shared<StreamState>(row.script);
    const Outcome out = readAll(state, RequestBody(std::nullopt, kSmall));
    // Comparing names makes a failure readable, and the std::string on one side makes it a
    // comparison of characters, not of pointers.
    EXPECT_EQ(nameOf(out.end), std::string(nameOf(row.end))) << row.what;
    if (row.beforeReturn) {
      EXPECT_EQ(out.beforeReturn, *row.beforeReturn) << row.what;
    }
    // 101 bytes are enough to tell a body that is too large from one of exactly 100, so the
    // 100000-byte streams must stop there too.
    EXPECT_LE(state->given, kSmall.max + 1) << row.what << ": read past the limit";
    // A whole body is reported once its stream is closed; with the other outcomes the stream is
    // still open when the callback runs.
    EXPECT_EQ(out.closedAtEnd, row.end == BodyEnd::Whole) << row.what;
    if (row.end != BodyEnd::Whole) continue;
    ASSERT_EQ(out.body.size(), row.script.total) << row.what;
    for (std::size_t i = 0; i < out.body.size(); ++i) ASSERT_EQ(out.body[i], byteAt(i)) << row.what << ": byte " << i;
  }
}

TEST(RequestBodyReader, TheShellLimitIsSixtyFourMebibytes) {
  for (const std::size_t total : {kMaxSchemeBodyBytes, kMaxSchemeBodyBytes + 1}) {
    auto state = std::make_shared<StreamState>(Script{.total = total});
    const Outcome out = readAll(state, RequestBody(std::nullopt));
    EXPECT_EQ(out.end, total > kMaxSchemeBodyBytes ? BodyEnd::TooLarge : BodyEnd::Whole) << total;
    EXPECT_EQ(out.body.size(), out.end == BodyEnd::Whole ? total : 0) << total;
    // The larger stream holds just one byte more than the limit, so even the refused body is read
    // to its last byte.
    EXPECT_EQ(state->given, total) << total;
  }
  EXPECT_TRUE(RequestBody::declaredTooLarge(kMaxSchemeBodyBytes + 1));
  EXPECT_FALSE(RequestBody::declaredTooLarge(kMaxSchemeBodyBytes));
  EXPECT_FALSE(RequestBody::declaredTooLarge(std::nullopt));
}

TEST(RequestBody, FirstReadAsksForTheDeclaredLengthAndOneByteMore) {
  struct Row {
    std::optional<std::uint64_t> declared;
    std::vector<std::size_t> rooms;  // the sizes of the first reads
  };
  // Without a declared length the room starts at firstChunk, 8, and doubles up to maxChunk, 32. A
  // declared 10 gives 11, then 22, then 44 cut to 32. For 95, three reads of 32 make 96, and 101 -
  // 96 leaves 5.
  const Row rows[] = {
      {std::nullopt, {8, 16, 32, 32}}, {0, {1, 2, 4}}, {10, {11, 22, 32}}, {1000, {32, 32}},
      {95, {32, 32, 32, 5}},  // never past the limit plus one byte
  };
  for (const auto& row : rows) {
    RequestBody body(row.declared, kSmall);
    for (std::size_t i = 0; i < row.rooms.size(); ++i) {
      const auto room = body.room();
      EXPECT_EQ(room.size(), row.rooms[i]) << "declared " << row.declared.value_or(0) << ", read " << i;
      // Counts the whole room as filled, as if the read had been complete, so that the next room
      // follows from the sizes alone.
      body.add(room.size());
    }
  }
}

TEST(RequestBody, DeclaredLengthIsAPlainDecimalNumber) {
  struct Row {
    std::optional<std::string> header;
    std::optional<std::uint64_t> length;
  };
  // Nineteen nines fit in 64 unsigned bits, so a number of up to 19 digits cannot overflow. The
  // last row would fit as well, yet its digit count rules it out. Signs, spaces and trailing
  // letters make the length unknown rather than 0.
  const Row rows[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"0", 0},
      {"42", 42},
      {"4x", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"9999999999999999999", 9999999999999999999ULL},
      {"10000000000000000000", std::nullopt},  // more than 19 digits
  };
  for (const auto& row : rows) {
    HeaderList headers{{"Content-Type", "application/json"}};
    // The row without a value stands for a request that has no Content-Length at all.
    if (row.header) headers.emplace_back("Content-Length", *row.header);
    EXPECT_EQ(declaredBodyLength(headers), row.length) << row.header.value_or("(none)");
  }
}

}  // namespace
