/*
 * Checks how the models are read from JSON, how they are written back, and how decoding fails.
 * Most tests send a literal through Decode, which parses the text and runs a model's unmarshaller,
 * and then compare Write(model->ToJSON()) with an exact string, so member order, null handling and
 * date form are all pinned. The later tests hold the other routes to the same JSON (TreeForm,
 * DecodeCollectionForm and IsWrittenSecretResource) against that decode-and-write route, which
 * serves as the reference. The tests share no state, so they can run in any order.
 */
#include "vaultry/models.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <utility>

#include "base/json_parser.h"
#include "base/json_writer.h"

namespace vaultry::vaultryv1 {
namespace {

// Decodes a JSON text the way the client decodes an answer.
template <typename R, typename D>
Error Decode(const std::string& text, std::shared_ptr<R>& result, core::ModelDecoder<D> decoder) {
  // The parsed tree lives only until this function returns, so a test that reads the model
  // afterwards also relies on the model holding its values by itself.
  Result<JsonTree> doc = ParseJsonTree(text);
  // EXPECT and not ASSERT, because a gtest ASSERT can only stand in a function that returns void.
  // The texts given here have to be valid JSON; only the decoding step is meant to fail.
  EXPECT_TRUE(doc.ok()) << text;
  return core::UnmarshalModel(doc->root(), "", result, decoder);
}

// OrderedJson keeps the order in which ToJSON added the members, so the strings compared below
// also fix that order.
std::string Write(const OrderedJson& value) { return WriteJSON(value); }

// The output differs from the input in known ways: "unknown" is dropped and dates are brought to
// milliseconds. 07.123456Z becomes 07.123Z, 05:06Z becomes 05:06:00.000Z, the date with a blank
// and no zone gets a T and a Z, and an offset of +02:00 is kept rather than converted.
TEST(Models, SecretResourcesDecodeIntoTheMergedRecordAndWriteBack) {
  const std::string item =
      R"({"type":"t","id":"i","name":"n","description":"d","secret_group_id":"g",)"
      R"("labels":["a","b"],"state":1,"state_description":"Active",)"
      R"("secret_type":"username_password","crn":"c","creation_date":"2021-03-04T05:06:07+02:00",)"
      R"("created_by":"me","last_update_date":"2021-03-04 05:06:07",)"
      R"("versions":[{"id":"v1","creation_date":"2021-03-04T05:06:07.123456Z","auto_rotated":false}],)"
      R"("username":"u","password":"p","next_rotation_date":"2021-04-04T05:06Z","unknown":1})";
  std::shared_ptr<GetSecret> got;
  ASSERT_TRUE(Decode(R"({"metadata":{"collection_type":"x","collection_total":1},"resources":[)" +
                         item + "]}",
                     got, UnmarshalGetSecret)
                  .ok());
  // The list holds its elements by interface, so the fields can be reached only after a cast to
  // the merged record. The cast gives null for another type, which the next line turns into a stop
  // before the pointer is used.
  auto* secret = dynamic_cast<SecretResource*>((*got->Resources)[0].get());
  ASSERT_NE(nullptr, secret);
  EXPECT_EQ("u", secret->Username);
  EXPECT_EQ("p", secret->Password);
  // A key the document lacks leaves its field unset, which is why "payload" is also missing from
  // the text expected below.
  EXPECT_FALSE(secret->Payload.has_value());
  EXPECT_EQ(
      R"({"metadata":{"collection_type":"x","collection_total":1},"resources":[{"type":"t","id":"i",)"
      R"("name":"n","description":"d","secret_group_id":"g","labels":["a","b"],"state":1,)"
      R"("state_description":"Active","secret_type":"username_password","crn":"c",)"
      R"("creation_date":"2021-03-04T05:06:07.000+02:00","created_by":"me",)"
      R"("last_update_date":"2021-03-04T05:06:07.000Z","versions":[{"id":"v1",)"
      R"("creation_date":"2021-03-04T05:06:07.123Z","auto_rotated":false}],"username":"u",)"
      R"("password":"p","next_rotation_date":"2021-04-04T05:06:00.000Z"}]})",
      Write(got->ToJSON()));
}

// Covers fields that accept more than one kind of value: ttl comes once as a number and once as a
// text, and each must keep the kind it came with.
TEST(Models, AnyTypedFieldsAndListsKeepTheirForm) {
  std::shared_ptr<SecretResource> a, b;
  ASSERT_TRUE(Decode(R"({"ttl":3600,"secret_data":{"z":1,"a":[true,null]},"versions":null})", a,
                     UnmarshalSecretResource)
                  .ok());
  ASSERT_TRUE(Decode(R"({"ttl":"1h","versions":[],"labels":[]})", b, UnmarshalSecretResource).ok());
  EXPECT_TRUE(a->TTL->is_number());
  EXPECT_EQ("1h", b->TTL->get<std::string>());
  // A null list decodes like an absent one, while [] decodes to a list that is present and empty.
  // The two differ in the record even though neither is written.
  EXPECT_FALSE(a->Versions.has_value());
  EXPECT_TRUE(b->Versions.has_value() && b->Versions->empty());
  // Members inside secret_data come back sorted, so the z, a of the input is written as a, z.
  EXPECT_EQ(R"({"secret_data":{"a":[true,null],"z":1},"ttl":3600})", Write(a->ToJSON()));
  EXPECT_EQ(R"({"ttl":"1h"})", Write(b->ToJSON()));  // empty lists are left out
}

// Default-built models show which fields are written even when unset: those appear as null and the
// others vanish. The rule belongs to each model and not to the key, since CreateSecret writes
// "resources":null where ListSecrets leaves the key out.
TEST(Models, AbsentFieldsWrittenAsNullOrLeftOut) {
  EXPECT_EQ(R"({"name":null})", Write(SecretMetadata().ToJSON()));
  EXPECT_EQ("{}", Write(SecretGroupMetadataUpdatable().ToJSON()));
  // The merged record may stand for a resource of any secret type, so it leaves out even the name,
  // whereas the single-type resource on the next line writes it as null.
  EXPECT_EQ("{}", Write(SecretResource().ToJSON()));
  EXPECT_EQ(R"({"name":null})", Write(SecretResourceIamSecretResource().ToJSON()));
  EXPECT_EQ(R"({"collection_type":null,"collection_total":null})",
            Write(CollectionMetadata().ToJSON()));
  EXPECT_EQ(R"({"metadata":null,"resources":null})", Write(CreateSecret().ToJSON()));
  EXPECT_EQ(R"({"metadata":null})", Write(ListSecrets().ToJSON()));
  EXPECT_EQ("{}", Write(GetSecretPoliciesOneOf().ToJSON()));
  EXPECT_EQ(R"({"id":null,"type":null,"rotation":null})",
            Write(GetSecretPoliciesOneOfResourcesItem().ToJSON()));
  EXPECT_EQ(R"({"api_key":null})", Write(IamSecretEngineRootConfig().ToJSON()));
  EXPECT_EQ(R"({"password":null})",
            Write(SecretActionOneOfRotateUsernamePasswordSecretBody().ToJSON()));

  SecretResourceUsernamePasswordSecretResource up;
  up.Name = "n";
  up.Password = "p";
  up.Username = "u";
  // A default DateTime is the epoch, a real instant, and it is written as such: what counts is
  // that the field was set, not its value. The fields are also assigned in another order than they
  // are written, which shows that the model decides the order.
  up.ExpirationDate = core::DateTime{};
  EXPECT_EQ(
      R"({"name":"n","username":"u","password":"p","expiration_date":"1970-01-01T00:00:00.000Z"})",
      Write(up.ToJSON()));
}

// A secret group differs from the other records in that it keeps keys it does not know, readable
// through GetProperty and written back by ToJSON.
TEST(Models, SecretGroupKeepsExtraKeys) {
  std::shared_ptr<SecretGroupResource> group;
  ASSERT_TRUE(
      Decode(R"({"name":"g","x":{"b":1,"a":2},"id":"i","creation_date":"2021-03-04T05:06:07Z",)"
             R"("a":null})",
             group, UnmarshalSecretGroupResource)
          .ok());
  // The known keys are fields, not extra properties.
  EXPECT_EQ(std::nullopt, group->GetProperty("name"));
  EXPECT_EQ(std::nullopt, group->GetProperty("id"));
  EXPECT_EQ(std::nullopt, group->GetProperty("creation_date"));
  // An extra key whose value is null is found as a JSON null. That is distinct from nullopt, which
  // means that there is no such extra key.
  EXPECT_EQ(Json(nullptr), group->GetProperty("a"));
  // Known and extra keys are sorted together here, and the nested object as well: "a" comes first
  // although the input had it last, and x's b, a turns into a, b.
  EXPECT_EQ(R"({"a":null,"creation_date":"2021-03-04T05:06:07.000Z","id":"i","name":"g",)"
            R"("x":{"a":2,"b":1}})",
            Write(group->ToJSON()));

  // A known field overrides an extra entry of the same key.
  SecretGroupResource made;
  // Before the first SetProperty there is no set of extra properties at all, which is reported as
  // nullopt and not as an empty map.
  EXPECT_FALSE(made.GetProperties().has_value());
  made.SetProperty("name", "extra");
  made.SetProperty("zz", 1);
  made.Name = "known";
  EXPECT_EQ(R"({"name":"known","zz":1})", Write(made.ToJSON()));
}

TEST(Models, PoliciesEngineConfigAndActions) {
  std::shared_ptr<GetSecretPoliciesOneOf> policies;
  ASSERT_TRUE(
      Decode(
          R"({"metadata":{"collection_type":"p","collection_total":1},"resources":[{"id":"i",)"
          R"("type":"application/vnd.zelvor.vaultry.secret.policy+json","rotation":{"interval":1,"unit":"day"},)"
          R"("updated_by":"me"}]})",
          policies, UnmarshalGetSecretPoliciesOneOf)
          .ok());
  // The policy's members follow the model's order, not the input's: "updated_by" came last in the
  // answer and is written second, right after "id".
  EXPECT_EQ(R"({"metadata":{"collection_type":"p","collection_total":1},"resources":[{"id":"i",)"
            R"("updated_by":"me","type":"application/vnd.zelvor.vaultry.secret.policy+json",)"
            R"("rotation":{"interval":1,"unit":"day"}}]})",
            Write(policies->ToJSON()));

  // Configs and actions are decoded into interface pointers. The merged config leaves out a
  // missing api_key, unlike IamSecretEngineRootConfig, which writes it as null.
  std::shared_ptr<EngineConfigOneOfIntf> config;
  ASSERT_TRUE(Decode(R"({"api_key_hash":"h"})", config, UnmarshalEngineConfigOneOf).ok());
  EXPECT_EQ(R"({"api_key_hash":"h"})", Write(config->ToJSON()));
  std::shared_ptr<SecretActionOneOfIntf> action;
  ASSERT_TRUE(
      Decode(R"({"service_id":"s","payload":"p"})", action, UnmarshalSecretActionOneOf).ok());
  // "payload" and "service_id" swap places against the input, again because the model sets the
  // order.
  EXPECT_EQ(R"({"payload":"p","service_id":"s"})", Write(action->ToJSON()));
}

// Pins the full error chain, read from the outermost model down to the value that failed. A
// property holding a model or a list of models adds "as" and its type; a plain field such as
// 'labels' or 'creation_date' gives only its name. The index of a failing list element is not part
// of the message.
TEST(Models, DecodingFailuresNameThePropertyAndType) {
  struct Case {
    const char* doc;
    // The message without its leading part, which names ListSecrets in all these cases and is
    // added in the loop.
    const char* want;
  } cases[] = {
      {R"({"metadata":5})",
       "error unmarshalling property 'metadata' as vaultryv1.CollectionMetadata: cannot decode "
       "JSON number as map[string]RawJSON"},
      {R"({"metadata":{"collection_total":"1"}})",
       "error unmarshalling property 'metadata' as vaultryv1.CollectionMetadata: error "
       "unmarshalling property 'collection_total': cannot decode JSON string as int64"},
      {R"({"resources":{"id":"x"}})",
       "error unmarshalling property 'resources' as []vaultryv1.SecretResourceIntf: cannot "
       "decode JSON object as []RawJSON"},
      {R"({"resources":[{"creation_date":"yesterday"}]})",
       "error unmarshalling property 'resources' as []vaultryv1.SecretResourceIntf: error "
       "unmarshalling property 'creation_date': parsing time \"yesterday\" as \"YYYY-MM-DD "
       "hh:mm:ss\": unexpected text \"yesterday\""},
      {R"({"resources":[{"versions":[[1]]}]})",
       "error unmarshalling property 'resources' as []vaultryv1.SecretResourceIntf: error "
       "unmarshalling property 'versions' as []vaultryv1.SecretVersion: cannot decode JSON "
       "array as map[string]RawJSON"},
      {R"({"resources":[{"labels":"a"}]})",
       "error unmarshalling property 'resources' as []vaultryv1.SecretResourceIntf: error "
       "unmarshalling property 'labels': cannot decode JSON string as []string"},
  };
  for (const Case& c : cases) {
    std::shared_ptr<ListSecrets> list;
    EXPECT_EQ(std::string("error unmarshalling vaultryv1.ListSecrets: ") + c.want,
              Decode(c.doc, list, UnmarshalListSecrets).message())
        << c.doc;
    // The pointer starts out null and must still be null after a failure, so a half-filled model
    // never reaches the caller.
    EXPECT_EQ(nullptr, list);
  }
  std::shared_ptr<ListSecrets> list;
  // A root of the wrong kind has its own wording, as no property is involved yet.
  EXPECT_EQ(
      "error unmarshalling vaultryv1.ListSecrets: expected 'rawInput' to be a map[string]RawJSON "
      "but was []RawJSON",
      Decode("[]", list, UnmarshalListSecrets).message());
}

TEST(Models, DeeplyNestedAnyValuesRoundTrip) {
  const int depth = 999;  // one level below the parser's bound, with the object around it
  // 999 opening brackets followed by 999 closing ones; the object that holds them makes 1000
  // nested containers. Parsing, decoding and writing all have to get through that depth.
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');
  std::shared_ptr<SecretResource> secret;
  ASSERT_TRUE(Decode(R"({"secret_data":)" + nested + "}", secret, UnmarshalSecretResource).ok());
  EXPECT_EQ(R"({"secret_data":)" + nested + "}", Write(secret->ToJSON()));
}

// Decodes `answer` and gives the model's tree form and its generic form.
template <typename R, typename D>
std::pair<JsonTree, OrderedJson> BothForms(const std::string& answer,
                                           core::ModelDecoder<D> decoder) {
  std::shared_ptr<R> model;
  EXPECT_TRUE(Decode(answer, model, decoder).ok()) << answer;
  // EXPECT_TRUE does not leave the function, so without this check a failed decode would go on to
  // dereference a null model.
  if (!model) return {};
  return {TreeForm(*model), model->ToJSON()};
}

// The compact tree a command prints must be the generic form, sorted.
TEST(Models, TreeFormIsTheGenericFormSorted) {
  // Ends in a comma because each answer that uses it puts "resources" right behind it.
  const std::string meta = R"("metadata":{"collection_type":"x","collection_total":2},)";
  struct Case {
    const char* what;
    std::string answer;
    // A plain function pointer is enough, since the lambdas capture nothing. Each one fixes a
    // model and its decoder, which lets different model types share one table.
    std::pair<JsonTree, OrderedJson> (*forms)(const std::string&);
  };
  // The values are picked for what could differ between the two forms: a fraction beside
  // 18446744073709551615, the largest unsigned 64-bit number, empty lists and objects, null
  // members, keys out of order, and elements that lack fields, such as the policy with only an id
  // or the empty config.
  const Case cases[] = {
      {"a secret with versions and secret data",
       "{" + meta +
           R"("resources":[{"name":"n","id":"i","labels":["b","a"],"state":1,)"
           R"("creation_date":"2021-03-04T05:06:07Z","versions":[{"id":"v2","auto_rotated":true},)"
           R"({"id":"v1","creation_date":"2021-01-01T00:00:00Z"}],"secret_data":{"z":[1,2.5,)"
           R"(18446744073709551615,{"b":null,"a":"s"}],"a":{}},"ttl":"1h"}]})",
       [](const std::string& a) { return BothForms<GetSecret>(a, UnmarshalGetSecret); }},
      {"a listing",
       "{" + meta +
           R"("resources":[{"name":"a","secret_type":"arbitrary","payload":"p"},)"
           R"({"name":"b","username":"u","password":"x","reuse_api_key":false,"access_groups":[]}]})",
       [](const std::string& a) { return BothForms<ListSecrets>(a, UnmarshalListSecrets); }},
      {"a listing without resources", R"({"metadata":{"collection_total":0}})",
       [](const std::string& a) { return BothForms<ListSecrets>(a, UnmarshalListSecrets); }},
      {"a policy",
       "{" + meta +
           R"("resources":[{"type":"t","id":"i","rotation":{"unit":"day","interval":3},)"
           R"("updated_by":"me","last_update_date":"2021-03-04 05:06:07"},{"id":"j"}]})",
       [](const std::string& a) {
         return BothForms<GetSecretPoliciesOneOf>(a, UnmarshalGetSecretPoliciesOneOf);
       }},
      {"a config", "{" + meta + R"("resources":[{"api_key_hash":"h","api_key":"k"},{}]})",
       [](const std::string& a) { return BothForms<GetConfig>(a, UnmarshalGetConfig); }},
      {"secret groups with extra keys",
       "{" + meta +
           R"("resources":[{"name":"g","zz":{"b":1,"a":[]},"id":"i","aa":null,"type":"t"}]})",
       [](const std::string& a) { return BothForms<SecretGroupDef>(a, UnmarshalSecretGroupDef); }},
  };
  for (const Case& c : cases) {
    auto [tree, generic] = c.forms(c.answer);
    // The nodes are compared first and then their texts; when the forms differ, the second check
    // prints both strings and so shows where.
    EXPECT_TRUE(ToJsonTree(generic).root() == tree.root()) << c.what;
    EXPECT_EQ(WriteJSON(ToJsonTree(generic).root()), WriteJSON(tree.root())) << c.what;
  }
}

// Decoding a collection straight into its form must give what decoding the model and
// writing it gives, failures included.
template <typename C, typename D>
void ExpectFormLikeModel(const std::string& answer, core::ModelDecoder<D> decoder) {
  // This helper runs in a loop for six collection types, so a bare failure line would not tell
  // which type and which answer were at work.
  SCOPED_TRACE(std::string(C::kModelName) + " from " + answer);
  std::shared_ptr<C> model;
  // Decode parses the answer by itself, so the reference shares no nodes with the document given
  // to DecodeCollectionForm below.
  const Error model_error = Decode(answer, model, decoder);
  Result<JsonTree> parsed = ParseJsonTree(answer);
  ASSERT_TRUE(parsed.ok());
  std::shared_ptr<const JsonTree> document = std::make_shared<const JsonTree>(std::move(*parsed));
  Result<JsonTree> form = DecodeCollectionForm<C>(document);
  // Checked on success too, so an ok form has to report the same message as an ok decode.
  EXPECT_EQ(model_error.message(), form.error().message());
  // Has to stop the helper on a mismatch, because both branches below depend on it: the first
  // dereferences the form.
  ASSERT_EQ(model != nullptr, form.ok());
  if (model) {
    EXPECT_EQ(WriteJSON(TreeForm(*model).root()), WriteJSON(form->root()));
    // A document that was not parsed from a text gives the same form.
    auto built = std::make_shared<const JsonTree>(ToJsonTree(*ParseJSON(answer)));
    Result<JsonTree> from_nodes = DecodeCollectionForm<C>(built);
    ASSERT_TRUE(from_nodes.ok());
    EXPECT_EQ(WriteJSON(form->root()), WriteJSON(from_nodes->root()));
  } else {
    // A failure leaves the answer as it came.
    ASSERT_TRUE(document);
    // The text is compared byte for byte; the nodes are compared by writing them next to those of
    // a fresh parse.
    EXPECT_EQ(answer, document->text());
    EXPECT_EQ(WriteJSON(ParseJsonTree(answer)->root()), WriteJSON(document->root()));
  }
}

TEST(Models, CollectionFormsAreTheDecodedModelsForms) {
  const std::string meta = R"("metadata":{"collection_type":"x","collection_total":2})";
  const std::string answers[] = {
      // Resources absent, null, empty: left out or written as null or [] by each rule.
      "{" + meta + "}",
      "{" + meta + R"(,"resources":null})",
      "{" + meta + R"(,"resources":[]})",
      R"({"resources":[]})",
      // Elements, a null one among them, and unknown members.
      "{" + meta +
          R"(,"resources":[{"name":"a","api_key":"k","labels":["x"],"zz":1},null,)"
          R"({"id":"b","creation_date":"2021-03-04T05:06:07Z","ttl":3600}]})",
      // Blanks everywhere, brackets and quotes inside texts, an escaped name, and a
      // later member of the same name that counts instead of the first.
      " {\n " + meta +
          R"( , "resources" : [ 1 ] , "res\u006furces" :)"
          "\t[ {\"name\" : \"a]}\\\"[{\" , \"labels\":[ \"x\" , \"y\" ] } ,\r\n"
          R"( null , { "id" : "b" , "zz" : [ [ ] , { } , -1.5e3 , true ] } ] } )",
      "{" + meta + R"(,"resources":[{"name":"a"}],"resources":null})",
      // Failures: in the metadata, in the list's kind, in its third element, and in an
      // element whose text holds an escape.
      R"({"metadata":5,"resources":[{}]})",
      R"({"metadata":{},"resources":{"a":1}})",
      R"({"resources":[{},{},{"name":7}]})",
      R"({"resources":[{},"text"]})",
      R"({"resources":[{"name":"\u00e9","labels":"x"}]})",
  };
  for (const std::string& answer : answers) {
    ExpectFormLikeModel<ListSecrets>(answer, UnmarshalListSecrets);
    ExpectFormLikeModel<GetSecret>(answer, UnmarshalGetSecret);
    ExpectFormLikeModel<CreateSecret>(answer, UnmarshalCreateSecret);
    ExpectFormLikeModel<GetConfig>(answer, UnmarshalGetConfig);
    ExpectFormLikeModel<SecretGroupDef>(answer, UnmarshalSecretGroupDef);
    ExpectFormLikeModel<SecretMetadataRequest>(answer, UnmarshalSecretMetadataRequest);
  }
}

// A listing's resources whose form is their node in the answer are that node, shared with
// the answer, which the form keeps; the others are written anew.
TEST(Models, CollectionFormSharesTheAnswersNodesWhereTheyAreTheForm) {
  // Only "a" already has the form the record writes. The date of "b" lacks milliseconds, "c" has a
  // key the record drops, "d" has a null that is left out, and "e" has an empty list that is left
  // out too.
  Result<JsonTree> parsed = ParseJsonTree(
      R"({"metadata":{"collection_type":"x","collection_total":4},"resources":[)"
      R"({"name":"a","creation_date":"2021-03-04T05:06:07.000Z","labels":["x"],"state":1},)"
      R"({"name":"b","creation_date":"2021-03-04T05:06:07Z"},)"
      R"({"name":"c","zz":1},)"
      R"({"name":"d","description":null},)"
      R"({"name":"e","labels":[]}]})");
  ASSERT_TRUE(parsed.ok());
  auto answer = std::make_shared<const JsonTree>(std::move(*parsed));
  // Points into the answer's tree. Its use after the reset below is valid only because the form
  // keeps that tree alive.
  const JsonNode* given = answer->root().Find("resources");
  Result<JsonTree> form = DecodeCollectionForm<ListSecrets>(answer);
  ASSERT_TRUE(form.ok()) << form.error().message();
  // A weak pointer watches the tree without owning it, so after the reset only the form can be
  // keeping it. The check is an ASSERT because `given` would dangle otherwise.
  const std::weak_ptr<const JsonTree> kept = answer;
  answer.reset();
  ASSERT_FALSE(kept.expired());
  const JsonNode* written = form->root().Find("resources");
  ASSERT_TRUE(written != nullptr && written->size() == 5);
  // Compares the address of the children's storage, since equal content would not tell a shared
  // node from a copy.
  EXPECT_EQ((*given)[0].children().data(), (*written)[0].children().data());
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_NE((*given)[i].children().data(), (*written)[i].children().data()) << i;
  }
  // The shared first resource is written with sorted keys like the rest, though the answer gave
  // its name first.
  EXPECT_EQ(R"({"metadata":{"collection_total":4,"collection_type":"x"},"resources":[)"
            R"({"creation_date":"2021-03-04T05:06:07.000Z","labels":["x"],"name":"a","state":1},)"
            R"({"creation_date":"2021-03-04T05:06:07.000Z","name":"b"},)"
            R"({"name":"c"},{"name":"d"},{"name":"e"}]})",
            WriteJSON(form->root()));
}

// A listing shows a resource's own node where IsWrittenSecretResource says it is the
// record's form; that must never be said of a node whose record is written otherwise or
// fails to decode. Every member of the merged record (and one it does not know) is tried
// with values of every kind; the answer must be the one decoding and writing back gives,
// but for the any-typed fields, where only texts, booleans and whole numbers are taken
// as they stand.
TEST(Models, WrittenSecretResourceIsTheRecordWrittenBack) {
  // "zz" stands for a key the record does not know. Writing back drops it, so no value may make
  // its document count as already written.
  const std::string keys[] = {"type",
                              "id",
                              "name",
                              "description",
                              "secret_group_id",
                              "labels",
                              "state",
                              "state_description",
                              "secret_type",
                              "crn",
                              "creation_date",
                              "created_by",
                              "last_update_date",
                              "versions",
                              "expiration_date",
                              "payload",
                              "secret_data",
                              "username",
                              "password",
                              "next_rotation_date",
                              "ttl",
                              "access_groups",
                              "api_key",
                              "service_id",
                              "reuse_api_key",
                              "zz"};
  // Besides one value of each JSON kind, the list has near misses: 3.0 for a whole number, an
  // offset without its colon, an offset of minus thirty minutes, a day that does not exist (30
  // February), and versions that are complete, incomplete or of the wrong kind.
  const std::string values[] = {
      R"("text")",
      R"("caf\u00e9")",
      "\"\"",
      "7",
      "-1",
      "1.5",
      "3.0",
      "18446744073709551615",
      "true",
      "false",
      "null",
      "[]",
      R"(["a","b"])",
      "[1]",
      "[null]",
      "{}",
      R"({"a":1})",
      R"([{"id":"v","auto_rotated":true}])",
      R"([{"id":"v","zz":1}])",
      R"([{}])",
      "[[]]",
      R"([{"creation_date":"2021-03-04T05:06:07Z"}])",
      R"([{"creation_date":"2021-03-04T05:06:07.000+02:00","created_by":"x"}])",
      R"("2021-03-04T05:06:07.000Z")",
      R"("2021-03-04T05:06:07.000+02:00")",
      R"("2021-03-04T05:06:07.000-00:30")",
      R"("2021-03-04T05:06:07Z")",
      R"("2021-03-04T05:06:07.123456Z")",
      R"("2021-03-04T05:06:07.000+0200")",
      R"("2021-03-04 05:06:07")",
      R"("2021-02-30T05:06:07.000Z")",
      R"("")"};
  // Counts the documents expected to stand as they are. Without the lower bound checked after the
  // loops, the test would also pass if no document ever matched.
  size_t shown = 0;
  for (const std::string& key : keys) {
    for (const std::string& value : values) {
      // The name is tried in place, because adding a second one would make a duplicate key. The
      // other keys stand beside a valid name.
      const std::string text = key == "name" ? "{\"name\":" + value + "}"
                                             : "{\"name\":\"a\",\"" + key + "\":" + value + "}";
      Result<JsonTree> tree = ParseJsonTree(text);
      ASSERT_TRUE(tree.ok()) << text;
      std::shared_ptr<SecretResource> record;
      const bool decoded = UnmarshalSecretResource(tree->root(), record).ok();
      // The sink takes what the record writes and compares it with the original nodes, so no
      // second text or tree is needed.
      JsonMatchSink same(tree->root());
      if (decoded) record->WriteJSON(same);
      // A failed decode wrote nothing into the sink, so its verdict counts only when decoding
      // succeeded.
      const bool written_back = decoded && same.matched();
      const bool any_typed = key == "secret_data" || key == "ttl";
      // Applies to secret_data and ttl only. With "ttl":1.5 the record may well write the same
      // value back, yet the answer must be false, because fractions, nulls, lists and objects are
      // not taken there. The same holds for 18446744073709551615.
      const bool kept_as_is =
          value[0] == '"' || value == "true" || value == "false" || value == "7" || value == "-1";
      const bool expected = written_back && (!any_typed || kept_as_is);
      EXPECT_EQ(expected, IsWrittenSecretResource(tree->root())) << text;
      shown += expected ? 1 : 0;
    }
  }
  // Most fields take some of the values as they stand.
  EXPECT_GT(shown, 40u);
  // Several members at once, as a listing's resource has them; and what is not an object.
  Result<JsonTree> listed = ParseJsonTree(
      R"({"id":"i","name":"n","labels":["env-dev"],"state":1,"secret_type":"arbitrary",)"
      R"("creation_date":"2026-01-01T00:00:07.000Z","versions":[{"id":"v",)"
      R"("creation_date":"2026-01-01T00:00:07.000Z","auto_rotated":false}],"ttl":"1h"})");
  ASSERT_TRUE(listed.ok());
  EXPECT_TRUE(IsWrittenSecretResource(listed->root()));
  for (const char* other : {"null", "[]", "\"x\"", "1"}) {
    EXPECT_FALSE(IsWrittenSecretResource(ParseJsonTree(other)->root())) << other;
  }
}

TEST(Models, ConstructorsValidateRequiredFields) {
  auto [meta, meta_err] = NewCollectionMetadata(kSecretCollectionType, 1);
  EXPECT_TRUE(meta_err.ok());
  EXPECT_EQ(kSecretCollectionType, meta->CollectionType);

  // The record is returned along with the error, so a caller has to look at the error and not at
  // the pointer. Only the missing metadata is reported; the empty resources pass.
  auto [secret, secret_err] = NewCreateSecret(nullptr, {});
  ASSERT_NE(nullptr, secret);
  EXPECT_EQ(
      "required parameters failed validation:\n"
      "Key: 'CreateSecret.Metadata' Error:Field validation for 'Metadata' failed on the "
      "'required' tag",
      secret_err.message());

  // The rotation itself is present, but its interval is not. Validation goes down into the nested
  // record, and the key in the message spells out the whole path.
  auto bad_rotation = std::make_shared<SecretPolicyRotationRotation>();
  bad_rotation->Unit = "day";
  EXPECT_EQ(
      "required parameters failed validation:\n"
      "Key: 'SecretPolicyRotation.Rotation.Interval' Error:Field validation for 'Interval' "
      "failed on the 'required' tag",
      NewSecretPolicyRotation("rotation", bad_rotation).error.message());

  EXPECT_TRUE(NewSecretResourceArbitrarySecretResource("n").error.ok());
  // The arguments end up under the keys of the matching alternative, which also shows that each
  // constructor fills the right field.
  EXPECT_EQ(R"({"payload":"p"})",
            Write(NewSecretActionOneOfRotateArbitrarySecretBody("p").model->ToJSON()));
  EXPECT_EQ(R"({"api_key":"k"})",
            Write(NewEngineConfigOneOfIamSecretEngineRootConfig("k").model->ToJSON()));
}

}  // namespace
}  // namespace vaultry::vaultryv1
