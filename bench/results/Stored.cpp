/*
 * Moves runs between the benchmark's own form and the store's records. keep writes a finished run
 * through toRecord; storedBaseline looks one up with findRun, which reads it back through
 * fromRecord, and makes a baseline of it. A store::Error becomes an Outcome in keep and
 * storedBaseline, while findRun lets it pass to its caller.
 */
#include "Stored.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>

#include "Json.h"
#include "Process.h"

namespace bench {

namespace {

using nlohmann::json;

// Two digits per byte, the high half first, so a byte of 10 gives "0a" and the length is always
// 2n.
std::string hex(const unsigned char* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
  return s;
}

// 64-bit FNV-1a from `seed`.
uint64_t fnv(const std::string& text, uint64_t seed) {
  uint64_t h = seed;
  // The unsigned char keeps bytes above 127 from turning negative and flooding the upper bits. The
  // product wraps at 64 bits, as the hash intends.
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

}  // namespace

std::string newUid() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    // A signal may interrupt the call before it delivers anything; it is then repeated. A short
    // read is continued from `got`.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw store::Error(std::string("no random numbers for the run's uid: ") + std::strerror(errno));
    got += size_t(n);
  }
  return hex(bytes, sizeof bytes);
}

// Equal content gives an equal uid. It hashes the text toJson writes, so a change to that output
// changes the uid of the same run.
std::string contentUid(const Run& run) {
  Run plain = run;
  // Comparisons depend on the baseline chosen, not on what was measured, so they are left out of
  // the hash.
  plain.compared.reset();
  for (CaseResult& c : plain.cases) c.compared.reset();
  const std::string text = toJson(plain).dump();
  unsigned char bytes[16];
  const uint64_t a = fnv(text, 0xcbf29ce484222325ULL), b = fnv(text, 0x84222325cbf29ce4ULL);
  // The bytes are taken by shifting, lowest first, so the uid does not depend on the machine's
  // byte order.
  for (int i = 0; i < 8; ++i) bytes[i] = (unsigned char)(a >> (8 * i)), bytes[8 + i] = (unsigned char)(b >> (8 * i));
  return "content-" + hex(bytes, sizeof bytes);
}

// The whole text must match, in UTC with the final Z. Each part is checked by itself, not the day
// against its month.
bool isStoreDate(const std::string& date) {
  static const std::regex form(
      "[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])T([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]Z");
  return std::regex_match(date, form);
}

store::Run toRecord(const Run& run) {
  store::Run r;
  r.uid = run.uid;
  r.date = run.context.date;
  r.label = run.label;
  r.commandLine = run.context.commandLine;
  r.version = run.version;
  // A run without a system gets an empty commit, and the JSON text "null", which fromRecord reads
  // back as no system.
  r.commit = run.system ? run.system->commit : "";
  r.system = run.system ? toJson(*run.system).dump() : "null";
  r.context = toJson(run.context).dump();
  for (const CaseResult& c : run.cases) {
    store::Case k;
    k.name = c.name();
    k.test = c.what.test->name;
    k.mode = modeText(c.what.mode);
    k.fullscreen = c.what.fullscreen;
    k.valid = c.valid;
    // The repetitions go into records of their own below, so the details hold the case without
    // them, and without its comparison.
    CaseResult alone = c;
    alone.repetitions.clear();
    alone.compared.reset();
    k.details = toJson(alone).dump();
    for (const RepetitionFigures& f : c.repetitions) {
      store::Repetition rep;
      rep.median = f.median;
      rep.relative = f.relative;
      // Bounds are kept only if there is one for every batch; otherwise none of them is.
      const bool bounds = f.relative && f.batchBounds.size() == f.batches.size();
      for (size_t b = 0; b < f.batches.size(); ++b)
        rep.batches.push_back({f.batches[b], b < f.preempted.size() ? f.preempted[b] : 0,
                               bounds ? std::optional<double>(f.batchBounds[b]) : std::nullopt});
      k.repetitions.push_back(std::move(rep));
    }
    r.cases.push_back(std::move(k));
  }
  return r;
}

// On false, *error says why and *run may be partly filled.
bool fromRecord(const store::Run& r, Run* run, std::string* error) {
  *run = Run{};
  const std::string where = "run " + std::to_string(r.id) + " in the store: ";
  auto bad = [&](const std::string& why) {
    *error = where + why;
    return false;
  };
  run->uid = r.uid;
  run->label = r.label;
  run->version = r.version;
  std::string why;
  // With these arguments a parse error gives a discarded value instead of an exception.
  const json context = json::parse(r.context, nullptr, false);
  if (context.is_discarded() || !fromJson(context, &run->context, &why)) return bad("its context: " + why);
  const json system = json::parse(r.system, nullptr, false);
  if (system.is_discarded()) return bad("its system is not JSON");
  if (!system.is_null()) {
    System s;
    if (!fromJson(system, &s, &why)) return bad(why);
    run->system = s;
  }
  for (const store::Case& k : r.cases) {
    const json details = json::parse(k.details, nullptr, false);
    CaseResult c;
    if (details.is_discarded() || !fromJson(details, &c, &why)) return bad("case \"" + k.name + "\": " + why);
    // The name is stored beside the details it derives from; the two must agree.
    if (c.name() != k.name) return bad("case \"" + k.name + "\" is called \"" + c.name() + "\" in its details");
    for (const store::Repetition& rep : k.repetitions) {
      RepetitionFigures f;
      f.median = rep.median;
      f.relative = rep.relative;
      for (const store::Batch& b : rep.batches) {
        f.batches.push_back(b.fps);
        // Checked before the cast, which would otherwise change a number too large for an int.
        if (b.preempted < 0 || b.preempted > INT32_MAX) return bad("a batch's preemptions are out of range");
        f.preempted.push_back(int(b.preempted));
        // Absent bounds are skipped, so a gap shows as a difference in length in the check below.
        if (b.boundFps) f.batchBounds.push_back(*b.boundFps);
      }
      if (f.batches.empty()) return bad("case \"" + k.name + "\": a repetition without batches");
      if (f.relative && f.batchBounds.size() != f.batches.size())
        return bad("case \"" + k.name + "\": a repetition's bounds are missing");
      c.repetitions.push_back(std::move(f));
    }
    run->cases.push_back(std::move(c));
  }
  return true;
}

std::unique_ptr<store::Store> openStore(const Options& o) { return store::Store::open(o.store, o.storeTimeoutMs); }

// Accepts the same texts as findRun. Eighteen digits at most fit in 64 bits, so std::stoll cannot
// overflow there.
bool namesStoredRun(const std::string& compare) {
  return compare == "last" ||
         (!compare.empty() && compare.size() <= 18 && std::all_of(compare.begin(), compare.end(), ::isdigit));
}

Outcome keep(const Options& o, const Run& run) {
  try {
    int64_t id = 0;
    bool added = false;
    {
      const SignalsHeld held;  // the run is complete: it is kept whole before an interruption ends it
      id = openStore(o)->add(toRecord(run), &added);
    }
    if (!o.quiet && isatty(2))
      std::fprintf(stderr, "%s run %lld in %s\n", added ? "kept as" : "already kept as", (long long)id,
                   o.store.shown.c_str());
  } catch (const store::Error& e) {
    return {1, std::string("the run was not kept: ") + e.what()};
  }
  // Comes after the message, so an interrupted user still learns the run's id.
  if (caughtSignal()) endBySignal();
  return {};
}

Outcome storedBaseline(const Options& o, Baseline* before) {
  try {
    auto s = openStore(o);
    Run run;
    int status = 0;
    std::string error;
    int64_t id = 0;
    if (!findRun(*s, o, o.compare, &run, &status, &error, &id)) return {status, "--compare: " + error};
    *before = baselineOf(run);
    before->name = "run " + std::to_string(id);
    return {};
  } catch (const store::Error& e) {
    return {1, std::string("--compare: ") + e.what()};
  }
}

// *status is 2 for a bad or unknown id, and 1 when the record is there but cannot be read back.
// "last" means the last run with the label in the options.
bool findRun(store::Store& s, const Options& o, const std::string& text, Run* run, int* status, std::string* error,
             int64_t* found) {
  *status = 2;
  int64_t id = 0;
  if (text == "last") {
    const auto last = s.last(o.label);
    if (!last) return *error = "no run of the label \"" + o.label + "\" in the store", false;
    id = *last;
  } else {
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit))
      return *error = "not a run's id: \"" + text + "\" (a number, or last)", false;
    id = std::stoll(text);
  }
  const auto record = s.get(id);
  if (!record) return *error = "no run " + text + " in the store", false;
  if (!fromRecord(*record, run, error)) return *status = 1, false;
  if (found) *found = id;
  return true;
}

}  // namespace bench
