#include "plugin/commands/runners.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <type_traits>
#include <variant>

#include "base/exit.h"
#include "plugin/commands/service_commands.h"

namespace vaultry::plugin {
namespace {

using namespace vaultryv1;

// Keeps the options record it was sent and answers with an empty success.
template <typename Options>
struct RecordingSender : RequestSender<Options> {
  std::shared_ptr<Options> sent;
  SendResult Send(const std::shared_ptr<Options>& options) override {
    sent = options;
    auto response = std::make_shared<core::DetailedResponse>();
    response->StatusCode = 200;
    response->Result = Json::object();
    return SendResult{std::any(), response, Error()};
  }
};

// Runs one command whose runner sends nothing but records the options record.
// Credentials come from an external configuration without authentication, so the shared
// client is built without a host session.
struct Runners : ::testing::Test {
  StringReader in;
  StringWriter out, err;
  std::unique_ptr<terminal::UI> ui = terminal::NewUI(in, out, err);
  Utils utils{*ui};
  // Makes these utilities the ones the shared service client is set up with.
  std::unique_ptr<cli::Command> root = GetVaultryV1Command(utils);

  Runners() {
    core::ConfigSources sources;
    sources.environment = {"VAULTRY_AUTH_TYPE=noAuth", "VAULTRY_URL=http://127.0.0.1:9"};
    utils.SetConfigSources(sources);
    utils.SetInput(in);
  }

  // Runs `args` through a command built by `factory` around a runner with a recording
  // sender; returns the options record sent (nullptr when the run ended first) and the
  // exit status (0 when the run returned).
  template <typename Runner, typename Factory>
  std::pair<std::shared_ptr<typename Runner::Options>, int> Send(Factory factory,
                                                                 std::vector<std::string> args) {
    auto runner = std::make_shared<Runner>();
    auto sender = std::make_shared<RecordingSender<typename Runner::Options>>();
    runner->utils = &utils;
    runner->sender = sender;
    cli::Command tree("vaultry");
    tree.SetOutput(out, err);
    cli::Command& command = tree.AddCommand(factory(runner));
    args.insert(args.begin(), command.Name());
    int status = 0;
    ExitRecorder recorder;
    try {
      Error error = tree.Execute(args);
      if (!error.ok()) ADD_FAILURE() << error.message();
    } catch (const ExitCalled& e) {
      status = e.status;
    }
    return {sender->sent, status};
  }
};

// What an options record holds, read back field by field and keyed by the option that
// should have filled the field: texts as they are, numbers in decimal, lists joined by
// "|", decoded JSON as "object" or the number of records in the list.
template <typename Options>
std::map<std::string, std::string> Received(const Options& o) {
  std::map<std::string, std::string> got;
  auto text = [&](const char* option, const std::optional<std::string>& field) {
    if (field) got[option] = *field;
  };
  auto number = [&](const char* option, const std::optional<int64_t>& field) {
    if (field) got[option] = std::to_string(*field);
  };
  auto object = [&](const char* option, const auto& field) {
    if (field) got[option] = "object";
  };
  if constexpr (requires { o.SecretType; }) text("secret-type", o.SecretType);
  if constexpr (requires { o.ID; }) text("id", o.ID);
  if constexpr (requires { o.Policy; }) text("policy", o.Policy);
  if constexpr (requires { o.Action; }) text("action", o.Action);
  if constexpr (requires { o.Search; }) text("search", o.Search);
  if constexpr (requires { o.SortBy; }) text("sort-by", o.SortBy);
  if constexpr (requires { o.Limit; }) number("limit", o.Limit);
  if constexpr (requires { o.Offset; }) number("offset", o.Offset);
  if constexpr (requires { o.Groups; }) {
    if (o.Groups) {
      std::string joined;
      for (const std::string& group : *o.Groups) joined += (joined.empty() ? "" : "|") + group;
      got["groups"] = joined;
    }
  }
  if constexpr (requires { o.Metadata; }) object("metadata", o.Metadata);
  if constexpr (requires { o.EngineConfigOneOf; }) {
    object("engine-config-one-of", o.EngineConfigOneOf);
  }
  if constexpr (requires { o.SecretActionOneOf; }) object("body", o.SecretActionOneOf);
  if constexpr (requires { o.Resources; }) {
    if (o.Resources) got["resources"] = std::to_string(o.Resources->size());
  }
  return got;
}

// A valid value of each JSON option, by the model it is decoded into, and what the
// record then holds.
const std::map<std::string, std::pair<std::string, std::string>> kJsonSamples = {
    {"CollectionMetadata",
     {R"({"collection_type":"application/vnd.zelvor.vaultry.secret+json","collection_total":1})",
      "object"}},
    {"EngineConfigOneOf", {R"({"api_key":"k"})", "object"}},
    {"SecretActionOneOf", {R"({"payload":"p"})", "object"}},
    {"SecretPolicyRotation",
     {R"([{"type":"application/vnd.zelvor.vaultry.secret.policy+json",)"
      R"("rotation":{"interval":1,"unit":"day"}},{"rotation":{"interval":2,"unit":"month"}}])",
      "2"}},
    {"SecretResource", {R"([{"name":"a","payload":"p"},{"name":"b"}])", "2"}},
    {"SecretGroupResource", {R"([{"name":"g"},{"name":"h"}])", "2"}},
    {"SecretGroupMetadataUpdatable", {R"([{"name":"g"},{"name":"h"}])", "2"}},
    {"SecretMetadata", {R"([{"name":"m"},{"name":"n"}])", "2"}},
};

// Runs the command of `factory` twice, with every option of its table and with only the
// required ones, each given a value of its own, and expects every option given, and no
// other, in the record the sender receives.
template <typename Runner>
void ExpectEveryOptionGivenIsSent(Runners& fixture, CommandPtr (*factory)(std::shared_ptr<Runner>),
                                  const std::string& command) {
  for (bool all : {true, false}) {
    std::vector<std::string> args;
    std::map<std::string, std::string> expected;
    int number = 40;
    for (const OptionRow<Runner>& row : Runner::kOptions) {
      if (!all && row.need == kOptional) continue;
      std::string name(row.name);
      std::string value;
      std::visit(
          [&](const auto& copy) {
            using Copy = std::decay_t<decltype(copy)>;
            using Value = std::decay_t<decltype(std::declval<Runner&>().*copy.field)>;
            if constexpr (std::is_same_v<Copy, JsonCopy<Runner, typename Runner::Options>>) {
              const auto& [json, held] = kJsonSamples.at(copy.model);
              value = json;
              expected[name] = held;
            } else if constexpr (std::is_same_v<Value, int64_t>) {
              value = std::to_string(++number);
              expected[name] = value;
            } else if constexpr (std::is_same_v<Value, std::string>) {
              value = name + " value";
              expected[name] = value;
            } else {
              value = name + "-1," + name + "-2";
              expected[name] = name + "-1|" + name + "-2";
            }
          },
          row.copy);
      args.insert(args.end(), {"--" + name, value});
    }
    fixture.err.clear();
    auto [sent, status] = fixture.template Send<Runner>(factory, args);
    ASSERT_EQ(0, status) << command << "\n" << fixture.err.str();
    ASSERT_TRUE(sent) << command;
    EXPECT_EQ(expected, Received(*sent)) << command << (all ? " with every option" : "");
  }
}

TEST_F(Runners, EveryOptionGivenReachesTheRecordSent) {
  ExpectEveryOptionGivenIsSent(*this, GetListAllSecretsCommand, "all-secrets");
  ExpectEveryOptionGivenIsSent(*this, GetGetConfigCommand, "config");
  ExpectEveryOptionGivenIsSent(*this, GetPutConfigCommand, "config-update");
  ExpectEveryOptionGivenIsSent(*this, GetGetPolicyCommand, "policy");
  ExpectEveryOptionGivenIsSent(*this, GetPutPolicyCommand, "policy-update");
  ExpectEveryOptionGivenIsSent(*this, GetGetSecretCommand, "secret");
  ExpectEveryOptionGivenIsSent(*this, GetCreateSecretCommand, "secret-create");
  ExpectEveryOptionGivenIsSent(*this, GetDeleteSecretCommand, "secret-delete");
  ExpectEveryOptionGivenIsSent(*this, GetGetSecretGroupCommand, "secret-group");
  ExpectEveryOptionGivenIsSent(*this, GetCreateSecretGroupCommand, "secret-group-create");
  ExpectEveryOptionGivenIsSent(*this, GetDeleteSecretGroupCommand, "secret-group-delete");
  ExpectEveryOptionGivenIsSent(*this, GetUpdateSecretGroupMetadataCommand,
                               "secret-group-metadata-update");
  ExpectEveryOptionGivenIsSent(*this, GetListSecretGroupsCommand, "secret-groups");
  ExpectEveryOptionGivenIsSent(*this, GetGetSecretMetadataCommand, "secret-metadata");
  ExpectEveryOptionGivenIsSent(*this, GetUpdateSecretMetadataCommand, "secret-metadata-update");
  ExpectEveryOptionGivenIsSent(*this, GetUpdateSecretCommand, "secret-update");
  ExpectEveryOptionGivenIsSent(*this, GetListSecretsCommand, "secrets");
}

TEST_F(Runners, OnlyOptionsGivenAreCopiedAndGivenOnesEvenWhenEmptyOrZero) {
  auto [all, status] = Send<ListAllSecretsCommandRunner>(GetListAllSecretsCommand, {});
  ASSERT_EQ(0, status) << err.str();
  ASSERT_TRUE(all);
  EXPECT_FALSE(all->Limit || all->Offset || all->Search || all->SortBy || all->Groups);

  auto [list, status2] = Send<ListSecretsCommandRunner>(
      GetListSecretsCommand, {"--secret-type", "", "--limit", "0x10", "--offset", "0"});
  ASSERT_EQ(0, status2) << err.str();
  EXPECT_EQ("", list->SecretType.value());
  EXPECT_EQ(16, list->Limit.value());
  EXPECT_EQ(0, list->Offset.value());

  auto [groups, status3] = Send<ListAllSecretsCommandRunner>(
      GetListAllSecretsCommand, {"--groups", "a,b", "--groups", "c", "--sort-by", "name"});
  ASSERT_EQ(0, status3) << err.str();
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), groups->Groups.value());
  EXPECT_EQ("name", groups->SortBy.value());
  EXPECT_FALSE(groups->Search);
}

TEST_F(Runners, JsonOptionsAreDecodedIntoTheirModels) {
  auto [create, status] = Send<CreateSecretCommandRunner>(
      WrapGetCreateSecretCommand, {"--secret-type", "arbitrary", "--resources",
                                   R"([{"name":"n","payload":"p"},{"name":"m"}])"});
  ASSERT_EQ(0, status) << err.str();
  ASSERT_TRUE(create->Metadata);  // the wrapper's preset
  EXPECT_EQ("application/vnd.zelvor.vaultry.secret+json", create->Metadata->CollectionType);
  ASSERT_EQ(2u, create->Resources->size());
  EXPECT_EQ(R"({"name":"m"})", WriteJSON((*create->Resources)[1]->ToJSON()));

  // The body is decoded into the merged action record, whatever the action says.
  auto [update, status2] = Send<UpdateSecretCommandRunner>(
      GetUpdateSecretCommand, {"--secret-type", "username_password", "--id", "i", "--action",
                               "rotate", "--body", R"({"password":"x","service_id":"s"})"});
  ASSERT_EQ(0, status2) << err.str();
  EXPECT_EQ(R"({"password":"x","service_id":"s"})", WriteJSON(update->SecretActionOneOf->ToJSON()));
}

TEST_F(Runners, JsonOptionFailuresNameTheFirstBadOptionAndSendNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--resources", R"({"name":"x"})"}, "json-parsing-error"},
      {{"--resources", "[1,"}, "json-parsing-error"},
      {{"--resources", R"([{"name":7}])"}, "model-parsing-error"},
      {{"--resources", "null"}, "model-parsing-error"},
      // metadata is visited before resources.
      {{"--resources", "[", "--metadata", "{"}, "json-parsing-error"},
      {{"--resources", "@/nonexistent/resources.json"}, "file-reading-error"},
  };
  for (const Case& c : cases) {
    err.clear();
    std::vector<std::string> args = {"--secret-type", "arbitrary"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto [sent, status] = Send<CreateSecretCommandRunner>(WrapGetCreateSecretCommand, args);
    EXPECT_EQ(1, status) << c.args[1];
    EXPECT_FALSE(sent) << c.args[1];
    EXPECT_NE(std::string::npos, err.str().find(c.message)) << c.args[1] << "\n" << err.str();
  }
  // Both malformed: the failure is about metadata.
  err.clear();
  Send<CreateSecretCommandRunner>(WrapGetCreateSecretCommand,
                                  {"--secret-type", "a", "--resources", "[", "--metadata", "{"});
  EXPECT_NE(std::string::npos, err.str().find("json-parsing-error")) << err.str();
}

TEST_F(Runners, OptionValueFromStandardInput) {
  in.str(R"([{"name":"from-stdin","payload":"secret"}])");
  auto [create, status] = Send<CreateSecretCommandRunner>(
      WrapGetCreateSecretCommand, {"--secret-type", "arbitrary", "--resources", "@-"});
  ASSERT_EQ(0, status) << err.str();
  EXPECT_EQ(R"({"name":"from-stdin","payload":"secret"})",
            WriteJSON((*create->Resources)[0]->ToJSON()));
}

TEST_F(Runners, TheSharedClientCarriesTheOriginalUserAgentHeader) {
  auto [sent, status] = Send<ListSecretGroupsCommandRunner>(GetListSecretGroupsCommand, {});
  ASSERT_EQ(0, status) << err.str();
  ASSERT_TRUE(SharedServiceClient());
  const auto& headers = SharedServiceClient()->Service()->DefaultHeaders;
  ASSERT_TRUE(headers);
  EXPECT_EQ((http::Header{{"X-Original-User-Agent", {"vaultry/0.0.10"}}}), *headers);
  EXPECT_EQ("http://127.0.0.1:9", SharedServiceClient()->GetServiceURL());
}

}  // namespace
}  // namespace vaultry::plugin
