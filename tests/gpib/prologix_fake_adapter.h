#pragma once
// A scripted stand-in for a Prologix-style GPIB-ETHERNET adapter on 127.0.0.1: a server
// thread that takes the backend's lines apart (escapes undone, "++" commands told from
// data), records them, and lets each test answer them. It answers "++ver" and the query
// "++eot_char" itself, in turn with the test's answers, as the adapter works through its
// commands in order.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_listener.h"

namespace dq::test {

struct AdapterLine {
  bool command = false;  // began with an unescaped "++"
  std::string text;      // escapes removed; for commands without the "++"
};

// What a test's handler can do with the connection, from the server thread.
class AdapterPeer {
 public:
  explicit AdapterPeer(int fd) : fd_(fd) {}
  void send(std::string_view bytes) {
    while (!bytes.empty() && fd_ >= 0) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }
  void pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  // Closes the connection (the adapter unplugged).
  void drop() { dropped_ = true; }
  bool dropped() const { return dropped_; }

 private:
  int fd_;
  bool dropped_ = false;
};

class FakeAdapter {
 public:
  using Handler = std::function<void(const AdapterLine&, AdapterPeer&)>;

  static constexpr const char* kVersion = "Prologix GPIB-ETHERNET Controller version 01.06.06.00";

  explicit FakeAdapter(Handler handler, std::string version = kVersion)
      : handler_(std::move(handler)), version_(std::move(version)) {
    listener_ = dq::testing::listenOnLoopback(port_);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) == 0) {
      wakeRead_ = pipeFds[0];
      wakeWrite_ = pipeFds[1];
    }
    thread_ = std::thread([this] { serve(); });
  }

  ~FakeAdapter() {
    if (wakeWrite_ >= 0) (void)!::write(wakeWrite_, "x", 1);
    thread_.join();
    for (int fd : {listener_, wakeRead_, wakeWrite_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  FakeAdapter(const FakeAdapter&) = delete;
  FakeAdapter& operator=(const FakeAdapter&) = delete;

  int port() const { return port_; }
  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }

  std::vector<AdapterLine> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The data lines (not "++" commands), in order.
  std::vector<std::string> dataLines() const {
    std::vector<std::string> found;
    for (const AdapterLine& line : lines()) {
      if (!line.command) found.push_back(line.text);
    }
    return found;
  }
  // The commands, in order, without the "++".
  std::vector<std::string> commands() const {
    std::vector<std::string> found;
    for (const AdapterLine& line : lines()) {
      if (line.command) found.push_back(line.text);
    }
    return found;
  }
  std::string rawBytes() const {
    std::lock_guard lock(mutex_);
    return raw_;
  }
  int connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
  }
  // Waits (at most 5 s) until `count` data lines have arrived: a write returns before the
  // adapter has taken its line apart.
  bool waitForDataLines(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(5), [&] {
      return static_cast<std::size_t>(std::count_if(
                 lines_.begin(), lines_.end(), [](const auto& l) { return !l.command; })) >= count;
    });
  }

 private:
  void serve() {
    int connection = -1;
    std::string pending;
    std::vector<bool> pendingEscaped;  // per byte of `pending`: it came after an ESC
    bool escaped = false;
    for (;;) {
      pollfd fds[3] = {{wakeRead_, POLLIN, 0}, {listener_, POLLIN, 0}, {connection, POLLIN, 0}};
      if (::poll(fds, connection >= 0 ? 3 : 2, -1) < 0) continue;
      if (fds[0].revents != 0) break;
      if (fds[1].revents & POLLIN) {
        const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0) {
          if (connection >= 0) ::close(connection);
          connection = accepted;
          pending.clear();
          pendingEscaped.clear();
          escaped = false;
          std::lock_guard lock(mutex_);
          ++connections_;
        }
        continue;
      }
      if (connection < 0 || fds[2].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(connection, chunk, sizeof chunk);
      if (got <= 0) {
        ::close(connection);
        connection = -1;
        continue;
      }
      {
        std::lock_guard lock(mutex_);
        raw_.append(chunk, static_cast<std::size_t>(got));
      }
      AdapterPeer peer(connection);
      for (ssize_t i = 0; i < got && !peer.dropped(); ++i) {
        const char c = chunk[i];
        if (escaped) {
          pending += c;
          pendingEscaped.push_back(true);
          escaped = false;
        } else if (c == '\x1b') {
          escaped = true;
        } else if (c == '\r' || c == '\n') {
          if (!pending.empty()) finishLine(pending, pendingEscaped, peer);
          pending.clear();
          pendingEscaped.clear();
        } else {
          pending += c;
          pendingEscaped.push_back(false);
        }
      }
      if (peer.dropped()) {
        ::close(connection);
        connection = -1;
      }
    }
    if (connection >= 0) ::close(connection);
  }

  void finishLine(const std::string& text, const std::vector<bool>& escapedBytes,
                  AdapterPeer& peer) {
    AdapterLine line;
    line.command = text.size() >= 2 && text[0] == '+' && text[1] == '+' && !escapedBytes[0] &&
                   !escapedBytes[1];
    line.text = line.command ? text.substr(2) : text;
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    }
    arrived_.notify_all();
    if (line.command && line.text == "ver") peer.send(version_ + "\r\n");
    if (line.command && line.text == "eot_char") peer.send(std::to_string(eotChar_) + "\r\n");
    if (line.command && line.text.rfind("eot_char ", 0) == 0) {
      eotChar_ = std::atoi(line.text.c_str() + 9);
    }
    handler_(line, peer);
  }

  Handler handler_;
  std::string version_;
  int eotChar_ = 0;
  int listener_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<AdapterLine> lines_;
  std::string raw_;
  int connections_ = 0;
};

}  // namespace dq::test
