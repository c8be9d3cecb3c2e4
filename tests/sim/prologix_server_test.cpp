/*
 * Drives a PrologixServer over a loopback TCP socket and checks what a client gets back and what
 * the simulated instrument received. Server runs the adapter on its own thread; Client sends raw
 * text and reads by byte count or by line. Where silence is the expected result, a following ++ver
 * shows it: the version line must arrive first. Tests that look into instrument() call stop()
 * first, so the serving thread is joined before its data is read.
 */
#include "sim/prologix_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "sim/waveform_block.h"

namespace dq {
namespace {

// The server on a free loopback port, run by a thread of its own.
struct Server {
  // Port 0 lets the system pick a free port, reported by boundPort(). Listening precedes the
  // thread, so a Client can connect once the constructor returns.
  explicit Server(SimScenario scenario = instant()) : server(scenario, PrologixVariant::ethernet) {
    std::string error;
    if (!server.listenTcp("127.0.0.1", 0, error)) throw std::runtime_error(error);
    thread = std::thread([this] {
      std::string error;
      server.run(error);
    });
  }
  ~Server() { stop(); }
  void stop() {
    if (!thread.joinable()) return;
    server.requestStop();
    thread.join();
  }
  static SimScenario instant() {
    SimScenario s;
    s.timing.factor = 0;
    return s;
  }
  PrologixServer server;
  std::thread thread;
};

struct Client {
  explicit Client(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      throw std::runtime_error("connect failed");
    }
  }
  ~Client() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  void send(std::string_view text) const {
    while (!text.empty()) {
      // One call may take only part of the text, hence the loop. MSG_NOSIGNAL makes a write to a
      // closed connection return an error instead of raising SIGPIPE, which would end the test
      // program.
      const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Receives until `count` bytes have come, the connection closes, or nothing arrives for
  // `quietMs` (a safety net only; the tests never depend on how long things take).
  std::string receive(std::size_t count, int quietMs = 3000) {
    std::string out;
    char buffer[4096];
    while (out.size() < count) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0) break;
      // Asks for no more than is still missing, so bytes beyond count stay in the socket for the
      // next call.
      const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - out.size()), 0);
      if (n <= 0) {
        closedByServer = true;
        break;
      }
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Reads byte by byte to consume nothing after the CR LF. On silence or a closed connection it
  // returns what it has, possibly an empty string.
  std::string line() {
    std::string out;
    while (out.size() < 2 || out.substr(out.size() - 2) != "\r\n") {
      const std::string c = receive(1);
      if (c.empty()) break;
      out += c;
    }
    return out;
  }
  // The adapter's answer to ++ver, used to show that nothing else came before it.
  std::string syncLine() {
    send("++ver\n");
    return line();
  }
  int fd = -1;
  bool closedByServer = false;
};

const std::string kVersion = prologixVersionText(PrologixVariant::ethernet) + "\r\n";

TEST(PrologixServer, ControllerSettingsAnswerTheirQueries) {
  Server s;
  Client c(s.server.boundPort());
  struct Case {
    const char* send;
    const char* answer;
  };
  // The cases share one connection, so settings carry over: ++addr 31 and ++addr 3 95 are refused
  // and the earlier 0 stays, as 500 does when 3001 is refused. A nullptr answer stands for the
  // version line.
  const Case cases[] = {
      {"++ver\n", nullptr},
      {"++mode\n", "1\r\n"},
      {"++addr\n", "0\r\n"},
      {"++addr 5 97\n++addr\n", "5 97\r\n"},
      {"++addr 0\n++addr\n", "0\r\n"},
      {"++addr 31\n++addr\n", "0\r\n"},
      {"++addr 3 95\n++addr\n", "0\r\n"},
      {"++eoi\n", "1\r\n"},
      {"++eos\n", "0\r\n"},
      {"++eos 3\r\n++eos\r\n", "3\r\n"},
      {"++auto\n", "0\r\n"},
      {"++eot_enable 1\n++eot_enable\n", "1\r\n"},
      {"++eot_char 42\n++eot_char\n", "42\r\n"},
      {"++read_tmo_ms 3001\n++read_tmo_ms\n", "500\r\n"},
      {"++read_tmo_ms 20\n++read_tmo_ms\n", "20\r\n"},
      {"++savecfg\n", "1\r\n"},
      {"++savecfg 0\n++savecfg\n", "0\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.send);
    c.send(k.send);
    EXPECT_EQ(c.line(), k.answer ? std::string(k.answer) : kVersion);
  }
}

TEST(PrologixServer, QueryAndAnswerWithTheEosTerminator) {
  Server s;
  {
    Client c(s.server.boundPort());
    c.send("++addr 0 97\nVS1?\n++read eoi\n");
    EXPECT_EQ(c.receive(10), "VS1 5.0E-2");
    c.send("++eos 1\nCPL?\n++read eoi\n");
    EXPECT_EQ(c.receive(6), "CPL DC");
    c.send("++eos 3\nSET?\n++read eoi\n");
    EXPECT_EQ(c.receive(28), "VS1 5.0E-2;CPL DC;VO1 0.0E+0");
    EXPECT_EQ(c.syncLine(), kVersion);
  }
  s.stop();
  // By eos setting, the adapter ended the messages with CR LF (0), CR (1) and nothing (3).
  // units[1] is the unit addressed as 97.
  EXPECT_EQ(s.server.instrument().units[1].received,
            (std::vector<std::string>{"VS1?\r\n", "CPL?\r", "SET?"}));
}

TEST(PrologixServer, BlockWithStatusBytesAndEot) {
  Server s;
  Client c(s.server.boundPort());
  // The first poll returns 82 = 64 + 18 and the second 18: reading the status byte takes back the
  // service request bit, 64.
  c.send("++addr 0 96\nMODE DIG;DIG DAT;ATC;READ ATC\n++spoll\n++spoll\n");
  EXPECT_EQ(c.line(), "82\r\n");
  EXPECT_EQ(c.line(), "18\r\n");
  c.send("++eot_enable 1\n++eot_char 4\n++read eoi\n");
  const std::string block = c.receive(kBlockBytes + 1);
  ASSERT_EQ(block.size(), kBlockBytes + 1);
  EXPECT_EQ(block.substr(0, 3), "%\x04\x01");
  EXPECT_EQ(block[kBlockBytes - 1], '\n');
  EXPECT_EQ(block.back(), '\x04') << "the eot character follows the byte with EOI";
  // The checksum covers indexes 1 to 1026, leaving out the leading %, and is stored at 1027. The
  // cast keeps a byte above 127 from comparing as negative where char is signed.
  EXPECT_EQ(blockChecksum(std::string_view(block).substr(1, 1026)),
            static_cast<unsigned char>(block[1027]));
  EXPECT_EQ(c.syncLine(), kVersion);
}

TEST(PrologixServer, ReadUntilCharacterThenTheRest) {
  Server s;
  Client c(s.server.boundPort());
  // 59 is the code of ';', so the first read stops after that character and the remainder waits
  // for the next one.
  c.send("++addr 0 98\nSET?\n++read 59\n");
  EXPECT_EQ(c.receive(11), "HS1 2.0E-4;");
  c.send("++read eoi\n");
  EXPECT_EQ(c.receive(17), "MOD NORM;TRS AUTO");
  EXPECT_EQ(c.syncLine(), kVersion);
}

TEST(PrologixServer, ReadWithoutArgumentRunsUntilTheTimeout) {
  Server s;
  Client c(s.server.boundPort());
  // Without eoi the read runs on past the end of the first answer, so both arrive back to back, 10
  // + 6 = 16 bytes, before 50 ms of silence end it.
  c.send("++read_tmo_ms 50\n++addr 0 97\nVS1?;CPL?\n++read\n");  // two answers
  EXPECT_EQ(c.receive(16), "VS1 5.0E-2CPL DC");
  EXPECT_EQ(c.syncLine(), kVersion);
}

TEST(PrologixServer, SilentWhenNothingAnswersOrNoOneListens) {
  Server s;
  Client c(s.server.boundPort());
  c.send("++read_tmo_ms 30\n++addr 0 97\n++read eoi\n");
  EXPECT_EQ(c.syncLine(), kVersion);
  // Nothing answers at 0 99 or at 4 96, so neither poll prints a line. The later poll of 0 96
  // does, which ties the silence to the addresses.
  c.send("++addr 0 99\nVS1?\n++read eoi\n++spoll\n++spoll 4 96\n");
  EXPECT_EQ(c.syncLine(), kVersion);
  c.send("++spoll 0 96\n");
  EXPECT_EQ(c.line(), "0\r\n");
}

TEST(PrologixServer, EscapedBytesAreDataAndUnescapedOnesFrame) {
  Server s;
  {
    Client c(s.server.boundPort());
    c.send("++addr 0 97\n");
    c.send("\x1B+\x1B+VS1?\n");      // escaped "++": data, not a command
    c.send("CPL AC\x1B\nCPL?\r\n");  // an escaped LF goes to the instrument
    // The literal is split because \x1B1 would be read as one hex escape.
    c.send(
        "VO1 \x1B\x1B"
        "1\n");  // an escaped ESC
    c.send("++read eoi\n");
    EXPECT_EQ(c.receive(6), "CPL AC");
    EXPECT_EQ(c.syncLine(), kVersion);
  }
  s.stop();
  // The escaped LF ended a message of its own, so CPL? was asked after AC had been set. Unescaped
  // line ends were dropped and replaced by the CR LF of eos 0.
  EXPECT_EQ(s.server.instrument().units[1].received,
            (std::vector<std::string>{"++VS1?\r\n", "CPL AC\n", "CPL?\r\n",
                                      "VO1 \x1B"
                                      "1\r\n"}));
}

TEST(PrologixServer, ClearAndAutoRead) {
  Server s;
  Client c(s.server.boundPort());
  c.send("++addr 0 96\nREAD ATC\n++clr\n++spoll\n");
  EXPECT_EQ(c.line(), "0\r\n");
  c.send("++auto 1\n++addr 0 98\nMOD?\n");
  EXPECT_EQ(c.receive(8), "MOD NORM");
  EXPECT_EQ(c.syncLine(), kVersion);
}

TEST(PrologixServer, OneClientAtATimeAndSettingsStayWithTheAdapter) {
  Server s;
  Client first(s.server.boundPort());
  first.send("++addr 4\n");
  // Waiting for this answer makes sure the first client is being served before the second
  // connects. The second sends its query while the address is 4 but gets 6, so it was handled
  // after the first client's change.
  EXPECT_EQ(first.syncLine(), kVersion);
  Client second(s.server.boundPort());  // waits in the queue
  second.send("++addr\n");
  first.send("++addr 6\n");
  EXPECT_EQ(first.syncLine(), kVersion);
  first.close();
  EXPECT_EQ(second.line(), "6\r\n");
}

TEST(PrologixServer, LinkDropClosesTheConnectionOnce) {
  SimScenario scenario = Server::instant();
  scenario.faults.dropAfterBytes = 8 + 2 + 100;  // "READ ATC" + CR LF, then 100 block bytes
  Server s(scenario);
  {
    Client c(s.server.boundPort());
    c.send("++addr 0 96\nREAD ATC\n++read eoi\n");
    const std::string got = c.receive(kBlockBytes);
    EXPECT_EQ(got.size(), 100u);
    EXPECT_TRUE(c.closedByServer);
  }
  // The instrument still holds the rest of the first block; a clear throws it away.
  Client again(s.server.boundPort());
  again.send("++addr 0 96\n++clr\nREAD ATC\n++read eoi\n");
  // A whole block is longer than the 110 bytes that triggered the drop, so receiving it shows the
  // fault does not repeat.
  EXPECT_EQ(again.receive(kBlockBytes).size(), kBlockBytes);
}

TEST(PrologixServer, DeviceModeSendsNothingToTheInstrument) {
  Server s;
  {
    Client c(s.server.boundPort());
    c.send("++mode 0\n++addr 0 97\nVS1?\n++read eoi\n++mode\n");
    EXPECT_EQ(c.line(), "0\r\n");
  }
  s.stop();
  EXPECT_TRUE(s.server.instrument().units[1].received.empty());
}

TEST(PrologixServer, GarbageLeavesTheAdapterAnswering) {
  Server s;
  Client c(s.server.boundPort());
  std::mt19937 random(1234);
  const std::string pieces[] = {"++addr 0 96\n",
                                "++addr 0 97\n",
                                "++spoll\n",
                                "++clr\n",
                                "++eos 3\n",
                                "++eoi 0\n",
                                "++eoi 1\n",
                                "READ ATC",
                                "SET?",
                                "\x1B",
                                "\r",
                                "\n",
                                "+",
                                "++",
                                ";",
                                ",",
                                std::string(1, '\0'),
                                "\xff",
                                "++addr 99 99\n",
                                "++eot_char 300\n",
                                "VS1 1e999"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // The fixed seed and a plain remainder, unlike a standard distribution, give the same pieces
    // with every standard library.
    for (int i = 0; i < 20; ++i) text += pieces[random() % std::size(pieces)];
    c.send(text);
  }
  // If the random text ended in ESC, this first LF counts as data and the line runs on to the LF
  // after 98. Either way ++ver starts a line of its own.
  c.send("\n++addr 0 98\n");  // ends whatever line was open
  c.send("++ver\n");
  std::string line;
  do {
    line = c.line();  // poll answers may come first
  } while (!line.empty() && line.find(kVersion) == std::string::npos);
  EXPECT_NE(line.find(kVersion), std::string::npos);
}

}  // namespace
}  // namespace dq
