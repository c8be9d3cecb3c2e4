// The Prologix-style backend against a scripted fake adapter on loopback: set-up, framing,
// block reads with the end byte inside the data, timeouts, the absent device, serial polls,
// refused and dropped connections.
#include "gpib/prologix_driver.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "gpib/backends.h"
#include "gpib/prologix_fake_adapter.h"
#include "support/temp_dir.h"

namespace dq {
namespace {

using test::AdapterLine;
using test::AdapterPeer;
using test::FakeAdapter;

constexpr char kEnd = '\xA5';
// A fake adapter that gives a read up without a byte from the device does so after its
// read timeout (fastOptions), as the real one does.
constexpr int kGiveUpMs = 100;

PrologixOptions fastOptions() {
  PrologixOptions options;
  options.connectTimeout = std::chrono::milliseconds(1000);
  // Short, with room for a loaded machine: the fake's replies stay far below the adapter's
  // read timeout, which a fake that gives a read up waits out (kGiveUpMs).
  options.transferTimeout = std::chrono::milliseconds(700);
  options.adapterReadTimeoutMs = 100;
  options.adapterMargin = std::chrono::milliseconds(50);
  options.binaryQuiet = std::chrono::milliseconds(300);
  return options;
}

// A device behind the fake adapter: answers queued for "++read eoi" (each sent with the
// end byte), and the serial-poll reply (none: the device is silent).
struct ScriptedDevice {
  std::mutex mutex;
  std::deque<std::string> answers;
  std::optional<std::string> pollReply = "0\r\n";

  void queue(std::string answer) {
    std::lock_guard lock(mutex);
    answers.push_back(std::move(answer));
  }
  void setPollReply(std::optional<std::string> reply) {
    std::lock_guard lock(mutex);
    pollReply = std::move(reply);
  }
  void handle(const AdapterLine& line, AdapterPeer& peer) {
    std::lock_guard lock(mutex);
    if (line.command && line.text == "read eoi") {
      if (answers.empty()) {
        peer.pause(kGiveUpMs);
      } else {
        peer.send(answers.front() + kEnd);
        answers.pop_front();
      }
    } else if (line.command && line.text.rfind("spoll", 0) == 0 && pollReply) {
      peer.send(*pollReply);
    }
  }
};

struct Bench {
  ScriptedDevice device;
  FakeAdapter adapter{
      [this](const AdapterLine& line, AdapterPeer& peer) { device.handle(line, peer); }};
};

std::unique_ptr<GpibDriver> openDevice(const std::string& target,
                                       const PrologixOptions& options = fastOptions()) {
  std::string error;
  auto driver = makePrologixDriver(target, error, options);
  EXPECT_TRUE(driver) << error;
  if (!driver) return driver;
  EXPECT_EQ(driver->ibfind("ZARDEV1"), 1);
  driver->ibpad(1, 0);
  driver->ibsad(1, 96);
  return driver;
}

std::size_t countOf(const std::vector<std::string>& texts, std::string_view text) {
  return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

TEST(PrologixDriver, ConfiguresTheAdapterOnConnectBeforeAnythingElse) {
  Bench bench;
  auto driver = openDevice(bench.adapter.target());
  driver->ibclr(1);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
  const std::vector<std::string> expected = {
      "savecfg 0",       "mode 1",   "auto 0", "eoi 1",     "eos 3", "eot_enable 1", "eot_char 165",
      "read_tmo_ms 100", "eot_char", "ver",    "addr 0 96", "clr",   "spoll 0 96",   "ver"};
  EXPECT_EQ(bench.adapter.commands(), expected);
}

TEST(PrologixDriver, WritesEscapedDataToTheAddressedUnitWithoutRepeatingTheAddress) {
  Bench bench;
  auto driver = openDevice(bench.adapter.target());
  driver->ibpad(1, 7);
  driver->ibsad(1, 98);
  const std::string text = std::string("HS1 2.0E-4;+\r\n\x1b end", 19);
  driver->ibwrt(1, text);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
  EXPECT_EQ(driver->lastStatus().ibcnt, 19);
  driver->ibwrt(1, "MOD?");
  driver->ibsad(1, 0);
  driver->ibwrt(1, "X");
  ASSERT_TRUE(bench.adapter.waitForDataLines(3));
  EXPECT_EQ(bench.adapter.dataLines(), (std::vector<std::string>{text, "MOD?", "X"}));
  const auto commands = bench.adapter.commands();
  EXPECT_EQ(countOf(commands, "addr 7 98"), 1u);
  EXPECT_EQ(countOf(commands, "addr 7"), 1u);
  EXPECT_NE(bench.adapter.rawBytes().find("\x1b+\x1b\r\x1b\n\x1b\x1b end\n"), std::string::npos);
}

TEST(PrologixDriver, RejectsBadAddressesAndDescriptors) {
  Bench bench;
  auto driver = openDevice(bench.adapter.target());
  for (int pad : {-1, 31}) {
    driver->ibpad(1, pad);
    EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR) << pad;
    EXPECT_EQ(driver->lastStatus().iberr, iberr::EARG) << pad;
  }
  for (int sad : {1, 95, 127}) {
    driver->ibsad(1, sad);
    EXPECT_EQ(driver->lastStatus().iberr, iberr::EARG) << sad;
  }
  driver->ibwrt(2, "X");
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver->ibfind("ZARDEV2"), -1);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver->lastStatus().iberr, iberr::EDVR);
  EXPECT_EQ(bench.adapter.connections(), 0);
}

// The waveform block: "%", the count 1025, 1024 data bytes, checksum and LF; the data holds
// the end byte, once at the end of a burst after which the adapter pauses briefly.
std::string blockWithEndBytesInside() {
  std::string block = "%\x04\x01";
  for (int i = 0; i < 512; ++i) {
    block += static_cast<char>(i % 4);
    block += static_cast<char>(i % 7 == 0 ? kEnd : i & 0xFF);
  }
  block += kEnd;  // checksum byte (a value the test picks)
  block += '\n';
  return block;
}

TEST(PrologixDriver, ReadsABlockInThreeReadsFromOneRequestEndingWithEnd) {
  const std::string block = blockWithEndBytesInside();
  FakeAdapter adapter([&](const AdapterLine& line, AdapterPeer& peer) {
    if (line.command && line.text == "read eoi") {
      // Bursts that end right after an end byte inside the data, with pauses shorter than
      // the quiet that confirms an end.
      const std::size_t cut1 = 3 + 2 * 7 + 2;  // just after a data end byte
      peer.send(block.substr(0, cut1));
      peer.pause(5);
      peer.send(block.substr(cut1, 500));
      peer.pause(5);
      peer.send(block.substr(cut1 + 500) + kEnd);
    }
    if (line.command && line.text.rfind("spoll", 0) == 0) peer.send("0\r\n");
  });
  auto driver = openDevice(adapter.target());
  driver->ibwrt(1, "MODE DIG;DIG DAT;ATC;READ ATC");

  std::string header(3, ' ');
  driver->ibrd(1, header);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
  EXPECT_EQ(driver->lastStatus().ibcnt, 3);
  EXPECT_EQ(header, block.substr(0, 3));

  std::string data(1024, ' ');
  driver->ibrd(1, data);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
  EXPECT_EQ(driver->lastStatus().ibcnt, 1024);
  EXPECT_EQ(data, block.substr(3, 1024));

  std::string trailer(4, ' ');
  driver->ibrd(1, trailer);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL | ibsta::END);
  EXPECT_EQ(driver->lastStatus().ibcnt, 2);
  EXPECT_EQ(trailer, block.substr(1027, 2) + "  ");
  EXPECT_EQ(countOf(adapter.commands(), "read eoi"), 1u);
}

TEST(PrologixDriver, TextAnswerFillsTheBufferInPlaceAndEndsWithEnd) {
  Bench bench;
  bench.device.queue("VS1 5.0E-2");
  auto driver = openDevice(bench.adapter.target());
  std::string buffer(40, ' ');
  driver->ibrd(1, buffer);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL | ibsta::END);
  EXPECT_EQ(driver->lastStatus().ibcnt, 10);
  EXPECT_EQ(buffer, "VS1 5.0E-2" + std::string(30, ' '));
}

TEST(PrologixDriver, ReadOfExactlyTheMessageLengthReportsEnd) {
  Bench bench;
  bench.device.queue("MAI DIG;");
  auto driver = openDevice(bench.adapter.target());
  std::string buffer(8, ' ');
  driver->ibrd(1, buffer);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL | ibsta::END);
  EXPECT_EQ(buffer, "MAI DIG;");
}

TEST(PrologixDriver, AsksAgainWhenTheAdapterGaveUpBeforeOrWithinTheMessage) {
  // The adapter goes silent after its read timeout: the first request finds nothing yet,
  // the second half a message, the third the rest.
  int requests = 0;
  FakeAdapter adapter([&](const AdapterLine& line, AdapterPeer& peer) {
    if (!line.command || line.text != "read eoi") return;
    ++requests;
    if (requests == 2) peer.send("SET ");
    if (requests == 3) {
      peer.send(std::string("MODE DIG") + kEnd);
    } else {
      peer.pause(kGiveUpMs);
    }
  });
  auto driver = openDevice(adapter.target());
  std::string buffer(20, ' ');
  driver->ibrd(1, buffer);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL | ibsta::END);
  EXPECT_EQ(driver->lastStatus().ibcnt, 12);
  EXPECT_EQ(buffer.substr(0, 12), "SET MODE DIG");
}

TEST(PrologixDriver, SilentDeviceTimesOutThenWritesFindNoListener) {
  Bench bench;
  bench.device.setPollReply(std::nullopt);
  auto driver = openDevice(bench.adapter.target());
  std::string buffer(10, ' ');
  driver->ibrd(1, buffer);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR | ibsta::TIMO);
  EXPECT_EQ(driver->lastStatus().iberr, iberr::EABO);
  EXPECT_EQ(driver->lastStatus().ibcnt, 0);
  EXPECT_EQ(buffer, std::string(10, ' '));
  const auto commands = bench.adapter.commands();
  EXPECT_GE(countOf(commands, "read eoi"), 2u);  // asked again after the adapter gave up
  // The probe after the timeout, its end confirmed by the version query.
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2], "spoll 0 96");
  EXPECT_EQ(commands.back(), "ver");

  driver->ibwrt(1, "VS1?");
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver->lastStatus().iberr, iberr::ENOL);
  EXPECT_EQ(driver->lastStatus().ibcnt, 0);
  EXPECT_TRUE(bench.adapter.dataLines().empty());
}

TEST(PrologixDriver, InstrumentSwitchedOffAtStartUpThenOn) {
  Bench bench;
  bench.device.setPollReply(std::nullopt);
  auto driver = openDevice(bench.adapter.target());
  driver->ibclr(1);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
  driver->ibwrt(1, "opc on;XYZ ATC");
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver->lastStatus().iberr, iberr::ENOL);

  bench.device.setPollReply("0\r\n");
  driver->ibwrt(1, "opc on;XYZ ATC");
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
  ASSERT_TRUE(bench.adapter.waitForDataLines(1));
  EXPECT_EQ(bench.adapter.dataLines(), std::vector<std::string>{"opc on;XYZ ATC"});
}

TEST(PrologixDriver, SerialPollWritesTheByteOnlyWhenThePollSucceeds) {
  Bench bench;
  auto driver = openDevice(bench.adapter.target());
  struct Case {
    std::optional<std::string> reply;
    std::uint16_t ibsta;
    std::int16_t iberr;
    std::int16_t value;
    const char* cause;
  };
  const Case cases[] = {
      {"82\r\n", ibsta::CMPL, 0, 82, ""},
      {"255\r\n", ibsta::CMPL, 0, 255, ""},
      {"busy\r\n", ibsta::ERR, iberr::EDVR, -7,
       "The adapter's serial-poll reply is not a status byte"},
      {"82", ibsta::ERR, iberr::EDVR, -7,
       "The adapter's serial-poll reply does not end with a line feed"},
      {std::nullopt, ibsta::ERR | ibsta::TIMO, iberr::EABO, -7,
       "No answer from the DQ2270 to a serial poll"},
  };
  for (const Case& c : cases) {
    bench.device.setPollReply(c.reply);
    std::int16_t value = -7;
    driver->ibrsp(1, value);
    EXPECT_EQ(driver->lastStatus().ibsta, c.ibsta) << c.reply.value_or("(silent)");
    EXPECT_EQ(driver->lastStatus().iberr, c.iberr) << c.reply.value_or("(silent)");
    EXPECT_EQ(value, c.value) << c.reply.value_or("(silent)");
    EXPECT_EQ(driver->lastCause(), c.cause) << c.reply.value_or("(silent)");
  }
}

TEST(PrologixDriver, ARefusedConnectionIsASystemErrorAndEveryCallTriesAgain) {
  // A bound socket that does not listen refuses connections.
  const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length);
  auto driver = openDevice("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
  driver->ibclr(1);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver->lastStatus().iberr, iberr::EDVR);
  EXPECT_EQ(driver->lastStatus().ibcnt, ECONNREFUSED);
  std::int16_t value = -7;
  driver->ibrsp(1, value);
  EXPECT_EQ(driver->lastStatus().ibcnt, ECONNREFUSED);
  EXPECT_EQ(value, -7);
  ::close(closed);
}

TEST(PrologixDriver, AConnectionThatIsNeverAnsweredGivesUpAtItsTimeout) {
  // A listener with a full backlog drops further connection requests unanswered.
  const int full = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(full, 0), 0);
  socklen_t length = sizeof address;
  ::getsockname(full, reinterpret_cast<sockaddr*>(&address), &length);
  const int queued = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  PrologixOptions options = fastOptions();
  options.connectTimeout = std::chrono::milliseconds(200);
  auto driver = openDevice("127.0.0.1:" + std::to_string(ntohs(address.sin_port)), options);
  driver->ibclr(1);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver->lastStatus().iberr, iberr::EDVR);
  EXPECT_EQ(driver->lastStatus().ibcnt, ETIMEDOUT);
  ::close(queued);
  ::close(full);
}

TEST(PrologixDriver, ADroppedConnectionFailsTheTransferAndTheNextCallReconnects) {
  int requests = 0;
  FakeAdapter adapter([&](const AdapterLine& line, AdapterPeer& peer) {
    if (line.command && line.text == "read eoi" && ++requests == 1) {
      peer.send("%\x04");
      peer.drop();
    }
  });
  auto driver = openDevice(adapter.target());
  std::string buffer(3, ' ');
  driver->ibrd(1, buffer);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver->lastStatus().iberr, iberr::EDVR);
  EXPECT_EQ(driver->lastStatus().ibcnt, ECONNRESET);

  driver->ibwrt(1, "VS1?");
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
  ASSERT_TRUE(adapter.waitForDataLines(1));
  EXPECT_EQ(adapter.connections(), 2);
  // The new connection is set up again and addressed again before the data.
  const auto commands = adapter.commands();
  EXPECT_EQ(countOf(commands, "savecfg 0"), 2u);
  EXPECT_EQ(countOf(commands, "addr 0 96"), 2u);
  EXPECT_EQ(adapter.dataLines(), std::vector<std::string>{"VS1?"});
}

// An adapter that closes a connection it finds idle: the next call finds it closed before
// it starts, connects and sets the adapter up again, and goes on; the trace says so.
TEST(PrologixDriver, AConnectionClosedBetweenCallsIsMadeAgainAndTheTraceSaysSo) {
  Bench bench;
  FakeAdapter closing([&](const AdapterLine& line, AdapterPeer& peer) {
    bench.device.handle(line, peer);
    if (!line.command && line.text == "XYZ ATC") peer.drop();
  });
  testing::TempDir dir;
  const std::string tracePath = (dir.path / "trace").string();
  std::string error;
  auto driver = makeTracingDriver(makePrologixDriver(closing.target(), error, fastOptions()),
                                  tracePath, error);
  ASSERT_TRUE(driver) << error;
  ASSERT_EQ(driver->ibfind("ZARDEV1"), 1);
  driver->ibsad(1, 96);
  driver->ibwrt(1, "XYZ ATC");
  ASSERT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
  ASSERT_TRUE(closing.waitForDataLines(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the close reaches us

  bench.device.queue("VS1 5.0E-2");
  driver->ibwrt(1, "VS1?");
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL) << driver->lastCause();
  std::string buffer(30, ' ');
  driver->ibrd(1, buffer);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL | ibsta::END) << driver->lastCause();
  EXPECT_EQ(buffer.substr(0, 10), "VS1 5.0E-2");
  EXPECT_EQ(closing.connections(), 2);
  EXPECT_EQ(countOf(closing.commands(), "savecfg 0"), 2u);

  const std::string trace = testing::readFile(tracePath);
  const std::string note = "# reconnected to " + closing.target() + "\n";
  const std::size_t at = trace.find(note);
  ASSERT_NE(at, std::string::npos) << trace;
  EXPECT_EQ(trace.find(note, at + 1), std::string::npos) << trace;
  // The note stands before the line of the call it belongs to.
  EXPECT_NE(trace.find("ibwrt(ud=1, \"VS1?\")", at), std::string::npos) << trace;
  EXPECT_LT(trace.find("ibwrt(ud=1, \"XYZ ATC\")"), at) << trace;
}

// An adapter whose answer to the confirming query comes before the data: the read fails
// with that cause and hands out nothing, and the next call starts on a fresh connection.
TEST(PrologixDriver, AnAnswerBeforeTheDataFailsTheReadAndTheNextCallStartsAfresh) {
  Bench bench;
  int reads = 0;
  FakeAdapter early([&](const AdapterLine& line, AdapterPeer& peer) {
    if (line.command && line.text == "read eoi" && ++reads == 1) {
      peer.send(std::string("165\r\n%\x04\x01\x02\x03") + kEnd);
      return;
    }
    bench.device.handle(line, peer);
  });
  auto driver = openDevice(early.target());
  driver->ibwrt(1, "MODE DIG;DIG DAT;ATC;READ ATC");
  std::string buffer(3, ' ');
  driver->ibrd(1, buffer);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver->lastStatus().iberr, iberr::EDVR);
  EXPECT_EQ(driver->lastStatus().ibcnt, EPROTO);
  EXPECT_EQ(driver->lastCause(), "The adapter answered before the DQ2270's data came");
  EXPECT_EQ(buffer, "   ");

  bench.device.queue("VS1 5.0E-2");
  driver->ibwrt(1, "VS1?");
  std::string answer(30, ' ');
  driver->ibrd(1, answer);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL | ibsta::END) << driver->lastCause();
  EXPECT_EQ(answer.substr(0, 10), "VS1 5.0E-2");
  EXPECT_EQ(early.connections(), 2);
}

// A query and its read request go out in one send; the read sends nothing more.
TEST(PrologixDriver, AQuerySendsItsReadRequestWithIt) {
  Bench bench;
  auto driver = openDevice(bench.adapter.target());
  bench.device.queue("MOD NORM");
  driver->ibwrt(1, "MOD?");
  std::string answer(30, ' ');
  driver->ibrd(1, answer);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL | ibsta::END) << driver->lastCause();
  EXPECT_EQ(answer.substr(0, 8), "MOD NORM");
  EXPECT_NE(bench.adapter.rawBytes().find("MOD?\n++read eoi\n++eot_char\n"), std::string::npos);
  EXPECT_EQ(countOf(bench.adapter.commands(), "read eoi"), 1u);
}

TEST(PrologixDriver, FindingTheOpenNameAgainKeepsDescriptorAndConnection) {
  Bench bench;
  auto driver = openDevice(bench.adapter.target());
  driver->ibclr(1);
  EXPECT_EQ(driver->ibfind("ZARDEV1"), 1);
  driver->ibpad(1, 0);
  driver->ibsad(1, 96);
  driver->ibclr(1);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
  EXPECT_EQ(bench.adapter.connections(), 1);
}

TEST(PrologixDriver, TheRestOfAMessageLeftUnreadNeverPassesForTheNextAnswer) {
  int requests = 0;
  FakeAdapter adapter([&](const AdapterLine& line, AdapterPeer& peer) {
    if (!line.command || line.text != "read eoi") return;
    if (++requests == 1) {
      peer.send("VS1 ");
      peer.pause(20);
      peer.send(std::string("5.0E-2") + kEnd);
    } else {
      peer.send(std::string("HS1 2.0E-4") + kEnd);
    }
  });
  auto driver = openDevice(adapter.target());
  std::string small(4, ' ');
  driver->ibrd(1, small);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
  EXPECT_EQ(small, "VS1 ");
  driver->ibwrt(1, "HS1?");
  std::string buffer(20, ' ');
  driver->ibrd(1, buffer);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL | ibsta::END);
  EXPECT_EQ(buffer.substr(0, 10), "HS1 2.0E-4");
}

}  // namespace
}  // namespace dq
