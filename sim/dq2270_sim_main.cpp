// dq2270-sim: the simulated DQ2270 behind a Prologix-style GPIB adapter, on a TCP port or
// a pseudo-terminal, for trying the prologix backend without the hardware.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "sim/prologix_server.h"
#include "sim/scenario.h"

namespace {

// A signal handler gets no context argument, so the server is reached through this pointer. It is
// set only around run().
dq::PrologixServer* gServer = nullptr;

// Only asks for a stop: requestStop() writes one byte to a non-blocking pipe, which is allowed
// inside a signal handler, and run() then returns in the normal flow.
void onStopSignal(int) {
  if (gServer != nullptr) gServer->requestStop();
}

std::string usageText() {
  using std::to_string;
  return "usage: dq2270-sim [--listen HOST:PORT] [--scenario FILE] [--pty] [--help]\n"
         "  --listen HOST:PORT  serve a GPIB-ETHERNET-style adapter on this TCP address\n"
         "                      (default 127.0.0.1:1234; port 0 takes any free port)\n"
         "  --scenario FILE     set up the instrument from a scenario file\n"
         "  --pty               serve a GPIB-USB-style adapter on a pseudo-terminal instead\n"
         "  --help              show this text\n"
         "One TCP client is served at a time. A waiting client that has sent a request is\n"
         "taken when the served one closes, or once no request of the served one has been\n"
         "carried out for " +
         to_string(dq::kPrologixIdleSeconds) +
         " s (blank lines do not count). Each unit keeps its last\n" +
         to_string(dq::kSimMessageLog) + " messages and at most " + to_string(dq::kSimMaxAnswers) +
         " unread answers (a further answer is lost, with ESB set).\n";
}

// Gives exit code 2 for a bad command line; failures to open or serve exit with 1.
int usageError(const std::string& message) {
  std::cerr << "dq2270-sim: " << message << "\n" << usageText();
  return 2;
}

// HOST:PORT, [HOST]:PORT or HOST alone (port 1234).
bool splitListenAddress(const std::string& text, std::string& host, int& port) {
  std::string portText;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos) return false;
    // The brackets are left out of the host: in "[::1]:1234" the "]" is at index 4, so three
    // characters from index 1 give "::1".
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return false;
      portText = text.substr(close + 2);
    }
  } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
  } else {
    host = text;
  }
  if (host.empty()) return false;
  port = 1234;
  // A colon promises a port, so "localhost:" is refused while "localhost" keeps 1234. "[::1]"
  // without a port is refused as well, since its address holds colons.
  if (!portText.empty() || text.find(':') != std::string::npos) {
    // At most five digits keeps the sum below 100000, so the int cannot overflow before the range
    // check.
    if (portText.empty() || portText.size() > 5) return false;
    port = 0;
    for (char c : portText) {
      if (c < '0' || c > '9') return false;
      port = port * 10 + (c - '0');
    }
    if (port > 65535) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listenText = "127.0.0.1:1234";
  std::string scenarioPath;
  bool pty = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the text after "=", or else the next argument, moving i on so that the loop does not
    // read that argument as an option. False means that no argument follows.
    auto value = [&](std::string& out) {
      if (const auto eq = arg.find('='); eq != std::string_view::npos) {
        out = std::string(arg.substr(eq + 1));
        return true;
      }
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << usageText();
      return 0;
    } else if (arg == "--pty") {
      pty = true;
    } else if (arg == "--listen" || arg.starts_with("--listen=")) {
      if (!value(listenText)) return usageError("--listen needs HOST:PORT");
    } else if (arg == "--scenario" || arg.starts_with("--scenario=")) {
      if (!value(scenarioPath)) return usageError("--scenario needs a file name");
    } else {
      return usageError("unknown option " + std::string(arg));
    }
  }
  std::string host;
  int port = 0;
  // The address is checked even with --pty, where it is not used.
  if (!splitListenAddress(listenText, host, port)) {
    return usageError("bad listen address " + listenText + " (expected HOST:PORT)");
  }

  dq::SimScenario scenario;
  if (!scenarioPath.empty()) {
    const dq::ScenarioParse parse = dq::parseScenarioFile(scenarioPath);
    if (!parse.scenario) {
      std::cerr << "dq2270-sim: " << dq::scenarioErrorText(parse.error) << "\n";
      return 2;
    }
    scenario = *parse.scenario;
  }

  dq::PrologixServer server(scenario,
                            pty ? dq::PrologixVariant::usb : dq::PrologixVariant::ethernet);
  std::string error;
  if (pty) {
    if (!server.openPty(error)) {
      std::cerr << "dq2270-sim: " << error << "\n";
      return 1;
    }
    // std::endl flushes, so a program that reads this output through a pipe learns the path at
    // once.
    std::cout << "serving on " << server.ptyPath() << std::endl;
  } else {
    if (!server.listenTcp(host, port, error)) {
      std::cerr << "dq2270-sim: " << error << "\n";
      return 1;
    }
    // The host was stored without brackets; an IPv6 address gets them back so that its colons stay
    // apart from the port's. The port comes from the server because port 0 lets the system choose
    // one.
    const bool v6 = host.find(':') != std::string::npos;
    std::cout << "listening on " << (v6 ? "[" + host + "]" : host) << ":" << server.boundPort()
              << std::endl;
  }

  // Set before the handlers are installed, so a signal they catch finds the server. Until then
  // SIGINT and SIGTERM keep their default action.
  gServer = &server;
  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  // A write to a closed pipe or connection then fails with an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  const bool ok = server.run(error);
  // Cleared before the server is destroyed at the end of main; a later signal finds null and does
  // nothing.
  gServer = nullptr;
  if (!ok) {
    std::cerr << "dq2270-sim: " << error << "\n";
    return 1;
  }
  return 0;
}
