/*
 * Checks how the desktop device record is put together from tool output, environment variables and
 * system files. Most tests hand collect_desktop_device_info a fake system built from maps, so each
 * fallback can be forced without touching the real machine. The same record is then followed
 * through its JSON form and back, and the parser for KEY=value files is tested on its own. The
 * last test runs the registered command against the live system, so it checks only what holds on
 * any Linux machine, plus equality with a fresh collection.
 */
#include "device/device_info.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "lib/dispatcher.h"

namespace lumo::device {
namespace {

// 32 lowercase hexadecimal digits, the form of a valid /etc/machine-id.
constexpr const char* kMachineId = "0123456789abcdef0123456789abcdef";

// A system made of tables: tool outputs by command line, environment, files. It also records
// which tools were asked, in order.
struct FakeSystem {
  std::map<std::string, std::string> tools;  // "hostname" or "hostnamectl --pretty" -> output
  std::map<std::string, std::string> env;
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;

  // The three functions capture this, so the FakeSystem must stay alive and in place for as long
  // as the returned sources are used.
  DeviceSources sources() {
    DeviceSources s;
    s.run_tool = [this](const std::string& program, const std::vector<std::string>& args) {
      std::string line = program;
      // Arguments are joined with single spaces to form the map key: hostnamectl with {"--pretty"}
      // is looked up as "hostnamectl --pretty".
      for (const auto& arg : args)
        line += " " + arg;
      // Recorded before the lookup, so a tool that fails still counts as asked.
      asked.push_back(line);
      const auto found = tools.find(line);
      return found == tools.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    s.env = [this](const std::string& name) {
      const auto found = env.find(name);
      return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    s.read_file = [this](const std::filesystem::path& path) {
      const auto found = files.find(path.string());
      return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    return s;
  }
};

struct NameCase {
  const char* name;
  // Filled by position in the table below: tools, then env, then files. The asked list is left out
  // and starts empty.
  FakeSystem system;
  std::string device_name;
  // The tool command lines expected to run, in order.
  std::vector<std::string> asked;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.name;
}

class DeviceNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(DeviceNameTest, FollowsTheFallbackChain) {
  // A copy, because the parameter is const while sources() is not, and the run writes into asked.
  NameCase c = GetParam();
  const auto info = collect_desktop_device_info(c.system.sources());
  EXPECT_EQ(info.device_name, c.device_name);
  // Comparing the whole list also proves that no further tool is started once a name has been
  // found.
  EXPECT_EQ(c.system.asked, c.asked);
}

// The expected calls when hostnamectl, /etc/machine-info or HOSTNAME gives the name. Only when all
// three fail is the hostname tool run, as in the list that follows.
const std::vector<std::string> kPrettyOnly = {"hostnamectl --pretty"};
const std::vector<std::string> kPrettyThenHostname = {"hostnamectl --pretty", "hostname"};

// The order of the chain is hostnamectl, PRETTY_HOSTNAME in /etc/machine-info, the HOSTNAME
// variable, the hostname tool, then the fixed "Lumo Desktop". A blank value is skipped, but one
// that is merely padded is kept with its spaces: " \t " falls through to "ana-lt", while "  padded
// host \t" is answered unchanged. A HOSTNAME holding the byte 0xFF is not valid UTF-8 and is
// skipped too.
INSTANTIATE_TEST_SUITE_P(
    Chain, DeviceNameTest,
    testing::Values(NameCase{"PrettyHostName",
                             {{{"hostnamectl --pretty", "Ana's Laptop"}, {"hostname", "ana-lt"}},
                              {{"HOSTNAME", "env-host"}},
                              {{"/etc/machine-info", "PRETTY_HOSTNAME=\"From File\"\n"}}},
                             "Ana's Laptop",
                             kPrettyOnly},
                    NameCase{"MachineInfoWhenHostnamectlFails",
                             {{{"hostname", "ana-lt"}},
                              {{"HOSTNAME", "env-host"}},
                              {{"/etc/machine-info",
                                "# set by hostnamed\nPRETTY_HOSTNAME=\"Ana \\\"A\\\"\"\n"}}},
                             "Ana \"A\"",
                             kPrettyOnly},
                    NameCase{"BlankMachineInfoFallsThrough",
                             {{},
                              {{"HOSTNAME", "env-host"}},
                              {{"/etc/machine-info", "PRETTY_HOSTNAME=\"   \"\nCHASSIS=laptop\n"}}},
                             "env-host",
                             kPrettyOnly},
                    NameCase{"PaddedHostnameKeptAsItIs",
                             {{{"hostname", "ana-lt"}}, {{"HOSTNAME", "  padded host \t"}}, {}},
                             "  padded host \t",
                             kPrettyOnly},
                    NameCase{"BlankHostnameSkipped",
                             {{{"hostname", "ana-lt"}}, {{"HOSTNAME", " \t "}}, {}},
                             "ana-lt",
                             kPrettyThenHostname},
                    NameCase{"EmptyHostnameSkipped",
                             {{{"hostname", "ana-lt"}}, {{"HOSTNAME", ""}}, {}},
                             "ana-lt",
                             kPrettyThenHostname},
                    NameCase{"HostnameNotUtf8Skipped",
                             {{{"hostname", "ana-lt"}}, {{"HOSTNAME", "bad\xFF"}}, {}},
                             "ana-lt",
                             kPrettyThenHostname},
                    NameCase{"HostnameToolWhenNoEnvironment",
                             {{{"hostname", "ana-lt"}}, {}, {}},
                             "ana-lt",
                             kPrettyThenHostname},
                    NameCase{"EverythingFails", {}, "Lumo Desktop", kPrettyThenHostname}),
    [](const auto& info) { return std::string(info.param.name); });

struct TypeCase {
  const char* name;
  std::map<std::string, std::string> files;
  const char* device_type;
};

void PrintTo(const TypeCase& c, std::ostream* out) {
  *out << c.name;
}

class DeviceTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(DeviceTypeTest, NamesTheSystemVersion) {
  FakeSystem system;
  // Only files are filled in, so the device name falls back to its default and plays no part here.
  system.files = GetParam().files;
  EXPECT_EQ(collect_desktop_device_info(system.sources()).device_type, GetParam().device_type);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, DeviceTypeTest,
    testing::Values(
        TypeCase{"Quoted",
                 {{"/etc/os-release",
                   "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                   "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n"}},
                 "Linux 12"},
        TypeCase{
            "Unquoted", {{"/etc/os-release", "NAME=Ubuntu\nVERSION_ID=22.04\n"}}, "Linux 22.04"},
        TypeCase{
            "SingleQuotedPadded", {{"/etc/os-release", "VERSION_ID=' 14.5 '\n"}}, "Linux 14.5"},
        TypeCase{"VendorCopy", {{"/usr/lib/os-release", "VERSION_ID=\"39\"\n"}}, "Linux 39"},
        TypeCase{"EtcWins",
                 {{"/etc/os-release", "VERSION_ID=1\n"}, {"/usr/lib/os-release", "VERSION_ID=2\n"}},
                 "Linux 1"},
        TypeCase{"NoVersion",
                 {{"/etc/os-release", "NAME=\"Arch Linux\"\nBUILD_ID=rolling\n"}},
                 "Linux unknown"},
        TypeCase{"EmptyVersion", {{"/etc/os-release", "VERSION_ID=\"\"\n"}}, "Linux unknown"},
        TypeCase{"NoFile", {}, "Linux unknown"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UniqueId, ComesFromTheMachineId) {
  // Pairs of file content and expected id, where nullopt means no file. A final newline is
  // dropped, and what remains must be exactly 32 hexadecimal digits. The id with "00" added has 34
  // characters and the one ending in g has a wrong digit, so both give an empty id, as does the
  // word "uninitialized".
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::string(kMachineId) + "\n", kMachineId},
      {std::string(kMachineId), kMachineId},
      {std::nullopt, ""},
      {"", ""},
      {"uninitialized\n", ""},
      {std::string(kMachineId) + "00\n", ""},
      {"0123456789abcdef0123456789abcdeg\n", ""},
  };
  for (const auto& [content, id] : cases) {
    FakeSystem system;
    // Without content no entry is made, so the missing file stays distinct from the empty one.
    if (content)
      system.files["/etc/machine-id"] = *content;
    EXPECT_EQ(collect_desktop_device_info(system.sources()).unique_id, id)
        << content.value_or("<none>");
  }
}

TEST(DeviceInfo, EverySourceMissing) {
  FakeSystem system;
  const auto info = collect_desktop_device_info(system.sources());
  // The unique id has no substitute value: it stays empty, unlike the name and the type.
  EXPECT_EQ(info, (DesktopDeviceInfo{"Lumo Desktop", "Linux unknown", "linux", ""}));
}

TEST(DeviceInfo, JsonKeepsTheKeyOrder) {
  const DesktopDeviceInfo info{"Ana's Laptop", "Linux 12", "linux", kMachineId};
  const auto json = to_json(info);
  // The dumped text is compared rather than a parsed value, because comparing objects could hide a
  // change in key order.
  EXPECT_EQ(json.dump(),
            "{\"deviceName\":\"Ana's Laptop\",\"deviceType\":\"Linux 12\",\"osType\":\"linux\","
            "\"uniqueId\":\"0123456789abcdef0123456789abcdef\"}");
  auto back = device_info_from_json(lumo::Json(json));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, info);

  auto missing = device_info_from_json(
      lumo::Json::parse(R"({"deviceName":"a","deviceType":"b","osType":"linux"})"));
  // Parsing refuses a record that lacks a field and names that field, instead of filling in an
  // empty string.
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "missing field `uniqueId`");
}

TEST(EnvFileValue, ReadsOsReleaseStyleAssignments) {
  struct Case {
    const char* text;
    std::optional<std::string> value;
  };
  // Inside double quotes a backslash is removed before a quote, backslash, dollar or backtick, but
  // \n stays as two characters. When a key is repeated the last assignment wins. "KEY=" is an
  // empty value, whereas "KEY" without an equals sign is no assignment at all. KEYS and KEY_ID
  // must not match KEY.
  const Case cases[] = {
      {"KEY=plain\n", "plain"},
      {"KEY=\"double quoted\"", "double quoted"},
      {"KEY='single \"kept\"'\n", "single \"kept\""},
      {"KEY=\"a\\\"b\\\\c\\$d\\`e\\nf\"\n", "a\"b\\c$d`e\\nf"},
      {"# KEY=commented\nOTHER=1\n", std::nullopt},
      {"KEYS=longer\nKEY_ID=x\n", std::nullopt},
      {"KEY=first\nKEY=second\n", "second"},
      {"  KEY = spaced \r\n", "spaced"},
      {"KEY=\n", ""},
      {"KEY", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(env_file_value(c.text, "KEY"), c.value) << c.text;
}

TEST(DeviceCommand, AnswersTheRecordOfThisMachine) {
  const auto commands = device_commands();
  ASSERT_EQ(commands.size(), 1u);
  const auto& command = commands.front();
  EXPECT_EQ(command.name, "get_desktop_device_info");
  EXPECT_EQ(command.mode, lib::CommandMode::Blocking);
  EXPECT_TRUE(command.args.empty());

  const lib::Json payload = lib::Json::object();
  // The body is called directly with an empty object, without going through a dispatcher, and
  // reads the real machine.
  auto answer = command.body({payload}, lib::CommandContext{});
  ASSERT_TRUE(answer.has_value());
  std::vector<std::string> keys;
  for (const auto& [key, value] : answer->items()) {
    keys.push_back(key);
    EXPECT_TRUE(value.is_string()) << key;
  }
  // These keys are in alphabetical order as well as in record order, so the check holds whether or
  // not the JSON type sorts its keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"deviceName", "deviceType", "osType", "uniqueId"}));
  // The name can't be empty, since the chain ends in a fixed text. The unique id may be, so its
  // content isn't checked here.
  EXPECT_FALSE(answer->at("deviceName").get<std::string>().empty());
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(answer->at("deviceType").get<std::string>().rfind("Linux ", 0), 0u);
  EXPECT_EQ(answer->at("osType"), "linux");
  // The page receives the same record the collector builds from the live system.
  EXPECT_EQ(*answer, lib::Json(to_json(collect_desktop_device_info(system_device_sources()))));
}

}  // namespace
}  // namespace lumo::device
