#include "lang/catalogue.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "lang/current.h"
#include "lang/logger.h"

namespace Lang {
namespace {

namespace fs = std::filesystem;

std::atomic<const Catalogue*> g_current{nullptr};

// Serialises writers, so that ParseInto's copy-and-add is not lost to a concurrent publication.
std::mutex& WriterMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

// Caller holds the writer mutex. A compare-and-exchange rather than a store, because a reader
// may install the first empty catalogue without the mutex.
void Publish(std::unique_ptr<Catalogue> fresh) {
  const Catalogue* old = g_current.load(std::memory_order_acquire);
  do {
    fresh->replaced = old;
  } while (!g_current.compare_exchange_weak(old, fresh.get(), std::memory_order_acq_rel,
                                            std::memory_order_acquire));
  fresh.release();  // never freed: readers may still hold its texts
}

bool HasNoFiles(std::string_view code) {
  return code.empty() || code == "en" || code == "xx" || code == "xx-cjk";
}

// Regular files (links followed) whose names end in ".tsv" (".tsv" itself included: to
// std::filesystem that name has no extension), in byte order of their names. A missing or
// unreadable folder gives none; that is not an error worth reporting.
std::vector<fs::path> TranslationFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code status_ec;
    if (it->path().filename().native().ends_with(".tsv") &&
        fs::is_regular_file(it->path(), status_ec)) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().native() < b.filename().native();
  });
  return files;
}

// The whole file; a file that cannot be opened reads as empty.
std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

const Catalogue& CurrentCatalogue() {
  if (const Catalogue* current = g_current.load(std::memory_order_acquire)) return *current;
  auto empty = std::make_unique<Catalogue>();
  const Catalogue* expected = nullptr;
  if (g_current.compare_exchange_strong(expected, empty.get(), std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
    return *empty.release();
  }
  return *expected;  // another thread installed one first; ours was never seen
}

bool Load(const std::string& folder, std::string_view code, LoadStats* stats) {
  auto catalogue = std::make_unique<Catalogue>();
  catalogue->code = std::string(code);
  LoadStats counted;
  if (!HasNoFiles(code)) {
    for (const fs::path& file : TranslationFiles(fs::path(folder) / code)) {
      ReadRows(ReadWholeFile(file), catalogue->entries, counted);
      ++counted.files;
    }
  }
  {
    std::lock_guard<std::mutex> lock(WriterMutex());
    Publish(std::move(catalogue));
  }
  if (stats) *stats = counted;
  return counted.files != 0;
}

const LoadStats& LoadCurrentOnce(const std::string& game_folder) {
  static LoadStats stats;
  static bool loaded = false;  // a plain flag: start-up calls this once, on one thread
  if (loaded) return stats;
  loaded = true;
  const std::string& code = Current();
  Load(game_folder + "/Data/Lang", code, &stats);
  char line[200];
  std::snprintf(line, sizeof line,
                "lang: %s, %zu files, %zu translations (%zu empty, %zu refused, %zu duplicate keys)",
                code.c_str(), static_cast<size_t>(stats.files),
                static_cast<size_t>(stats.translations), static_cast<size_t>(stats.empty),
                static_cast<size_t>(stats.refused), static_cast<size_t>(stats.duplicates));
  Log(line);
  return stats;
}

void ParseInto(std::string_view text, LoadStats& stats) {
  std::lock_guard<std::mutex> lock(WriterMutex());
  const Catalogue& current = CurrentCatalogue();
  auto copy = std::make_unique<Catalogue>();
  copy->code = current.code;
  copy->entries = current.entries;
  ReadRows(text, copy->entries, stats);
  Publish(std::move(copy));
}

void Clear() {
  std::lock_guard<std::mutex> lock(WriterMutex());
  Publish(std::make_unique<Catalogue>());
}

size_t Size() { return CurrentCatalogue().entries.size(); }

const Entry* Find(std::string_view key) {
  const EntryMap& entries = CurrentCatalogue().entries;
  const auto it = entries.find(key);
  return it == entries.end() ? nullptr : &it->second;
}

}  // namespace Lang
