// Lookups on several threads while another thread changes the language and replaces the
// catalogue, as the window thread and the updater worker do. Built into the sanitizer test
// executable and into a ThreadSanitizer one (tests/lang/tsan), which reports any data race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lang/lang.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteText;

// Each language file and the parsed rows hold all of these keys, so a reader may see a size of 0
// or 64; another number would be a half-filled catalogue.
constexpr int kKeys = 64;

// Filled before the threads start and only read afterwards, so it needs no lock. The four plain
// texts each contain one %s, as they also pass through TFmt as formats.
struct Texts {
  std::string key, english, korean, portuguese, parsed, pseudo, pseudo_cjk;
};

std::vector<Texts> MakeTexts() {
  std::vector<Texts> texts(kKeys);
  for (int i = 0; i < kKeys; ++i) {
    Texts& t = texts[i];
    const std::string n = std::to_string(i);
    t.key = "launcher.Updater.concurrent_text_" + n;
    t.english = "Checking %s of text " + n;
    t.korean = "%s KO " + n;
    t.portuguese = "%s PT " + n;
    t.parsed = "%s PARSED " + n;
    t.pseudo = Lang::Pseudo(t.english, "xx");
    t.pseudo_cjk = Lang::Pseudo(t.english, "xx-cjk");
  }
  return texts;
}

void WriteLanguage(const TempDir& dir, const std::string& code, const std::vector<Texts>& texts) {
  std::string rows;
  for (const Texts& t : texts) {
    // A code other than "ko" gets the Portuguese texts.
    rows += t.key + "\t" + (code == "ko" ? t.korean : t.portuguese) + "\n";
  }
  WriteText(dir / code + "/a.tsv", rows);
}

// Any answer a lookup may give while the language and catalogue change under it.
bool Plausible(const Texts& t, const char* got) {
  // Compares characters, not addresses, as an answer may come from a catalogue that has since been
  // replaced.
  for (const std::string* s :
       {&t.english, &t.korean, &t.portuguese, &t.parsed, &t.pseudo, &t.pseudo_cjk}) {
    if (std::strcmp(got, s->c_str()) == 0) return true;
  }
  return false;
}

// Each reader writes to its own result, and the test reads them after the joins, so plain numbers
// are enough.
struct ReaderResult {
  long lookups = 0;
  long translated = 0;
  long implausible = 0;
};

bool PlausibleEntry(const Texts& t, const Lang::Entry* entry) {
  // Null is a valid answer while the catalogue is empty. English and pseudo texts are not, because
  // no row holds them.
  return !entry || entry->translation == t.korean || entry->translation == t.portuguese ||
         entry->translation == t.parsed;
}

void ReadUntilStopped(const std::vector<Texts>& texts, const std::atomic<bool>& stop,
                      ReaderResult& r) {
  // Relaxed order is enough: the flag only ends the loop, and join makes the results visible to
  // the test.
  for (int i = 0; !stop.load(std::memory_order_relaxed); i = (i + 1) % kKeys) {
    const Texts& t = texts[i];
    const char* got = Lang::Get(t.key.c_str(), t.english.c_str());
    const char* format = Lang::TFmt(t.key.c_str(), t.english.c_str());
    const std::string copy = Lang::Get(t.key, t.english);
    const size_t size = Lang::Size();
    const std::string_view plural = Lang::PluralS(2);
    // The catalogue may change between two calls, so each answer is judged alone and never against
    // another one.
    if (!Plausible(t, got) || !Plausible(t, format) || !Plausible(t, copy.c_str()) ||
        !PlausibleEntry(t, Lang::Find(t.key)) || (size != 0 && size != kKeys) ||
        (plural != "" && plural != "s")) {
      ++r.implausible;
    }
    // Compares addresses: a lookup counts as translated when Get returned something other than the
    // fallback pointer it was given.
    if (got != t.english.c_str()) ++r.translated;
    ++r.lookups;
  }
}

void ChangeLanguagesAndCatalogues(const std::string& folder, const std::vector<Texts>& texts) {
  std::string parsed_rows;
  for (const Texts& t : texts) parsed_rows += t.key + "\t" + t.parsed + "\n";
  const char* const codes[] = {"ko", "pt-BR", "xx", "xx-cjk", "en"};
  for (int round = 0; round < 40; ++round) {
    for (const char* code : codes) {
      // Between these two calls the language and the catalogue disagree, which is one of the
      // states the readers must cope with.
      Lang::SetCurrent(code);
      // The result is ignored, since Load returns false for the pseudo languages and English.
      Lang::Load(folder, code);
      // Gives the readers time to meet each state. With six pauses a round, 40 rounds last at
      // least 48 milliseconds.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Lang::SetCurrent("ko");
    Lang::LoadStats stats;
    Lang::ParseInto(parsed_rows, stats);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    Lang::Clear();
  }
}

TEST(Concurrency, LookupsWhileTheLanguageAndCatalogueChange) {
  TempDir dir;
  const std::vector<Texts> texts = MakeTexts();
  WriteLanguage(dir, "ko", texts);
  WriteLanguage(dir, "pt-BR", texts);
  Lang::SetCurrent("ko");
  ASSERT_TRUE(Lang::Load(dir.path(), "ko"));

  std::atomic<bool> stop{false};
  // Sized before the threads start, because each one holds a reference to its element and growing
  // the vector would move them.
  std::vector<ReaderResult> results(3);
  std::vector<std::thread> readers;
  for (ReaderResult& r : results) {
    readers.emplace_back([&texts, &stop, &r] { ReadUntilStopped(texts, stop, r); });
  }
  std::thread writer([&dir, &texts] { ChangeLanguagesAndCatalogues(dir.path(), texts); });
  // The readers are stopped only after the writer has finished, so they run through every change.
  // All threads are joined before texts and dir, which they refer to, go out of scope.
  writer.join();
  stop = true;
  for (std::thread& t : readers) t.join();

  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].implausible, 0) << "reader " << i;
    // Without lookups, a count of zero implausible answers would prove nothing.
    EXPECT_GT(results[i].lookups, 0) << "reader " << i;
  }
  long translated = 0;
  for (const ReaderResult& r : results) translated += r.translated;
  EXPECT_GT(translated, 0);  // the readers did meet loaded catalogues
  // Language and catalogue belong to the process, so they are reset for tests that run after this
  // one.
  Lang::Clear();
  Lang::SetCurrent("en");
}

}  // namespace
