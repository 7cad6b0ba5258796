/*
 * Turns runs, repetitions, cases and contexts into JSON and back. The writers build nested
 * objects; the readers pass a Reader along, which checks each field's type, keeps the first
 * failure and turns later reads into no-ops, so a long list of reads needs a check only before its
 * values are used. A repetition and a run share most of a context's shape but differ in load
 * averages, bandwidth sizes, seed and threshold, and so have separate paths. A key renamed in a
 * writer has to be renamed in its reader too.
 */
#include "Json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "Options.h"
#include "Tests.h"

namespace bench {

namespace {

using nlohmann::json;

// An unknown value keeps its key and is written as null, which Reader takes back as an empty
// optional; leaving the key out would make the read fail.
template <class T>
json orNull(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

// Three bare numbers in the order one, five, fifteen; Reader depends on that order, as the array
// carries no names.
json loadAverageJson(const std::optional<LoadAverage>& l) {
  return l ? json{l->one, l->five, l->fifteen} : json(nullptr);
}

// The context; `run` for the run's (every repetition's load, its seed and threshold).
json contextJson(const Context& c, bool run) {
  // A run writes the size as a floating-point number, 4096.0, and a repetition as a whole one,
  // 4096. Reader's whole-number check refuses the first form, which is why readRunContext reads
  // the sizes itself.
  json bandwidth = json::array();
  for (const MemoryRates& b : c.bandwidth)
    bandwidth.push_back({{"bytes", run ? json(double(b.bytes)) : json(b.bytes)},
                         {"fill_gb_per_s", b.fillGbPerSecond},
                         {"copy_gb_per_s", b.copyGbPerSecond}});
  // A run writes the whole list; a repetition writes just its first entry, or null when the list
  // is empty. A single entry may be null as well.
  json load = json::array();
  for (const auto& l : c.loadAverage) load.push_back(loadAverageJson(l));
  json caches = json::array();
  for (const Cache& k : c.caches)
    caches.push_back({{"type", k.type}, {"level", k.level}, {"bytes", k.bytes}, {"sharing", k.sharing}});
  // nlohmann::json makes an object of a brace list whose items are all pairs that begin with a
  // string, and an array of any other list. An item that breaks the pattern would change the shape
  // of the whole value.
  json j = {
      {"host", c.host},
      {"video_driver", c.videoDriver},
      {"desktop_mode", c.desktopMode},
      {"desktop_dpi", c.desktopDpi},
      {"display_modes", c.displayModes},
      {"present_path", c.presentPath},
      {"surfaces", c.surfaces},
      {"cpu", c.cpu},
      {"cpus", c.cpus},
      {"affinity", {{"cpus", orNull(c.affinity.cpus)}, {"pinned", orNull(c.affinity.pinned)}}},
      {"cpu_frequency",
       {{"governor", orNull(c.cpuFrequency.governor)},
        {"mhz", orNull(c.cpuFrequency.mhz)},
        {"boost", orNull(c.cpuFrequency.boost)}}},
      {"cpu_mhz", orNull(c.cpuMhz)},
      {"caches", caches},
      {"load_average", run            ? load
                       : load.empty() ? json(nullptr)
                                      : load[0]},
      {"machine", c.machine},
      {"compiler", c.compiler},
      {"libraries", c.libraries},
      {"date", c.date},
      {"command_line", c.commandLine},
      {"readout", c.readout},
      {"batches", c.batches},
      {"warmup", c.warmup},
      {"repetitions", c.repetitions},
      {"bandwidth", bandwidth},
  };
  // readRunContext requires both keys, while readContext does not look for them in a repetition.
  if (run) {
    j["seed"] = c.seed;
    j["threshold_percent"] = c.thresholdPercent;
  }
  return j;
}

json boundJson(const Bound& b) {
  return {{"fill_bytes", b.fillBytes}, {"convert_bytes", b.convertBytes}, {"copy_bytes", b.copyBytes}, {"fps", b.fps}};
}

// Shared by the repetition's and the run's cases, so that both keep the same keys.
json obtainedJson(int width, int height, int bitsPerPixel, bool modeChanged, bool emulated) {
  return {{"width", width},
          {"height", height},
          {"bits_per_pixel", bitsPerPixel},
          {"mode_changed", modeChanged},
          {"emulated", emulated}};
}

// Reads the fields of what another process handed on, each checked for its type; the first field
// found missing or wrong is named in `error`, and every read after it does nothing.
class Reader {
 public:
  // The string stays the caller's and must outlive the reader. It is written only on a failure.
  explicit Reader(std::string* error) : error_(error) {}
  bool ok() const { return ok_; }

  // The target's type picks the overload of value that does the checking, so a field of a new type
  // needs an overload of its own. After a failure the target may be partly filled, so look at ok()
  // before using it.
  template <class T>
  void read(const json& o, const char* key, T* v) {
    // The tests run in this order because indexing a const object by a key it lacks is undefined
    // behaviour.
    if (!ok_) return;
    if (!o.is_object() || !o.contains(key) || !value(o[key], v)) fail(key);
  }
  // The field `key` of `o`, an object (checked), or null.
  const json& object(const json& o, const char* key) {
    // Returned on failure, so that the caller always has a reference to read from; those reads do
    // nothing, because ok_ is false by then. On success the reference points into `o`, which must
    // outlive it.
    static const json none;
    if (ok_ && o.is_object() && o.contains(key) && o[key].is_object()) return o[key];
    fail(key);
    return none;
  }
  void fail(const std::string& key) {
    // Only the first failure is recorded. Callers can therefore call fail again for a consequence
    // of an earlier error without hiding its cause.
    if (ok_) *error_ = "\"" + key + "\" is missing or not what it should be";
    ok_ = false;
  }

 private:
  static bool value(const json& x, std::string* v) {
    if (!x.is_string()) return false;
    *v = x.get<std::string>();
    return true;
  }
  // Not a template, so it is preferred to the whole-number overload, which would match bool too.
  // The numbers 0 and 1 are not accepted as booleans.
  static bool value(const json& x, bool* v) {
    if (!x.is_boolean()) return false;
    *v = x.get<bool>();
    return true;
  }
  static bool value(const json& x, double* v) {
    // Whole numbers pass as well, so 60 and 60.0 read alike. A NaN does not survive the trip: the
    // library writes it as null, which is no number and fails here.
    if (!x.is_number() || !std::isfinite(x.get<double>())) return false;
    *v = x.get<double>();
    return true;
  }
  // A whole number that fits.
  template <class Int, std::enable_if_t<std::is_integral_v<Int>, int> = 0>
  static bool value(const json& x, Int* v) {
    using Limits = std::numeric_limits<Int>;
    // The parser stores a whole number without a minus sign as unsigned and one with it as signed,
    // so the two are checked apart. For a 32-bit int, 3000000000 is refused here instead of
    // wrapping to a negative value.
    if (x.is_number_unsigned()) {
      const uint64_t n = x.get<uint64_t>();
      if (n > uint64_t(Limits::max())) return false;
      *v = Int(n);
      return true;
    }
    // What is left is a negative number, a signed one, a fraction or no number at all, and an
    // unsigned target takes none of them.
    if constexpr (std::is_unsigned_v<Int>) {
      return false;
    } else {
      // A number written with a decimal point is refused even when its value is whole, such as
      // 4096.0.
      if (!x.is_number_integer()) return false;
      const int64_t n = x.get<int64_t>();
      if (n < int64_t(Limits::min()) || n > int64_t(Limits::max())) return false;
      *v = Int(n);
      return true;
    }
  }
  template <class T>
  static bool value(const json& x, std::optional<T>* v) {  // null where unknown
    // Null is a valid answer and empties the target; a missing key is still an error, caught in
    // read before this is called.
    if (x.is_null()) return v->reset(), true;
    // Read into a local first, so a value of the wrong type leaves the target as it was.
    T known{};
    if (!value(x, &known)) return false;
    *v = known;
    return true;
  }
  template <class T>
  static bool value(const json& x, std::vector<T>* v) {
    if (!x.is_array()) return false;
    // Cleared first, so reading replaces the old contents instead of adding to them. One bad item
    // fails the whole list and leaves the items before it in place.
    v->clear();
    for (const json& item : x) {
      T one{};
      if (!value(item, &one)) return false;
      v->push_back(one);
    }
    return true;
  }
  static bool value(const json& x, LoadAverage* v) {
    std::vector<double> three;
    // Exactly three numbers; two or four fail, as nothing would say which average is missing or
    // extra.
    if (!value(x, &three) || three.size() != 3) return false;
    *v = LoadAverage{three[0], three[1], three[2]};
    return true;
  }
  // A wrong field inside an entry fails the entry, and the error then names the list's key, such
  // as "caches", not the inner field.
  static bool value(const json& x, Cache* v) {
    return x.is_object() && x.contains("type") && value(x["type"], &v->type) && x.contains("level") &&
           value(x["level"], &v->level) && x.contains("bytes") && value(x["bytes"], &v->bytes) &&
           x.contains("sharing") && value(x["sharing"], &v->sharing);
  }
  static bool value(const json& x, MemoryRates* v) {
    return x.is_object() && x.contains("bytes") && value(x["bytes"], &v->bytes) && x.contains("fill_gb_per_s") &&
           value(x["fill_gb_per_s"], &v->fillGbPerSecond) && x.contains("copy_gb_per_s") &&
           value(x["copy_gb_per_s"], &v->copyGbPerSecond);
  }

  std::string* error_;
  bool ok_ = true;
};

// Fills a context from a repetition's form. readRunContext uses it too, after putting a run's
// differing fields into this form.
void readContext(Reader& in, const json& c, Context* ctx) {
  in.read(c, "host", &ctx->host);
  in.read(c, "video_driver", &ctx->videoDriver);
  in.read(c, "desktop_mode", &ctx->desktopMode);
  in.read(c, "desktop_dpi", &ctx->desktopDpi);
  in.read(c, "display_modes", &ctx->displayModes);
  in.read(c, "present_path", &ctx->presentPath);
  in.read(c, "surfaces", &ctx->surfaces);
  in.read(c, "cpu", &ctx->cpu);
  in.read(c, "cpus", &ctx->cpus);
  const json& affinity = in.object(c, "affinity");
  in.read(affinity, "cpus", &ctx->affinity.cpus);
  in.read(affinity, "pinned", &ctx->affinity.pinned);
  const json& frequency = in.object(c, "cpu_frequency");
  in.read(frequency, "governor", &ctx->cpuFrequency.governor);
  in.read(frequency, "mhz", &ctx->cpuFrequency.mhz);
  in.read(frequency, "boost", &ctx->cpuFrequency.boost);
  // Kept by every build of this schema but the early ones, whose runs a store may hold.
  if (c.is_object() && c.contains("cpu_mhz")) in.read(c, "cpu_mhz", &ctx->cpuMhz);
  if (c.is_object() && c.contains("caches")) in.read(c, "caches", &ctx->caches);
  std::optional<LoadAverage> load;  // a repetition's one
  in.read(c, "load_average", &load);
  // The list ends up with exactly one entry, empty where the load was null, matching the single
  // value contextJson writes for a repetition.
  ctx->loadAverage = {load};
  in.read(c, "machine", &ctx->machine);
  in.read(c, "compiler", &ctx->compiler);
  in.read(c, "libraries", &ctx->libraries);
  in.read(c, "date", &ctx->date);
  in.read(c, "command_line", &ctx->commandLine);
  in.read(c, "readout", &ctx->readout);
  in.read(c, "batches", &ctx->batches);
  in.read(c, "warmup", &ctx->warmup);
  in.read(c, "repetitions", &ctx->repetitions);
  in.read(c, "bandwidth", &ctx->bandwidth);
}

// Identity comes first, then the figures: the test and mode are resolved from their texts and the
// stored names are compared with the names the case gives itself.
void readCase(Reader& in, const json& c, Result* r) {
  std::string name, fileName, test, mode;
  in.read(c, "name", &name);
  in.read(c, "file_name", &fileName);
  in.read(c, "test", &test);
  in.read(c, "mode", &mode);
  in.read(c, "fullscreen", &r->what.fullscreen);
  // The lookups below need the strings; without this stop they would search for empty ones.
  if (!in.ok()) return;
  r->what.test = findTest(test);
  // From here on the test pointer is set, which the name functions and the writers rely on.
  if (!r->what.test) return void(in.fail("test"));
  if (!parseMode(mode, &r->what.mode)) return void(in.fail("mode"));
  // The names follow from the case: a program that names it otherwise runs other cases.
  if (name != r->what.name()) return void(in.fail("name"));
  if (fileName != r->what.fileName()) return void(in.fail("file_name"));
  in.read(c, "failed", &r->failed);
  in.read(c, "invalid", &r->invalid);
  const json& obtained = in.object(c, "obtained");
  in.read(obtained, "width", &r->width);
  in.read(obtained, "height", &r->height);
  in.read(obtained, "bits_per_pixel", &r->bitsPerPixel);
  in.read(obtained, "mode_changed", &r->modeChanged);
  in.read(obtained, "emulated", &r->emulated);
  in.read(c, "batches", &r->batchFps);
  in.read(c, "preempted", &r->batchPreempted);
  // Kept by every build of this schema but the first few.
  if (c.is_object() && c.contains("batch_bounds")) in.read(c, "batch_bounds", &r->batchBoundFps);
  if (c.is_object() && c.contains("batch_cpu_s")) in.read(c, "batch_cpu_s", &r->batchCpuSeconds);
  in.read(c, "frames_ms", &r->frameMs);
  const json& split = in.object(c, "split_ms");
  in.read(split, "drawing", &r->drawMs);
  in.read(split, "presenting", &r->presentMs);
  // Kept by every build of this schema since the showing was split.
  if (split.is_object() && split.contains("waiting")) in.read(split, "waiting", &r->waitMs);
  const json& bound = in.object(c, "bound");
  in.read(bound, "fill_bytes", &r->bound.fillBytes);
  in.read(bound, "convert_bytes", &r->bound.convertBytes);
  in.read(bound, "copy_bytes", &r->bound.copyBytes);
  in.read(bound, "fps", &r->bound.fps);
}

json comparisonJson(const CaseComparison& k) {
  json j = {{"change", k.change}};
  // A case that is in one run only has a change but no figures to set beside each other.
  if (!k.inBoth) return j;
  j["before_median"] = k.beforeMedian;
  j["before_repetitions"] = k.beforeRepetitions;
  j["before_relatives"] = k.beforeRelatives;
  j["repetitions"] = k.repetitions;
  j["before_valid"] = k.beforeValid;
  j["measure"] = k.measure;
  // Unlike the context's unknown values, an absent figure here leaves its key out instead of
  // writing null.
  if (k.rateRatio) j["rate_ratio"] = *k.rateRatio;
  if (k.ratio) {
    j["ratio"] = k.ratio->ratio;
    j["low"] = k.ratio->low;
    j["high"] = k.ratio->high;
    j["p"] = k.ratio->p;
  }
  if (k.looks) {
    json looks = json::array();
    for (const Look& l : *k.looks) looks.push_back({{"repetitions", l.repetitions}, {"change", l.change}});
    j["looks"] = looks;
  }
  return j;
}

}  // namespace

// Needs a test in every case, since its name is read through the pointer without a check.
json toJson(const Repetition& rep) {
  json cases = json::array();
  for (const Result& r : rep.cases) {
    cases.push_back({
        {"name", r.what.name()},
        {"file_name", r.what.fileName()},
        {"test", r.what.test->name},
        {"mode", modeText(r.what.mode)},
        {"fullscreen", r.what.fullscreen},
        {"failed", r.failed},
        {"invalid", r.invalid},
        {"obtained", obtainedJson(r.width, r.height, r.bitsPerPixel, r.modeChanged, r.emulated)},
        {"batches", r.batchFps},
        {"preempted", r.batchPreempted},
        {"batch_bounds", r.batchBoundFps},
        {"batch_cpu_s", r.batchCpuSeconds},
        {"frames_ms", r.frameMs},
        {"split_ms", {{"drawing", r.drawMs}, {"presenting", r.presentMs}, {"waiting", r.waitMs}}},
        {"bound", boundJson(r.bound)},
    });
  }
  return {
      {"schema", kSchema}, {"version", rep.version}, {"context", contextJson(rep.context, false)}, {"cases", cases}};
}

// With `withContext` false, the context may be missing or incomplete: only a few texts that
// describe the machine and display are taken, and a wrong one is skipped without an error. The
// cases are checked in full either way. On false, the repetition may hold the cases read before
// the bad one.
bool fromJson(const json& j, bool withContext, Repetition* rep, std::string* error) {
  Reader in(error);
  *rep = Repetition{};
  // What makes runs alike, where the program says it (a build before these fields may not).
  auto known = [&](const json& o, const char* key, std::string* v) {
    // Goes around the Reader on purpose, as a failed read there would stop the cases from being
    // read.
    if (o.is_object() && o.contains(key) && o[key].is_string()) *v = o[key].get<std::string>();
  };
  known(j, "version", &rep->version);
  if (withContext) {
    readContext(in, in.object(j, "context"), &rep->context);
  } else if (j.is_object() && j.contains("context")) {
    const json& c = j["context"];
    known(c, "host", &rep->context.host);
    known(c, "video_driver", &rep->context.videoDriver);
    known(c, "desktop_mode", &rep->context.desktopMode);
    known(c, "cpu", &rep->context.cpu);
    known(c, "present_path", &rep->context.presentPath);
  }
  // If the context already failed, that error stays, since fail keeps the first.
  if (!j.is_object() || !j.contains("cases") || !j["cases"].is_array()) return in.fail("cases"), false;
  for (const json& c : j["cases"]) {
    Result r;
    readCase(in, c, &r);
    if (!in.ok()) return false;
    rep->cases.push_back(std::move(r));
  }
  // Not simply true: with an empty list of cases, this is where a failed context is noticed.
  return in.ok();
}

json toJson(const CaseResult& c) {
  json repetitions = json::array();
  for (const RepetitionFigures& r : c.repetitions) {
    json j = {{"median", r.median}, {"batches", r.batches}, {"preempted", r.preempted}};
    // The bounds and the relative figure are written together or not at all; readRunCase asks for
    // both once it sees "relative".
    if (r.relative) {
      j["batch_bounds"] = r.batchBounds;
      j["relative"] = *r.relative;
    }
    // Left out when there are none, because the reader wants one figure per batch whenever the key
    // is present.
    if (!r.batchCpuSeconds.empty()) j["batch_cpu_s"] = r.batchCpuSeconds;
    repetitions.push_back(j);
  }
  // The bound's rate appears twice, inside "bound" and as "bound_fps"; readRunCase takes the one
  // inside "bound".
  json j = {
      {"name", c.name()},
      {"file_name", c.what.fileName()},
      {"test", c.what.test->name},
      {"mode", modeText(c.what.mode)},
      {"fullscreen", c.what.fullscreen},
      {"valid", c.valid},
      {"invalid", c.invalid},
      {"noisy", c.noisy},
      {"failed", c.failed},
      {"obtained", obtainedJson(c.width, c.height, c.bitsPerPixel, c.modeChanged, c.emulated)},
      {"fps",
       {{"median", c.fps.median}, {"min", c.fps.min}, {"max", c.fps.max}, {"cv", c.fps.cv}, {"spread", c.fps.spread}}},
      {"frame_ms", {{"p50", c.frameMs.p50}, {"p95", c.frameMs.p95}, {"p99", c.frameMs.p99}, {"max", c.frameMs.max}}},
      {"split_ms", {{"drawing", c.drawMs}, {"presenting", c.presentMs}, {"waiting", c.waitMs}}},
      {"bound", boundJson(c.bound)},
      {"bound_fps", c.bound.fps},
      {"fraction_of_bound", c.fractionOfBound},
      {"repetitions", repetitions},
  };
  if (c.compared) j["compared"] = comparisonJson(*c.compared);
  return j;
}

// Writes the run's form, so it pairs with the fromJson for a Context, not with a repetition's.
json toJson(const Context& c) { return contextJson(c, true); }

json toJson(const Run& run) {
  json cases = json::array();
  for (const CaseResult& c : run.cases) cases.push_back(toJson(c));
  json j = {
      {"schema", kSchema}, {"version", run.version}, {"context", contextJson(run.context, true)}, {"cases", cases}};
  // An empty uid or label leaves no key, and the reader treats a missing one as empty.
  if (!run.uid.empty()) j["uid"] = run.uid;
  if (!run.label.empty()) j["label"] = run.label;
  if (run.system) j["system"] = toJson(*run.system);
  // Written for those who read the file; fromJson for a Run does not take it back.
  if (run.compared) {
    const RunComparison& k = *run.compared;
    json unlike = json::array();
    for (const Difference& d : k.unlike) unlike.push_back({{"what", d.what}, {"now", d.now}, {"before", d.before}});
    j["compared"] = {{"file", k.file},
                     {"other_program", k.otherProgram},
                     {"unlike", unlike},
                     {"forced", k.forced},
                     {"threshold_percent", k.thresholdPercent},
                     {"significance", k.significance},
                     {"looks", k.looks},
                     {"seed", k.seed},
                     {"only_before", k.onlyBefore},
                     {"only_now", k.onlyNow}};
  }
  return j;
}

namespace {

// What a run says of a case, beside what a repetition says of it.
void readRunCase(Reader& in, const json& c, CaseResult* k) {
  std::string name, fileName, test, mode;
  in.read(c, "name", &name);
  in.read(c, "file_name", &fileName);
  in.read(c, "test", &test);
  in.read(c, "mode", &mode);
  in.read(c, "fullscreen", &k->what.fullscreen);
  // As in readCase, the texts must have been read before they are looked up.
  if (!in.ok()) return;
  k->what.test = findTest(test);
  if (!k->what.test) return void(in.fail("test"));
  if (!parseMode(mode, &k->what.mode)) return void(in.fail("mode"));
  if (name != k->what.name()) return void(in.fail("name"));
  if (fileName != k->what.fileName()) return void(in.fail("file_name"));
  in.read(c, "valid", &k->valid);
  in.read(c, "invalid", &k->invalid);
  if (c.is_object() && c.contains("noisy")) in.read(c, "noisy", &k->noisy);  // not in the early builds' runs
  in.read(c, "failed", &k->failed);
  const json& obtained = in.object(c, "obtained");
  in.read(obtained, "width", &k->width);
  in.read(obtained, "height", &k->height);
  in.read(obtained, "bits_per_pixel", &k->bitsPerPixel);
  in.read(obtained, "mode_changed", &k->modeChanged);
  in.read(obtained, "emulated", &k->emulated);
  const json& fps = in.object(c, "fps");
  in.read(fps, "median", &k->fps.median);
  in.read(fps, "min", &k->fps.min);
  in.read(fps, "max", &k->fps.max);
  in.read(fps, "cv", &k->fps.cv);
  in.read(fps, "spread", &k->fps.spread);
  const json& frames = in.object(c, "frame_ms");
  in.read(frames, "p50", &k->frameMs.p50);
  in.read(frames, "p95", &k->frameMs.p95);
  in.read(frames, "p99", &k->frameMs.p99);
  in.read(frames, "max", &k->frameMs.max);
  const json& split = in.object(c, "split_ms");
  in.read(split, "drawing", &k->drawMs);
  in.read(split, "presenting", &k->presentMs);
  if (split.is_object() && split.contains("waiting")) in.read(split, "waiting", &k->waitMs);
  const json& bound = in.object(c, "bound");
  in.read(bound, "fill_bytes", &k->bound.fillBytes);
  in.read(bound, "convert_bytes", &k->bound.convertBytes);
  in.read(bound, "copy_bytes", &k->bound.copyBytes);
  in.read(bound, "fps", &k->bound.fps);
  in.read(c, "fraction_of_bound", &k->fractionOfBound);
  // Past this check `c` is known to be an object, so it can be searched and indexed directly.
  if (!in.ok()) return;
  if (!c.contains("repetitions") || !c["repetitions"].is_array()) return void(in.fail("repetitions"));
  for (const json& r : c["repetitions"]) {
    RepetitionFigures f;
    in.read(r, "median", &f.median);
    in.read(r, "batches", &f.batches);
    in.read(r, "preempted", &f.preempted);
    if (r.is_object() && r.contains("relative")) {
      double relative = 0;
      in.read(r, "relative", &relative);
      in.read(r, "batch_bounds", &f.batchBounds);
      f.relative = relative;
      // Batches and their bounds are matched by position, so five batches need five bounds. The
      // same holds for the processor times and the preempted figures below.
      if (f.batchBounds.size() != f.batches.size()) in.fail("batch_bounds");
    }
    if (r.is_object() && r.contains("batch_cpu_s")) {
      in.read(r, "batch_cpu_s", &f.batchCpuSeconds);
      if (f.batchCpuSeconds.size() != f.batches.size()) in.fail("batch_cpu_s");
    }
    if (f.preempted.size() != f.batches.size()) in.fail("preempted");
    // Checked before the push, so a repetition with a wrong field never reaches the list.
    if (!in.ok()) return;
    k->repetitions.push_back(std::move(f));
  }
}

void readRunContext(Reader& in, const json& c, Context* ctx) {
  // The parts a run's context shares with a repetition's, then its own: every repetition's load,
  // the sizes of its rates written as numbers of JSON's one kind, its seed and threshold.
  json shared = c.is_object() ? c : json::object();
  // Erasing a key throws on anything but an object, hence the empty object above; with that one,
  // readContext fails at its first field and reports it.
  shared.erase("load_average");
  shared.erase("bandwidth");
  // An empty value of the form a repetition has lets readContext pass over the two fields; the
  // real ones are read from `c` below.
  shared["load_average"] = nullptr;
  shared["bandwidth"] = json::array();
  readContext(in, shared, ctx);
  // Drops the one empty entry readContext has just added, or the loads would be shifted by one
  // against the repetitions.
  ctx->loadAverage.clear();
  if (!in.ok()) return;
  if (!c.contains("load_average") || !c["load_average"].is_array()) return void(in.fail("load_average"));
  for (const json& l : c["load_average"]) {
    std::optional<LoadAverage> one;
    // Wrapped in an object of its own because read works on a named field; this way null is
    // accepted and a wrong entry is reported under the list's name.
    in.read(json{{"load_average", l}}, "load_average", &one);
    ctx->loadAverage.push_back(one);
  }
  if (!c.contains("bandwidth") || !c["bandwidth"].is_array()) return void(in.fail("bandwidth"));
  for (const json& b : c["bandwidth"]) {
    double bytes = 0;
    MemoryRates rates;
    in.read(b, "bytes", &bytes);
    in.read(b, "fill_gb_per_s", &rates.fillGbPerSecond);
    in.read(b, "copy_gb_per_s", &rates.copyGbPerSecond);
    if (!in.ok()) return;
    // Checked before the conversion, which is undefined for a value out of range and would cut off
    // a fraction: 4096.5 is refused. Up to 1e15 a double holds whole numbers exactly, so nothing
    // is lost.
    if (bytes < 0 || bytes > 1e15 || bytes != std::floor(bytes)) return void(in.fail("bytes"));
    rates.bytes = size_t(bytes);
    ctx->bandwidth.push_back(rates);
  }
  in.read(c, "seed", &ctx->seed);
  in.read(c, "threshold_percent", &ctx->thresholdPercent);
}

}  // namespace

// The result is reset first, so nothing of an earlier value remains; on false it may be partly
// filled and should not be used.
bool fromJson(const json& j, CaseResult* c, std::string* error) {
  Reader in(error);
  *c = CaseResult{};
  readRunCase(in, j, c);
  return in.ok();
}

// Expects the run's form, with a list of loads, a seed and a threshold; a repetition's context
// fails here.
bool fromJson(const json& j, Context* ctx, std::string* error) {
  Reader in(error);
  *ctx = Context{};
  readRunContext(in, j, ctx);
  return in.ok();
}

bool fromJson(const json& j, Run* run, std::string* error) {
  Reader in(error);
  *run = Run{};
  in.read(j, "version", &run->version);
  if (j.is_object() && j.contains("uid")) in.read(j, "uid", &run->uid);
  if (j.is_object() && j.contains("label")) in.read(j, "label", &run->label);
  readRunContext(in, in.object(j, "context"), &run->context);
  // Stops before `j` is indexed directly; reading the version has already shown it to be an
  // object.
  if (!in.ok()) return false;
  if (j.contains("system")) {
    System system;
    // The nested reader gets the same error string, so its reason reaches the caller unchanged.
    if (!fromJson(j["system"], &system, error)) return false;
    run->system = system;
  }
  if (!j.contains("cases") || !j["cases"].is_array()) return in.fail("cases"), false;
  for (const json& c : j["cases"]) {
    CaseResult k;
    readRunCase(in, c, &k);
    // Checked after each case, so the list holds only cases that were read completely.
    if (!in.ok()) return false;
    run->cases.push_back(std::move(k));
  }
  return true;
}

}  // namespace bench
