// The update panel's content for one state of the update service: every text it shows, the
// bar's fraction and the panel's rectangle, worked out (and measured) before anything is drawn.
// Launcher::DrawUpdatePanel draws it; tests read it. Main thread.
#pragma once

#include <string>
#include <vector>

#include "launcher/update/updater.h"
#include "launcher/window/canvas.h"

struct UpdatePanelModel {
  struct NoteLine {
    std::string label;  // vNNN on a note's first line, else empty
    std::string text;
  };

  std::string title;
  Colour title_colour = 0;
  std::string version_line;
  std::string arrow_to;  // the new version; empty: no arrow
  std::string size;      // the download's size at the version box's right end
  std::string status;    // the status line's text
  bool status_line = false;  // shown: no progress block and a text to show
  bool progress = false;     // the progress block is shown
  float fraction = 0;        // the bar, 0..1
  std::string percent, activity, transfer_left, transfer_right;
  std::vector<std::string> errors;  // at most two lines
  std::vector<NoteLine> notes;      // at most three lines for all notes
  float column = 46;                // the notes' label column
  Rect panel;                       // its bottom edge always at y = 728
};

UpdatePanelModel MakeUpdatePanel(Canvas& c, const update::Updater::State& state);
