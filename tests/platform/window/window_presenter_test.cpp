// The window presenter on the window library's in-memory display (no desktop needed):
// what the window shows, keys from pushed events, F12 pictures, closing, the flash beep,
// the shell in a terminal emulator.
#include <gtest/gtest.h>

#ifdef DQ_HAVE_WINDOW
#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// POSIX leaves it to the program to declare this variable. It stands outside the namespaces, since
// inside dq it would name a different variable.
extern char** environ;

#include "platform/keys.h"
#include "platform/palette.h"
#include "platform/pictures/png_writer.h"
#include "platform/window/window_frame.h"
#include "platform/window/window_presenter.h"
#include "platform/window/window_shell.h"

namespace dq {
namespace {

namespace fs = std::filesystem;

// Gives each test a working directory of its own and one open presenter. The helpers read the
// window back through SDL and push events into SDL's queue, so the tests reach the presenter the
// way a desktop would.
class WindowPresenterTest : public ::testing::Test {
 protected:
  // The driver variables come first because SDL reads them when its video and audio parts start. A
  // failed ASSERT here keeps the test body from running, so the tests use presenter_ without
  // checking it.
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);  // no sound: the beep flashes
    // The process number keeps test programs that run at the same time apart. Tests within one
    // process share the name, so TearDown has to remove the directory.
    dir_ = fs::temp_directory_path() / ("dq2270-window-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    oldDir_ = fs::current_path();
    fs::current_path(dir_);
    std::string errorText;
    presenter_ = makeWindowPresenter(errorText);
    ASSERT_NE(presenter_, nullptr) << errorText;
  }
  // The presenter goes first, since a window left open would make the next SetUp fail: only one
  // may exist at a time. The old directory is restored before the temporary one is deleted, so the
  // process is not left in a directory that no longer exists.
  void TearDown() override {
    presenter_.reset();
    fs::current_path(oldDir_);
    fs::remove_all(dir_);
  }

  // Finds the presenter's window by its title, trying the ids from 1 to 99, and gives null when
  // none has it.
  static SDL_Window* window() {
    for (Uint32 id = 1; id < 100; ++id) {
      SDL_Window* w = SDL_GetWindowFromID(id);
      if (w != nullptr && std::string(SDL_GetWindowTitle(w)) == "DQ2270") return w;
    }
    return nullptr;
  }

  // What the window shows, as palette indices (-1 for a colour that is not one).
  struct Shown {
    int width = 0, height = 0;
    std::vector<int> indices;
    // Row by row from the top left; x and y must lie inside the window, as nothing checks them.
    int at(int x, int y) const { return indices[static_cast<std::size_t>(y) * width + x]; }
  };
  // Reads the window surface back and turns each pixel into its palette index. Without a surface
  // the result stays 0 by 0.
  static Shown shown() {
    SDL_Surface* surface = SDL_GetWindowSurface(window());
    Shown s;
    if (surface == nullptr) return s;
    s.width = surface->w;
    s.height = surface->h;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        Uint32 pixel = 0;
        // Rows are found by the pitch, since a surface row may be longer than its pixels. Copying
        // bytes works at any alignment, and pixel starts at 0 so that bytes a shorter format does
        // not fill stay zero.
        std::memcpy(&pixel,
                    static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch +
                        x * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        Uint8 r, g, b;
        SDL_GetRGB(pixel, surface->format, &r, &g, &b);
        int index = -1;
        for (int i = 0; i < 16; ++i) {
          if (kPalette[i].r == r && kPalette[i].g == g && kPalette[i].b == b) index = i;
        }
        s.indices.push_back(index);
      }
    }
    return s;
  }

  // The first difference between the window and the screen picture at its place, or "".
  static std::string differenceFromPicture(const Shown& s,
                                           const std::vector<std::uint8_t>& picture) {
    // The place is worked out from the window's actual size, so the same check serves the opening
    // size and a resized window.
    const PictureRect where = pictureRectFor(s.width, s.height);
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const int px = x - where.x;
        const int py = y - where.y;
        // Outside the picture the window has to be black, palette index 0.
        int expected = 0;
        if (px >= 0 && py >= 0 && px < kPixelWidth * where.scale &&
            py < kPixelHeight * where.scale) {
          // Whole division leads from a window pixel back to its picture pixel. At scale 3 with
          // the picture at 40,25, window pixel 46,25 is 6 from the left edge and so shows column 2
          // of row 0.
          expected = picture[(py / where.scale) * kPixelWidth + px / where.scale];
        }
        if (s.at(x, y) != expected) {
          std::ostringstream out;
          out << "at " << x << "," << y << ": " << s.at(x, y) << " instead of " << expected;
          return out.str();
        }
      }
    }
    return "";
  }

  // A text screen with line editing off, so no cursor is drawn and the window can be compared with
  // the plain picture.
  static ScreenModel menuScreen() {
    ScreenModel screen;
    putText(screen, "                         *** DQ2270 MAIN MENU ***");
    lineEnd(screen);
    putText(screen, "Enter choice (1 to 10): ? ");
    return screen;
  }

  // SDL returns 1 only when the event was queued; 0 means that a filter dropped it. SDL copies the
  // event, so the local one may go.
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static void pushKey(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    push(e);
  }
  // The event starts zeroed and at most one byte less than the array is copied, so the text stays
  // terminated; longer text is cut.
  static void pushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    push(e);
  }

  fs::path dir_;
  fs::path oldDir_;
  std::unique_ptr<WindowPresenter> presenter_;
};

TEST_F(WindowPresenterTest, ShowsTheTextScreenPixelForPixelAtItsOpeningScale) {
  const ScreenModel screen = menuScreen();
  presenter_->present(screen);
  const Shown s = shown();
  // The expected size follows from the display that SDL reports, so the test holds for a display
  // with room for scale 2 and for a smaller one.
  SDL_Rect usable{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
  const int scale = openingScale(usable.w, usable.h);
  ASSERT_EQ(s.width, scale * kPixelWidth);
  ASSERT_EQ(s.height, scale * kPixelHeight);
  EXPECT_EQ(differenceFromPicture(s, renderScreen(screen)), "");
}

TEST_F(WindowPresenterTest, ShowsTheGraphicsFramebufferInThePaletteColours) {
  ScreenModel screen;
  setGraphicsMode(screen);
  for (int x = 0; x < kPixelWidth; ++x) {
    // Sixteen stripes of 40 pixels fill the 640 columns, so each palette index appears: column 639
    // gives 639 / 40 = 15.
    for (int y = 0; y < kPixelHeight; ++y)
      screen.pixel(x, y) = static_cast<std::uint8_t>((x / 40) % 16);
  }
  screen.pixel(0, 0) = 15;
  // Both corners differ from their stripes, 15 on stripe 0 and 14 on stripe 15, so a picture
  // shifted by one pixel or cut at an edge is noticed.
  screen.pixel(639, 349) = 14;
  presenter_->present(screen);
  EXPECT_EQ(differenceFromPicture(shown(), renderScreen(screen)), "");
}

TEST_F(WindowPresenterTest, AResizedWindowKeepsAWholeScaleCentredOnBlack) {
  const ScreenModel screen = menuScreen();
  presenter_->present(screen);
  SDL_SetWindowSize(window(), 2000, 1100);
  Keyboard keyboard;
  // Nothing is presented again after the resize: the wait alone has to notice the new size and
  // repaint, even with no time to wait. In 2000 by 1100 the scale is 3, leaving 80 and 50 spare
  // pixels, half of them on each side.
  presenter_->waitForInput(keyboard, 0);
  const Shown s = shown();
  ASSERT_EQ(s.width, 2000);
  ASSERT_EQ(s.height, 1100);
  EXPECT_EQ(pictureRectFor(2000, 1100), (PictureRect{40, 25, 3}));
  EXPECT_EQ(differenceFromPicture(s, renderScreen(screen)), "");
}

TEST_F(WindowPresenterTest, TheCursorBlinksAsAnUnderlineWhileALineIsTyped) {
  ScreenModel screen = menuScreen();
  screen.lineEditing = true;
  presenter_->present(screen);
  const PixelRegion underline = *cursorUnderline(screen);
  // True only when the whole underline has the text colour. The region is first turned from
  // picture pixels into window pixels.
  const auto cursorShown = [&] {
    const Shown s = shown();
    const PixelRegion r =
        windowRegionOf(pictureRectFor(s.width, s.height), underline, s.width, s.height);
    for (int y = r.y; y < r.y + r.height; ++y) {
      for (int x = r.x; x < r.x + r.width; ++x) {
        if (s.at(x, y) != kTextColour) return false;
      }
    }
    return true;
  };
  // Right after the screen changed the cursor is on; it goes off and on again by itself.
  EXPECT_TRUE(cursorShown());
  std::vector<bool> seen;
  Keyboard keyboard;
  // Records changes only: the first entry is made when the cursor first goes off, and each later
  // one when it differs from the last. The step limit ends the loop after about five seconds if
  // the cursor never blinks.
  for (int step = 0; step < 100 && seen.size() < 3; ++step) {
    presenter_->waitForInput(keyboard, 50);
    const bool on = cursorShown();
    if (seen.empty() ? !on : seen.back() != on) seen.push_back(on);
  }
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
  // Blinking happens inside the waits and must not look like input.
  EXPECT_TRUE(keyboard.keys.empty());
  // With the cursor off, the window is the screen picture and nothing else.
  while (cursorShown()) presenter_->waitForInput(keyboard, 50);
  EXPECT_EQ(differenceFromPicture(shown(), renderScreen(screen)), "");
}

TEST_F(WindowPresenterTest, TypedTextAndKeyPressesArriveInOrderAsKeyTexts) {
  using namespace std::string_literals;
  pushText("a\xc3\xa9");
  pushKey(SDLK_F1);
  pushKey(SDLK_a);  // its character came as text already
  pushKey(SDLK_c, KMOD_LCTRL);
  pushKey(SDLK_RETURN);
  Keyboard keyboard;
  // A time of -1 waits until there is input. The events are queued already, so one call has to
  // return with all of them, in the order in which they were pushed.
  presenter_->waitForInput(keyboard, -1);
  EXPECT_EQ(keyboard.keys,
            (std::deque<std::string>{"a", "\x82", extendedKey(scan::f1), "\x03", "\r"}));
  EXPECT_FALSE(keyboard.closeRequested);
}

TEST_F(WindowPresenterTest, AWaitWithoutInputEndsAfterItsTime) {
  Keyboard keyboard;
  // Nothing is pushed, so only the time limit can end these waits. The elapsed time is not
  // measured; a wait that ignored its limit would hang here.
  presenter_->waitForInput(keyboard, 30);
  presenter_->waitForInput(keyboard, 0);
  EXPECT_TRUE(keyboard.keys.empty());
}

// The pictures themselves are the screenshot log's (tests/platform/screenshot_log_test.cpp).
TEST_F(WindowPresenterTest, F12CallsTheScreenshotHookEachTimeAndGivesNoKey) {
  int calls = 0;
  presenter_->onScreenshot = [&calls] { ++calls; };
  presenter_->present(menuScreen());
  pushKey(SDLK_F12);
  pushKey(SDLK_F12);
  Keyboard keyboard;
  presenter_->waitForInput(keyboard, 0);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(keyboard.keys.empty());
  // The working directory is still empty, so the presenter only calls the hook and writes no
  // picture itself.
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

TEST_F(WindowPresenterTest, ClosingTheWindowAsksTheProgramToEnd) {
  // The request can come as a close event for this window or as SDL's general quit event, and each
  // has to be enough.
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(window());
  push(e);
  Keyboard keyboard;
  presenter_->waitForInput(keyboard, -1);
  EXPECT_TRUE(keyboard.closeRequested);

  // A fresh keyboard, since the first one already has its close request set.
  Keyboard again;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  presenter_->waitForInput(again, -1);
  EXPECT_TRUE(again.closeRequested);
}

TEST_F(WindowPresenterTest, WithoutSoundTheBeepFlashesThePictureBriefly) {
  const ScreenModel screen = menuScreen();
  presenter_->present(screen);
  presenter_->beep();
  const Shown flashed = shown();
  // The picture fills the window at its opening size, so 0,0 is a background pixel of the text
  // screen, normally index 0.
  EXPECT_EQ(flashed.at(0, 0), 15);  // black shows white
  Keyboard keyboard;
  // The flash has to end during the waits, without another present. The limit is 100 waits of 20
  // ms, about two seconds.
  for (int step = 0; step < 100 && shown().at(0, 0) != 0; ++step) {
    presenter_->waitForInput(keyboard, 20);
  }
  EXPECT_EQ(differenceFromPicture(shown(), renderScreen(screen)), "");
}

TEST_F(WindowPresenterTest, WithSoundTheBeepIsAToneAndTheDeviceIsClosedAfterIt) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // a sound device that plays into nothing
  // The driver set in SetUp can still be replaced at this point, because the presenter starts the
  // sound part of SDL only when it beeps.
  const ScreenModel screen = menuScreen();
  presenter_->present(screen);
  presenter_->beep();
  EXPECT_EQ(differenceFromPicture(shown(), renderScreen(screen)), "");  // no flash
  ASSERT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  // Device ids count from 2 (1 is the library's legacy device).
  EXPECT_EQ(SDL_GetAudioDeviceStatus(2), SDL_AUDIO_PLAYING);
  Keyboard keyboard;
  // The device is closed from within the waits, so the loop keeps calling them until its status
  // says stopped, for about five seconds at most.
  for (int step = 0; step < 100 && SDL_GetAudioDeviceStatus(2) != SDL_AUDIO_STOPPED; ++step) {
    presenter_->waitForInput(keyboard, 50);
  }
  // Closed once the tone has played: an open device would keep a sound thread running.
  EXPECT_EQ(SDL_GetAudioDeviceStatus(2), SDL_AUDIO_STOPPED);
}

// The fixture's presenter is still open, so a second one has to be refused with a null result and
// a reason.
TEST_F(WindowPresenterTest, OnlyOneWindowAtATime) {
  std::string errorText;
  EXPECT_EQ(makeWindowPresenter(errorText), nullptr);
  EXPECT_FALSE(errorText.empty());
}

// A stand-in terminal emulator that writes its arguments, one a line, and ends.
class ShellTest : public WindowPresenterTest {
 protected:
  // The base comes first because bin_ lies inside its directory. PATH then holds nothing but bin_,
  // so an emulator installed on the machine cannot be found and each test decides which ones
  // exist.
  void SetUp() override {
    WindowPresenterTest::SetUp();
    const char* path = std::getenv("PATH");
    // getenv gives null for an unset variable, from which a std::string must not be built.
    oldPath_ = path != nullptr ? path : "";
    bin_ = dir_ / "bin";
    fs::create_directories(bin_);
    ::setenv("PATH", bin_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    WindowPresenterTest::TearDown();
  }
  // The script records $0 as its first line, so a test can tell which emulator ran. Besides its
  // interpreter, given by full path, it uses only commands that shells usually have built in, as
  // PATH leads to no others.
  void addEmulator(const std::string& name) {
    const fs::path script = bin_ / name;
    std::ofstream out(script);
    out << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > "
        << (dir_ / "args").string() << "\n";
    // Closed before it is run: this writes out the buffer, and Linux refuses to execute a file
    // that is still open for writing.
    out.close();
    fs::permissions(script, fs::perms::owner_all);
  }
  // Gives an empty list when the file does not exist, which is how a test sees that no emulator
  // ran.
  std::vector<std::string> recordedArguments() const {
    std::ifstream in(dir_ / "args");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string oldPath_;
  fs::path bin_;
};

TEST_F(ShellTest, TheShellRunsInTheTerminalEmulatorWithTheMessageFirst) {
  addEmulator("x-terminal-emulator");
  addEmulator("xterm");
  const ShellOutcome outcome = presenter_->runShell("/bin/sh", "Type 'EXIT' to return to DQ2270");
  EXPECT_TRUE(outcome.started);
  std::vector<std::string> expected =
      shellTerminalCommand("x-terminal-emulator", "/bin/sh", "Type 'EXIT' to return to DQ2270");
  // A script sees the full path found through PATH as $0, not the bare name in the command. The
  // arguments are read straight after runShell, so it must not return before the emulator has
  // ended.
  expected[0] = (bin_ / "x-terminal-emulator").string();
  EXPECT_EQ(recordedArguments(), expected);
}

TEST_F(ShellTest, XtermServesWhenThereIsNoDefaultTerminalEmulator) {
  addEmulator("xterm");
  EXPECT_TRUE(presenter_->runShell("/bin/sh", "hello").started);
  const std::vector<std::string> args = recordedArguments();
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(fs::path(args[0]).filename(), "xterm");
}

TEST_F(ShellTest, NoTerminalEmulatorOrNoShellMeansNotStarted) {
  const ShellOutcome none = presenter_->runShell("/bin/sh", "hello");
  EXPECT_FALSE(none.started);
  EXPECT_EQ(none.startErrno, ENOENT);
  addEmulator("xterm");
  // Now an emulator exists but the shell does not. The error is ENOENT again, and the empty record
  // below shows that the emulator was not even started.
  const ShellOutcome noShell = presenter_->runShell((dir_ / "no-such-shell").string(), "hello");
  EXPECT_FALSE(noShell.started);
  EXPECT_EQ(noShell.startErrno, ENOENT);
  EXPECT_TRUE(recordedArguments().empty());
}

TEST_F(ShellTest, TheMessageIsWrittenAsItIsAndThenTheShellRuns) {
  // The emulator's command run directly: quotes, $ and backquotes in the message reach the
  // screen untouched, because the message is an argument, never part of the script.
  const fs::path shell = bin_ / "fake-shell";
  {
    std::ofstream out(shell);
    out << "#!/bin/sh\necho \"shell ran with $# arguments\"\n";
  }
  fs::permissions(shell, fs::perms::owner_all);
  ::setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
  const std::string message = "it's $HOME; `date` \"quoted\"";
  std::vector<std::string> command = shellTerminalCommand("xterm", shell.string(), message);
  // The first four entries are the emulator and its options up to -e; the command to run begins at
  // index 4, so there must be at least five.
  ASSERT_GE(command.size(), 5u);
  ASSERT_EQ(command[3], "-e");
  std::vector<char*> argv;
  // The pointers lead into the strings of command, which therefore has to stay alive and unchanged
  // until the process is started.
  for (auto it = command.begin() + 4; it != command.end(); ++it) argv.push_back(it->data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string outPath = (dir_ / "out").string();
  // Opens the file as descriptor 1 in the child only, so the output of the test program itself is
  // untouched.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so 0 means that the child was started.
  ASSERT_EQ(posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // The output is complete only once the child has ended, so the wait comes before the file is
  // read.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  std::ifstream in(outPath);
  std::stringstream text;
  text << in.rdbuf();
  // The message comes back byte for byte with a line end, and the shell reports 0 arguments: the
  // message was not passed on to it.
  EXPECT_EQ(text.str(), message + "\nshell ran with 0 arguments\n");
}

}  // namespace
}  // namespace dq

#else
// Reports the tests of the window as skipped in a build that has no window.
TEST(WindowPresenter, BuiltWithoutTheWindow) {
  GTEST_SKIP() << "built without SDL2";
}
#endif
