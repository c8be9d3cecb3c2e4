// The adapter's replies fed through a fake byte source, as the Prologix backend meets them:
// read requests, bytes in chunks of any size (the end byte anywhere among them), pauses,
// reads into buffers of any size, abandoned reads, serial-poll reply lines. A model of the
// stream checks every step: data comes out in order, exactly once, the end byte only held
// back while it is the last byte, the end reported once the confirmed message is all taken,
// and bytes that belong to no message dropped and counted. The data-line escaping must undo
// to the data.
//
// The input's front bytes are the adapter's bytes; its tail drives the steps.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "gpib/prologix_reply.h"

namespace {

using dq::fuzz::check;
namespace px = dq::prologix;

constexpr char kEnd = '\xA5';  // the backend's end byte

// What the stream holds according to the model.
struct Model {
  bool inProgress = false;
  bool complete = false;
  std::string pending;  // received, not yet taken (the unconfirmed end byte included)
};

void checkAgrees(const px::MessageAssembly& m, const Model& model) {
  check(m.inProgress == model.inProgress, "in progress differs from the model");
  check(m.complete == model.complete, "complete differs from the model");
  check(m.held == model.pending, "held bytes differ from the model");
  const bool trailingEnd = !model.pending.empty() && model.pending.back() == kEnd;
  const bool pendingEnd = model.inProgress && !model.complete && trailingEnd;
  check(px::endPending(m) == pendingEnd, "endPending differs from the model");
  std::size_t available = 0;
  if (model.inProgress) available = model.pending.size() - (pendingEnd ? 1 : 0);
  check(px::dataAvailable(m) == available, "dataAvailable differs from the model");
}

// [blanks] 1-3 decimal digits of at most 255 [blanks], blanks being SP, HT, CR, LF.
std::optional<std::uint8_t> expectedPoll(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t a = 0, b = line.size();
  while (a < b && blank(line[a])) ++a;
  while (b > a && blank(line[b - 1])) --b;
  if (b == a || b - a > 3) return std::nullopt;
  int value = 0;
  for (std::size_t i = a; i < b; ++i) {
    if (line[i] < '0' || line[i] > '9') return std::nullopt;
    value = value * 10 + (line[i] - '0');
  }
  if (value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

void checkEscape(std::string_view data) {
  const std::string line = px::escapeDataLine(data);
  std::string undone;
  std::size_t i = 0;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\x1b') {
      check(i + 1 < line.size(), "an escape at the end of a data line");
      undone += line[++i];
      continue;
    }
    check(c != '\r' && c != '+', "a bare CR or + in a data line");
    if (c == '\n') break;
    undone += c;
  }
  check(i + 1 == line.size(), "a data line that does not end with its one bare LF");
  check(undone == data, "a data line that does not undo to its data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider source(data, size);
  checkEscape(std::string_view(reinterpret_cast<const char*>(data), size));

  px::MessageAssembly m;
  m.endByte = kEnd;
  Model model;
  std::string taken;    // data handed out for the current message
  std::string arrived;  // data of the current message according to the model
  int steps = 0;
  while (source.remaining_bytes() > 0 && ++steps < 10000) {
    switch (source.ConsumeIntegralInRange<int>(0, 6)) {
      case 0:  // a read request
        px::beginMessage(m);
        model = Model{true, false, {}};
        taken.clear();
        arrived.clear();
        break;
      case 1:
      case 2: {  // bytes arrive
        const std::string bytes =
            source.ConsumeBytesAsString(source.ConsumeIntegralInRange<std::size_t>(0, 80));
        const std::size_t dropped = px::appendReceived(m, bytes);
        if (model.inProgress && !model.complete) {
          check(dropped == 0, "bytes of a message in progress were dropped");
          model.pending += bytes;
          arrived += bytes;
        } else {
          check(dropped == bytes.size(), "bytes that belong to no message were kept");
        }
        break;
      }
      case 3: {  // the stream stays quiet
        const bool confirms = px::endPending(m);
        px::confirmEnd(m);
        if (confirms) {
          model.pending.pop_back();
          arrived.pop_back();
          model.complete = true;
        }
        break;
      }
      case 4: {  // a read into a buffer of some size
        std::vector<char> buffer(source.ConsumeIntegralInRange<std::size_t>(0, 100));
        const std::size_t available = px::dataAvailable(m);
        const px::Taken t = px::takeData(m, buffer);
        check(t.count == std::min(buffer.size(), available), "a read took the wrong count");
        check(model.pending.compare(0, t.count, buffer.data(), t.count) == 0,
              "a read took bytes out of order");
        taken.append(buffer.data(), t.count);
        model.pending.erase(0, t.count);
        const bool ends = model.complete && model.pending.empty();
        check(t.end == ends, "the end was reported wrongly");
        if (ends) {
          check(taken == arrived, "the message handed out is not the message that came");
          model = Model{};
        }
        break;
      }
      case 5:  // the read is given up
        px::abandonMessage(m);
        model = Model{};
        break;
      case 6: {  // a serial-poll reply line
        const std::string line =
            source.ConsumeBytesAsString(source.ConsumeIntegralInRange<std::size_t>(0, 12));
        const std::size_t length = px::completeLineLength(line);
        const std::size_t lf = line.find('\n');
        check(length == (lf == std::string::npos ? 0 : lf + 1), "wrong complete line length");
        check(px::parseSerialPollReply(line) == expectedPoll(line), "wrong serial poll value");
        break;
      }
    }
    checkAgrees(m, model);
  }
  return 0;
}
