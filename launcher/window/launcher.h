// Launcher: the one object that holds the window's whole state, created by the start-up on the
// main thread's stack and alive until the run ends. It begins with the player's choices; then
// the window, its renderer and Canvas, the three pictures, and the screen state that drawing
// reads and input changes. Main thread (and, before the window's first frame, the thread that
// draws it aside: first_frame.h).
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/choices.h"
#include "launcher/platform/open_url.h"
#include "launcher/signin/listener.h"
#include "launcher/signin/web_login.h"
#include "launcher/size.h"
#include "launcher/update/updater.h"
#include "launcher/window/canvas.h"
#include "launcher/window/art_loader.h"
#include "launcher/window/first_frame.h"
#include "launcher/window/image_slot.h"

// Which option list is open (-1 none).
enum OpenList : int { kNoList = -1, kVersionList = 0, kResolutionList = 1, kDisplayList = 2,
                      kLanguageList = 3 };

// The numbered rectangles of the main screen, in design units.
enum Element : int {
  kPanel = 0, kMinimise = 1, kClose = 2, kLogo = 3, kVersionRow = 4, kResolutionRow = 5,
  kDisplayRow = 6, kDescription = 7, kStatusLine = 8, kAdvancedFold = 9, kFirstSwitch = 10,
  kQuitButton = 16, kStartButton = 17, kListBox = 18, kRepairButton = 19, kSignIn = 20,
  kLanguageSelector = 21, kSignInLeft = 22, kSignInRight = 23, kWarningBox = 24, kWarningStay = 25,
  kWarningOriginal = 26, kNoticeBox = 27, kNoticeSwitch = 28, kElementCount = 29
};

// The choice row of a list other than the language list: rows and lists share one order.
inline Element RowOf(OpenList list) {
  return static_cast<Element>(kVersionRow + static_cast<int>(list));
}

// Which page the browser's opener was given: says what its failure means.
enum class BrowserPage { kSignIn, kGameKey };

// What the Start button would do now (Launcher::StartMode).
enum StartModeCode : int { kPlay = 0, kUpdate = 1, kPause = 2, kDisabled = 3, kRetry = 4 };

// What the pointer is over (Launcher::HitTest); 0 is the background.
enum Hit : int {
  kHitNothing = 0, kHitVersion = 1, kHitResolution = 2, kHitDisplay = 3, kHitListRow = 4,
  kHitFold = 5, kHitFirstSwitch = 6, kHitStart = 12, kHitQuit = 13, kHitMinimise = 14,
  kHitClose = 15, kHitRepair = 16, kHitSignIn = 17, kHitPasteKey = 18, kHitStay = 19,
  kHitUseOriginal = 20, kHitNoticeSwitch = 21, kHitLanguage = 22
};

struct Launcher {
  LaunchChoices choices;

  // The desktop in points: the desktop display mode, or --desktop. Decides the offered
  // resolutions and the window's size.
  Size desktop{1920, 1080};

  // --- the window (owned; destroyed in reverse order) -------------------------------------------
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<Canvas> canvas;
  ImageSlot background, logo, emblem;
  // Decodes the three pictures while the window opens; FinishArt hands them to the slots.
  ArtLoader art;
  // Draws the first frame while SDL makes the renderer; OpenWindow waits for it, and so does
  // CloseWindow (and with it the destructor) before it touches anything.
  FirstFrame first_frame;

  // --- screen state ----------------------------------------------------------------------------
  Rect rects[kElementCount];     // filled by the layout
  std::vector<Rect> list_rows;   // rows of the open option list
  OpenList open_list = kNoList;
  Hit hover = kHitNothing;    // what the pointer is over ...
  int hover_item = -1;        // ... and the list row when that is kHitListRow
  Hit pressed = kHitNothing;  // where the left button went down ...
  int pressed_item = -1;      // ... and its list row
  bool pressing = false;
  bool warning_shown = false;        // the Original warning dialog is open
  bool started_in_original = false;  // the run began with the Original edition chosen
  bool left_original = false;        // the player moved from Original to Emberwake this run
  std::string message;               // red notice on the status line (why the game cannot start)
  std::string signin_status;         // what the website sign-in is doing
  float logo_height = 74;            // L: the logo's drawn height, set by the layout
  float shift = 0;                   // s: the room a tall logo takes below it

  // --- website sign-in (signin_panel.cpp) --------------------------------------------------------
  WebLogin::Request request;      // the held sign-in; empty until one succeeds
  loopback::Listener listener;    // the one listener of the window
  loopback::Listener::Phase handled_phase = loopback::Listener::Phase::Idle;
  bool paste_mode = false;        // the player chose to paste keys; kept for the run
  // The opener of the last page handed to the browser, followed on every pass of the loop (the
  // window never waits for it) until it ends or has run kOpenerMilliseconds on `ticks`.
  platform::BrowserOpener opener;
  BrowserPage opener_page = BrowserPage::kSignIn;
  Uint32 opener_started = 0;      // `ticks` when it started
  // A sign-in ended while the update check or a download ran: the game starts once it has
  // ended with the game ready (StartWhenReady).
  bool start_when_ready = false;

  // --- the update service (inside a game package) -------------------------------------------
  // Made by the start-up and handed over with AttachUpdater; its jobs run on its own thread and
  // wake the loop (WakeWindow). The window reads only `state`, the copy RefreshState takes, and
  // the busy flag.
  std::unique_ptr<update::Updater> updater;
  update::Updater::State state;
  Rect repair_rect;           // the Repair link as the update panel last drew it; else empty
  bool handed_over = false;   // the one hand-over after an update was tried
  bool unsaved_logged = false;  // the log said once that the choices could not be saved
  // The clock of the progress bar's sweep and pulse and of the opener's time limit.
  Uint32 (*ticks)() = SDL_GetTicks;

  // --- scripted steps (window mode) --------------------------------------------------------------
  std::vector<std::string> script;
  size_t next_step = 0;
  // A step that waits for a state is run again on every pass until the state comes; SDL's
  // clock when the current step first waited, for the step's own time limit.
  bool step_waiting = false;
  Uint32 step_waiting_since = 0;

  Launcher() = default;
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;
  ~Launcher();

  // The element under a design point; `item` gets the list row's index (-1 otherwise). Lays the
  // screen out first, so it always answers for the current state.
  Hit HitTest(float x, float y, int& item);

  // Waits for the ArtLoader (when it was started) and takes its pictures into the slots. The
  // window and the capture call it before their first frame; later calls do nothing.
  void FinishArt() { art.Finish(background, logo, emblem); }

  // The pictures' textures and the Canvas: what was made for a renderer that goes next.
  void DropDrawing();

  // --- main screen (layout.cpp, draw.cpp) --------------------------------------------------------
  void Layout();
  void Draw(bool present);
  std::vector<std::string> OptionLabels(OpenList list);
  int CurrentIndex(OpenList list);  // snaps the resolution, as drawing the row does
  std::string RowValue(OpenList list);

  // --- the event loop (run.cpp) -----------------------------------------------------------------
  // Opens the window, runs until Quit or Start Game, tears down; 0 after Quit, 1 when the window
  // could not open or the game could not start. `script` is the --script text.
  int Run(const std::string& script_text);
  void Choose(OpenList list, int index);
  bool PrimaryAction();  // true when the game may start now
  // After a sign-in that gave a key, on a fresh `state`: what Start would do, except that a
  // running check or download is never stopped by it; the start then waits for it
  // (start_when_ready). True: start now.
  bool StartAfterSignIn();
  // True once a start that waited is due; an update to make or a failure drops the wait.
  bool StartWhenReady();
  void RefreshState();
  StartModeCode StartMode() const;
  // True when the Repair link may be used now: an idle updater, up to date, with a file list.
  bool RepairOffered() const;

  // Takes the update service and has its jobs wake the window whenever their state changes
  // (wake.cpp). Before any job starts.
  void AttachUpdater(std::unique_ptr<update::Updater> service);

  // --- the update panel (update_panel.cpp) -------------------------------------------------------
  void DrawUpdatePanel(Canvas& c);

  // The three ways to a key; true when a usable key is now held (the caller then acts as Start).
  bool UseCopiedKey();
  bool PasteKeyFlow();
  bool StartBrowserLogin();
  // Reacts to the listener's phase; true when a received sign-in lets the game start now.
  bool FollowListener();
  // Hands `url` to the browser's opener and follows it with FollowOpener; the address is never
  // logged (it may carry the listener's state).
  void OpenInBrowser(const std::string& url, BrowserPage page);
  // Asks what became of the opener, without waiting: a failure is said (for the sign-in page it
  // also ends the wait); an opener still running at its time limit is taken to be opening it.
  void FollowOpener();
  // True while the panel shows two half buttons (Cancel or Try again, and Paste a key).
  bool SignInSplit() const;
};

// Wakes the event loop's wait from any thread: the updater's worker and the sign-in listener call
// it after a change the window must draw. The loop then takes a fresh copy of their state.
void WakeWindow();

// True when UMBRAVEL_LANG_TEST=1 asks the language list to offer the test languages too.
bool TestLanguagesOffered();

// The website's base address: UMBRAVEL_WEBSITE_URL, else UMBRAVEL_WEBSITE, without trailing
// slashes; else the address this build was configured with.
std::string WebsiteBase();

// Makes `code` the launcher's language choice and the current language, and loads its
// translations from the game's Data/Lang folder, or, when that has no file for the language, from
// the Lang folder of the launcher's own art folder. The start-up and the language list call it.
void LoadLanguage(Launcher& launcher, const std::string& code);
