#include "platform/window/window_presenter.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/palette.h"
#include "platform/pictures/png_writer.h"
#include "platform/signals/ending_signals.h"
#include "platform/window/window_frame.h"
#include "platform/window/window_keys.h"
#include "platform/window/window_shell.h"
#include "platform/window/window_tone.h"

namespace dq {
namespace {

constexpr int kFlashMs = 120;
constexpr int kAudioLingerMs = 300;

// The window library keeps one set of windows and events per process.
std::atomic<bool> windowOpen{false};

Uint64 nowMs() {
  return SDL_GetTicks64();
}

std::string sdlReason(const char* what) {
  return std::string(what) + ": " + SDL_GetError();
}

bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Starts the window library's video on the desktop: the X server named by DISPLAY or the
// Wayland compositor named by WAYLAND_DISPLAY, or the driver SDL_VIDEODRIVER names. Left to
// itself the library would fall back to an off-screen buffer that nobody sees.
bool startDesktopVideo(std::string& reason) {
  const bool forced = environmentSet("SDL_VIDEODRIVER");
  if (!forced) {
    if (!environmentSet("DISPLAY") && !environmentSet("WAYLAND_DISPLAY")) {
      reason = "no desktop display (DISPLAY and WAYLAND_DISPLAY are not set)";
      return false;
    }
    // X first where both are offered, as the library itself prefers.
    const char* order = !environmentSet("DISPLAY")          ? "wayland"
                        : environmentSet("WAYLAND_DISPLAY") ? "x11,wayland"
                                                            : "x11";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, order);
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    reason = std::string("no desktop display answers: ") + SDL_GetError();
    return false;
  }
  return true;
}

}  // namespace

struct WindowPresenter::State {
  bool videoStarted = false;
  bool audioStarted = false;
  SDL_Window* window = nullptr;
  SDL_Surface* staging = nullptr;  // painted into when the window's pixels are not 32-bit

  std::unique_ptr<ScreenModel> model = std::make_unique<ScreenModel>();
  std::vector<std::uint8_t> indices =
      std::vector<std::uint8_t>(static_cast<std::size_t>(kPixelWidth) * kPixelHeight, 0);
  bool haveModel = false;
  Uint64 blinkStart = 0;
  bool cursorDrawn = false;
  bool needRedraw = false;
  Uint64 flashUntil = 0;

  bool audioUnavailable = false;
  SDL_AudioDeviceID audio = 0;
  int audioRate = 0;
  Uint64 audioCloseAt = 0;

  Uint32 shellEndedEvent = SDL_USEREVENT;
  bool closePending = false;  // the window was closed while a shell ran
  std::function<void()>* onScreenshot = nullptr;
  bool pictureTaken = false;  // F12 during the present wait: it ends, for the notice

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  ~State() {
    if (audio != 0) SDL_CloseAudioDevice(audio);
    // The sound's threads end before the window goes: an event one of them posts wakes the
    // window's wait with a message to the window, which must still be there.
    if (audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (staging != nullptr) SDL_FreeSurface(staging);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    windowOpen = false;
  }

  bool cursorVisible(Uint64 now) const {
    return haveModel && model->lineEditing && ((now - blinkStart) / kCursorBlinkMs) % 2 == 0;
  }

  // The window's pixels, ready to paint, with the palette in their colour layout.
  struct Canvas {
    SDL_Surface* surface = nullptr;
    SDL_Surface* paint = nullptr;
    PixelTarget target;
    std::array<std::uint32_t, 16> colours{};
    std::uint32_t black = 0;
    PictureRect where;
  };

  bool beginPaint(Canvas& c) {
    c.surface = SDL_GetWindowSurface(window);
    if (c.surface == nullptr) return false;
    c.paint = c.surface;
    if (c.surface->format->BytesPerPixel != 4) {
      if (staging == nullptr || staging->w != c.surface->w || staging->h != c.surface->h) {
        if (staging != nullptr) SDL_FreeSurface(staging);
        staging = SDL_CreateRGBSurfaceWithFormat(0, c.surface->w, c.surface->h, 32,
                                                 SDL_PIXELFORMAT_ARGB8888);
        if (staging == nullptr) return false;
      }
      c.paint = staging;
    }
    if (SDL_MUSTLOCK(c.paint) && SDL_LockSurface(c.paint) != 0) return false;
    const bool flashing = flashUntil != 0;
    for (std::size_t i = 0; i < kPalette.size(); ++i) {
      const Rgb& rgb = kPalette[i];
      c.colours[i] = flashing ? SDL_MapRGB(c.paint->format, 255 - rgb.r, 255 - rgb.g, 255 - rgb.b)
                              : SDL_MapRGB(c.paint->format, rgb.r, rgb.g, rgb.b);
    }
    c.black = SDL_MapRGB(c.paint->format, 0, 0, 0);
    c.target = PixelTarget{static_cast<std::uint32_t*>(c.paint->pixels), c.paint->pitch / 4,
                           c.paint->w, c.paint->h};
    c.where = pictureRectFor(c.paint->w, c.paint->h);
    return true;
  }

  // Shows what was painted: the whole window, or only the given window region.
  void endPaint(Canvas& c, const PixelRegion* region) {
    if (SDL_MUSTLOCK(c.paint)) SDL_UnlockSurface(c.paint);
    SDL_Rect rect{};
    if (region != nullptr) rect = SDL_Rect{region->x, region->y, region->width, region->height};
    if (c.paint != c.surface) {
      SDL_BlitSurface(c.paint, region != nullptr ? &rect : nullptr, c.surface,
                      region != nullptr ? &rect : nullptr);
    }
    if (region != nullptr) {
      if (rect.w > 0 && rect.h > 0) SDL_UpdateWindowSurfaceRects(window, &rect, 1);
    } else {
      SDL_UpdateWindowSurface(window);
    }
  }

  void redrawAll(Uint64 now) {
    needRedraw = false;
    Canvas c;
    if (!beginPaint(c)) return;
    for (int y = 0; y < c.target.height; ++y) {
      std::fill_n(c.target.pixels + static_cast<std::ptrdiff_t>(y) * c.target.pitchPixels,
                  c.target.width, c.black);
    }
    paintIndices(indices.data(), c.colours, c.where, kWholeScreen, c.target);
    cursorDrawn = cursorVisible(now);
    if (cursorDrawn) {
      if (const auto underline = cursorUnderline(*model)) {
        paintSolid(c.colours[cursorColour(*model)], c.where, *underline, c.target);
      }
    }
    endPaint(c, nullptr);
  }

  // Paints one region of the picture again, with the cursor where it is now.
  void redrawRegion(Uint64 now, PixelRegion region) {
    if (region.width <= 0 || region.height <= 0) return;
    Canvas c;
    if (!beginPaint(c)) return;
    paintIndices(indices.data(), c.colours, c.where, region, c.target);
    cursorDrawn = cursorVisible(now);
    if (cursorDrawn) {
      if (const auto underline = cursorUnderline(*model)) {
        paintSolid(c.colours[cursorColour(*model)], c.where, *underline, c.target);
      }
    }
    const PixelRegion shown = windowRegionOf(c.where, region, c.target.width, c.target.height);
    endPaint(c, &shown);
  }

  // Turns the cursor on or off when the blink phase has changed since it was drawn.
  void blinkCursor(Uint64 now) {
    const bool wanted = cursorVisible(now);
    if (wanted == cursorDrawn || flashUntil != 0) return;
    const auto underline = cursorUnderline(*model);
    if (!underline) {
      cursorDrawn = wanted;
      return;
    }
    Canvas c;
    if (!beginPaint(c)) return;
    if (wanted) {
      paintSolid(c.colours[cursorColour(*model)], c.where, *underline, c.target);
    } else {
      paintIndices(indices.data(), c.colours, c.where, *underline, c.target);
    }
    const PixelRegion changed =
        windowRegionOf(c.where, *underline, c.target.width, c.target.height);
    endPaint(c, &changed);
    cursorDrawn = wanted;
  }

  void takePicture() {
    pictureTaken = true;
    if (onScreenshot != nullptr && *onScreenshot) (*onScreenshot)();
  }

  // keyboard is null while a shell runs: keys typed into the window then go nowhere.
  void handle(const SDL_Event& e, Keyboard* keyboard) {
    switch (e.type) {
      case SDL_QUIT:
        requestClose(keyboard);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            requestClose(keyboard);
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
            needRedraw = true;
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN: {
        if (keyboard == nullptr) break;
        std::optional<KeyEvent> k = keyEventOf(e.key.keysym);
        if (!k) break;
        if (k->kind == KeyEventKind::screenshot) {
          takePicture();
        } else {
          keyboard->keys.push_back(std::move(k->text));
        }
        break;
      }
      case SDL_TEXTINPUT:
        if (keyboard == nullptr) break;
        for (std::string& text : keyTextsOfTypedText(e.text.text)) {
          keyboard->keys.push_back(std::move(text));
        }
        break;
      default:
        break;
    }
  }

  void requestClose(Keyboard* keyboard) {
    if (keyboard != nullptr) {
      keyboard->closeRequested = true;
    } else {
      closePending = true;
    }
  }

  bool startTone(Uint64 now) {
    if (audioUnavailable) return false;
    if (audio == 0) {
      if (!audioStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
          audioUnavailable = true;
          return false;
        }
        audioStarted = true;
      }
      SDL_AudioSpec wanted{};
      wanted.freq = 44100;
      wanted.format = AUDIO_S16SYS;
      wanted.channels = 1;
      wanted.samples = 1024;
      SDL_AudioSpec got{};
      audio = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
      if (audio == 0) {
        audioUnavailable = true;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioStarted = false;
        return false;
      }
      audioRate = got.freq;
    }
    const std::vector<std::int16_t> tone = beepTone(audioRate);
    SDL_ClearQueuedAudio(audio);
    if (SDL_QueueAudio(audio, tone.data(), static_cast<Uint32>(tone.size() * sizeof tone[0])) !=
        0) {
      return false;
    }
    SDL_PauseAudioDevice(audio, 0);
    audioCloseAt = now + kBeepMs + kAudioLingerMs;
    return true;
  }

  // Ends a flash, closes the sound device once the tone has played, blinks the cursor.
  void serviceTimers(Uint64 now) {
    if (flashUntil != 0 && now >= flashUntil) {
      flashUntil = 0;
      redrawAll(now);
    }
    if (audio != 0 && now >= audioCloseAt) {
      // A device left open keeps a sound thread busy; close it until the next beep.
      if (SDL_GetQueuedAudioSize(audio) == 0) {
        SDL_CloseAudioDevice(audio);
        audio = 0;
      } else {
        audioCloseAt = now + 100;
      }
    }
    blinkCursor(now);
  }

  // When something is due without input: the next blink, the end of a flash or tone.
  std::optional<Uint64> nextWake(Uint64 now) const {
    std::optional<Uint64> wake;
    const auto consider = [&wake](Uint64 at) {
      if (!wake || at < *wake) wake = at;
    };
    if (haveModel && model->lineEditing && flashUntil == 0) {
      consider(blinkStart + ((now - blinkStart) / kCursorBlinkMs + 1) * kCursorBlinkMs);
    }
    if (flashUntil != 0) consider(flashUntil);
    if (audio != 0) consider(audioCloseAt);
    return wake;
  }
};

WindowPresenter::WindowPresenter(std::unique_ptr<State> state) : state_(std::move(state)) {
  state_->onScreenshot = &onScreenshot;
}

WindowPresenter::~WindowPresenter() = default;

namespace {

// The smallest region that holds every pixel that differs between two pictures; empty
// (width 0) when they are equal.
PixelRegion differingRegion(const std::vector<std::uint8_t>& before,
                            const std::vector<std::uint8_t>& after) {
  int top = kPixelHeight, bottom = -1, left = kPixelWidth, right = -1;
  for (int y = 0; y < kPixelHeight; ++y) {
    const std::uint8_t* a = before.data() + static_cast<std::ptrdiff_t>(y) * kPixelWidth;
    const std::uint8_t* b = after.data() + static_cast<std::ptrdiff_t>(y) * kPixelWidth;
    if (std::equal(a, a + kPixelWidth, b)) continue;
    int x0 = 0;
    while (a[x0] == b[x0]) ++x0;
    int x1 = kPixelWidth - 1;
    while (a[x1] == b[x1]) --x1;
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  if (bottom < 0) return PixelRegion{0, 0, 0, 0};
  return PixelRegion{left, top, right - left + 1, bottom - top + 1};
}

PixelRegion unite(PixelRegion a, PixelRegion b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width),
            y1 = std::max(a.y + a.height, b.y + b.height);
  return PixelRegion{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void WindowPresenter::present(const ScreenModel& screen) {
  State& s = *state_;
  const std::optional<PixelRegion> oldCursor =
      s.haveModel ? cursorUnderline(*s.model) : std::nullopt;
  const bool whole = !s.haveModel || s.needRedraw || s.flashUntil != 0;
  // Only what changed is painted again: a wait that prints one dot at a time repaints
  // one cell, not the whole scaled window.
  PixelRegion changed = kWholeScreen;
  if (!whole && screen.mode == ScreenMode::text && s.model->mode == ScreenMode::text) {
    changed = PixelRegion{0, 0, 0, 0};
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const Cell& cell = screen.at(row, column);
        if (cell == s.model->at(row, column)) continue;
        paintGlyph(s.indices.data(), row, column, cell.code, cell.colour);
        changed = unite(changed, PixelRegion{(column - 1) * kCellWidth, (row - 1) * kCellHeight,
                                             kCellWidth, kCellHeight});
      }
    }
  } else {
    std::vector<std::uint8_t> next = renderScreen(screen);
    if (!whole) changed = differingRegion(s.indices, next);
    s.indices = std::move(next);
  }
  *s.model = screen;
  s.haveModel = true;
  const Uint64 now = nowMs();
  s.blinkStart = now;  // the cursor shows at once where it moved to
  if (whole) {
    s.redrawAll(now);
    return;
  }
  if (oldCursor) changed = unite(changed, *oldCursor);
  if (const auto newCursor = cursorUnderline(screen)) changed = unite(changed, *newCursor);
  s.redrawRegion(now, changed);
}

void WindowPresenter::waitForInput(Keyboard& keyboard, int timeoutMs) {
  State& s = *state_;
  if (s.closePending) {
    s.closePending = false;
    keyboard.closeRequested = true;
    return;
  }
  const std::size_t keysBefore = keyboard.keys.size();
  const bool limited = timeoutMs >= 0;
  const Uint64 deadline = nowMs() + static_cast<Uint64>(std::max(timeoutMs, 0));
  s.pictureTaken = false;
  for (;;) {
    Uint64 now = nowMs();
    s.serviceTimers(now);
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) s.handle(e, &keyboard);
    if (s.needRedraw) s.redrawAll(nowMs());
    if (keyboard.keys.size() != keysBefore || keyboard.closeRequested || s.pictureTaken) return;
    now = nowMs();
    if (limited && now >= deadline) return;
    std::optional<Uint64> wake = s.nextWake(now);
    if (limited && (!wake || deadline < *wake)) wake = deadline;
    int got = 0;
    if (!wake) {
      got = SDL_WaitEvent(&e);
      if (got == 0) SDL_Delay(100);  // the event queue failed; do not spin on it
    } else {
      const Uint64 wait = *wake > now ? *wake - now : 0;
      got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<Uint64>(wait, INT_MAX)));
    }
    if (got != 0) s.handle(e, &keyboard);
  }
}

void WindowPresenter::beep() {
  State& s = *state_;
  const Uint64 now = nowMs();
  if (s.startTone(now)) return;
  // No sound: the picture shows in inverted colours for a moment instead.
  s.flashUntil = now + kFlashMs;
  s.redrawAll(now);
}

ShellOutcome WindowPresenter::runShell(const std::string& program, const std::string& message) {
  State& s = *state_;
  ShellOutcome outcome;
  if (const int why = whyNotRunnable(program); why != 0) {
    outcome.startErrno = why;
    return outcome;
  }
  int error = 0;
  const pid_t child = startShellTerminal(program, message, error);
  if (child < 0) {
    outcome.startErrno = error;
    return outcome;
  }
  outcome.started = true;
  // The waiting happens on a thread of its own, which wakes the event loop when the
  // terminal window has gone; meanwhile the window is redrawn and answers the desktop.
  const Uint32 endedEvent = s.shellEndedEvent;
  std::thread waiter([child, endedEvent] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    SDL_Event ended{};
    ended.type = endedEvent;
    while (SDL_PushEvent(&ended) < 0) SDL_Delay(100);
  });
  for (;;) {
    SDL_Event e;
    if (SDL_WaitEvent(&e) == 0) {
      SDL_Delay(100);
      continue;
    }
    if (e.type == endedEvent) break;
    s.handle(e, nullptr);
    if (s.needRedraw) s.redrawAll(nowMs());
  }
  waiter.join();
  SDL_RaiseWindow(s.window);
  return outcome;
}

std::unique_ptr<WindowPresenter> makeWindowPresenter(std::string& errorText) {
  if (windowOpen.exchange(true)) {
    errorText = "the program's window is already open";
    return nullptr;
  }
  auto state = std::make_unique<WindowPresenter::State>();
  // An operator program left waiting at its menu must not keep the screen saver off.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "DQ2270");
  // The picture is painted by the program itself: the desktop's own shared-memory window
  // pixels serve, with no 3D library and its threads behind them.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SIGINT and SIGTERM keep their usual effect instead of becoming a close of the window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A trace or settings file that cannot be written is reported, not a silent end.
  keepOwnWriteSignalsFromEnding();
  std::string reason;
  if (!startDesktopVideo(reason)) {
    errorText = "cannot open a window: " + reason;
    return nullptr;
  }
  state->videoStarted = true;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{};
  const int scale = openingScale(usable.w, usable.h);
  state->window = SDL_CreateWindow("DQ2270", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   kPixelWidth * scale, kPixelHeight * scale, SDL_WINDOW_RESIZABLE);
  if (state->window == nullptr) {
    errorText = sdlReason("cannot open a window");
    return nullptr;
  }
  SDL_SetWindowMinimumSize(state->window, kPixelWidth, kPixelHeight);
  SDL_StartTextInput();
  const Uint32 registered = SDL_RegisterEvents(1);
  if (registered != static_cast<Uint32>(-1)) state->shellEndedEvent = registered;
  state->redrawAll(nowMs());
  return std::unique_ptr<WindowPresenter>(new WindowPresenter(std::move(state)));
}

bool windowDisplayReachable() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  std::string reason;
  if (!startDesktopVideo(reason)) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  return true;
}

}  // namespace dq
