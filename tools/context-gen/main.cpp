// lumo-context-gen: compiles the application configuration and the front end's build output
// into C++ (see framework/context/README.md).
//
//   lumo-context-gen --config app.config.json --permissions DIR [--permissions DIR ...]
//                    --assets DIR --out DIR --symbol NAME --gperf PATH [--dev] [--dev-csp]
//
// Capability files are read from the "capabilities" folder beside the configuration file.
// Outputs (each rewritten only when it changes): OUT/context.cpp, OUT/asset_keys.inc and the
// Brotli streams under OUT/assets/.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "asset_pack.h"
#include "emit_code.h"
#include "lumo/framework/context.h"
#include "lumo/record/reader.h"

// Handed to posix_spawnp so that gperf inherits this process's environment; POSIX leaves the
// declaration to the program.
extern char** environ;

namespace fs = std::filesystem;
using lumo::fail;
using lumo::Result;
using nlohmann::json;

namespace {

// An empty config, assets, out or symbol means the option was not given, and parse_options rejects
// that. The permission folders may stay empty.
struct Options {
  fs::path config;
  std::vector<fs::path> permission_dirs;
  fs::path assets;
  fs::path out;
  std::string symbol;
  std::string gperf = "gperf";
  bool development = false;
  bool dev_csp = false;
};

// The two flags stand alone; every other option takes the next argument as its value. A repeated
// option replaces the earlier value, except --permissions, which adds a folder each time.
Result<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Advances the loop's own `i`, so the value is not read again as an option: with --out at 1,
    // it returns argv[2] and the loop goes on at 3. A value that starts with dashes is taken as it
    // is.
    auto value = [&]() -> Result<std::string> {
      if (i + 1 >= argc)
        return fail(arg + " needs a value");
      return std::string(argv[++i]);
    };
    Result<std::string> v;
    if (arg == "--dev") {
      options.development = true;
      continue;
    }
    if (arg == "--dev-csp") {
      options.dev_csp = true;
      continue;
    }
    v = value();
    if (!v)
      return fail(v.error());
    if (arg == "--config")
      options.config = *v;
    else if (arg == "--permissions")
      options.permission_dirs.emplace_back(*v);
    else if (arg == "--assets")
      options.assets = *v;
    else if (arg == "--out")
      options.out = *v;
    else if (arg == "--symbol")
      options.symbol = *v;
    else if (arg == "--gperf")
      options.gperf = *v;
    else
      return fail("unknown option " + arg);
  }
  if (options.config.empty() || options.assets.empty() || options.out.empty() ||
      options.symbol.empty())
    return fail(std::string("--config, --assets, --out and --symbol are required"));
  for (const char c : options.symbol) {
    // The cast keeps bytes above 127 inside the range std::isalnum is defined for.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return fail("--symbol must be a C identifier: " + options.symbol);
  }
  return options;
}

Result<json> read_json(const fs::path& file) {
  auto text = lumo::context_gen::read_file(file);
  if (!text)
    return fail(text.error());
  auto parsed = lumo::record::parse_rejecting_duplicates(*text);
  // The parser sees only the text, so the file name is put in front of its message here.
  if (!parsed)
    return fail(file.string() + ": " + parsed.error());
  return parsed;
}

// Every *.json file of a folder, sorted by name; a missing folder gives none.
Result<std::vector<json>> read_folder(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  // With an error code the test does not throw, and a path that is no directory gives an empty
  // list too.
  if (!fs::is_directory(folder, error))
    return std::vector<json>{};
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json")
      files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the generated text the same from run to run,
  // which write_if_changed relies on to leave files alone.
  std::sort(files.begin(), files.end());
  std::vector<json> out;
  for (const auto& file : files) {
    auto value = read_json(file);
    if (!value)
      return fail(value.error());
    out.push_back(std::move(*value));
  }
  return out;
}

// Starts gperf directly, without a shell, so spaces in paths need no quoting, and waits for it to
// finish. A name without a slash is looked up in PATH.
Result<void> run_gperf(const std::string& gperf, const fs::path& input, const fs::path& output) {
  // These strings must outlive the spawn call, since `args` only points into them.
  const std::string input_text = input.string();
  const std::string output_arg = "--output-file=" + output.string();
  std::vector<char*> args{const_cast<char*>(gperf.c_str()), const_cast<char*>(output_arg.c_str()),
                          const_cast<char*>(input_text.c_str()), nullptr};
  pid_t child = 0;
  // The spawn call returns an error number, not -1, so anything other than zero is a failure.
  if (posix_spawnp(&child, gperf.c_str(), nullptr, nullptr, args.data(), environ) != 0)
    return fail("cannot run " + gperf);
  int status = 0;
  // The exit status has meaning only after a normal exit, so WIFEXITED is tested first; a child
  // killed by a signal counts as failed.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fail(gperf + " failed on " + input_text);
  return {};
}

// Runs from input to output: read and check the configuration, pack the assets, build the key
// lookup, then write context.cpp last. The first error ends the run, and files written by earlier
// steps stay in place.
Result<void> generate(const Options& options) {
  lumo::framework::ContextSources sources;
  sources.development = options.development;
  sources.dev_csp = options.dev_csp;
  auto config = read_json(options.config);
  if (!config)
    return fail(config.error());
  sources.config = std::move(*config);
  auto capabilities = read_folder(options.config.parent_path() / "capabilities");
  if (!capabilities)
    return fail(capabilities.error());
  sources.capability_files = std::move(*capabilities);
  for (const auto& folder : options.permission_dirs) {
    auto manifests = read_folder(folder);
    if (!manifests)
      return fail(manifests.error());
    for (auto& manifest : *manifests)
      sources.permission_files.push_back(std::move(manifest));
  }
  // The same reading the executable does at start-up; a bad configuration stops the build here.
  if (auto context = lumo::framework::build_app_context(sources); !context)
    return fail(options.config.string() + ": " + context.error());

  auto assets = lumo::context_gen::pack_assets(options.assets, options.out / "assets");
  if (!assets)
    return fail(assets.error());

  const std::string keys = lumo::context_gen::gperf_keys(*assets);
  // Without assets there are no keys, so gperf is not run and asset_keys.inc is not touched.
  if (!keys.empty()) {
    const fs::path gperf_input = options.out / "asset_keys.gperf";
    const fs::path generated = options.out / "asset_keys.inc";
    // gperf writes to a side file because it would otherwise rewrite asset_keys.inc on every run.
    // Comparing the text afterwards leaves an unchanged file, and whatever is built from it,
    // alone.
    const fs::path fresh = options.out / "asset_keys.inc.new";
    if (auto written = lumo::context_gen::write_if_changed(gperf_input, keys); !written)
      return fail(written.error());
    if (auto ran = run_gperf(options.gperf, gperf_input, fresh); !ran)
      return fail(ran.error());
    auto text = lumo::context_gen::read_file(fresh);
    if (!text)
      return fail(text.error());
    std::error_code ignored;
    // The text is already in memory, so a failed removal does not stop the run.
    fs::remove(fresh, ignored);
    if (auto written = lumo::context_gen::write_if_changed(generated, *text); !written)
      return fail(written.error());
  }

  // Built from the same `sources` that passed build_app_context, as one object with three keys.
  // Each inner pair starts with a string, which makes the JSON library read the list as an object
  // and not as an array.
  const json compiled_in = {{"config", sources.config},
                            {"capabilities", sources.capability_files},
                            {"permissions", sources.permission_files}};
  auto source = lumo::context_gen::context_source(*assets, options.symbol, compiled_in.dump(),
                                                  options.development, options.dev_csp);
  if (!source)
    return fail(source.error());
  return lumo::context_gen::write_if_changed(options.out / "context.cpp", *source);
}

}  // namespace

// Exits with 2 for a bad command line and 1 when generation fails, so a build script can tell them
// apart.
int main(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "lumo-context-gen: " << options.error() << "\n";
    return 2;
  }
  if (auto done = generate(*options); !done) {
    std::cerr << "lumo-context-gen: " << done.error() << "\n";
    return 1;
  }
  return 0;
}
