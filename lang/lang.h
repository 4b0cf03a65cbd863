// The localisation library, namespace Lang: every text the player reads passes through it.
//
// Code never holds a translated text. It names a text by a key ("launcher.Updater.repair_stopped")
// and gives the English text as the fallback; Lang::Get answers with the current language's
// translation when the loaded catalogue has a usable one, and with the English text otherwise.
// Formats with printf conversions go through Lang::TFmt, which refuses a translation whose
// conversions differ from the English ones.
//
// The flow: start-up (or the window's language picker) calls Lang::SetCurrent, then Lang::Load
// with the game folder + "/Data/Lang" and Lang::Current(). Load reads the ".tsv" files of that
// language (translation_file.h) into a new catalogue and publishes it atomically (catalogue.h).
// Lookups (lookup.h) read the published catalogue from any thread without a lock; replaced
// catalogues and language codes are never freed, so handed-out text pointers stay valid.
// "xx" and "xx-cjk" are pseudo languages made from the English text (pseudo.h), for finding
// untranslated texts, clipped layouts and missing fonts.
//
// Start reading at lookup.h, then catalogue.h.
#pragma once

#include "lang/catalogue.h"
#include "lang/current.h"
#include "lang/format_specs.h"
#include "lang/hash8.h"
#include "lang/language.h"
#include "lang/logger.h"
#include "lang/lookup.h"
#include "lang/pseudo.h"
#include "lang/server_name.h"
#include "lang/settings.h"
#include "lang/translation_file.h"
