/*
 * Pins down how the validator treats absent, empty and nested values, and the exact text of its
 * messages. ValidateStruct runs a record's ValidateFields, whose calls on the FieldValidator add a
 * line for each failed rule, in the order of the calls. A nested record extends the key path with
 * its field name, so the order of the rules below and the expected texts must change together.
 */
#include "core/validation.h"

#include <gtest/gtest.h>

namespace vaultry::core {
namespace {

// Used both nested and on its own. The package prefix of kModelName is dropped in messages: the
// key reads Meta.Total, not pkg.Meta.Total.
struct Meta {
  static constexpr const char* kModelName = "pkg.Meta";
  std::optional<std::string> kind;
  std::optional<int64_t> total;
  void ValidateFields(FieldValidator& v) const {
    v.Required("Kind", kind);
    v.Required("Total", total);
  }
};

struct ActionIntf {
  virtual ~ActionIntf() = default;
  virtual void ValidateFields(FieldValidator& v) const = 0;
};
// Its rule is reached through an ActionIntf pointer, and the key then carries the field name
// Action, not this type's name.
struct RotateAction : ActionIntf {
  std::optional<std::string> payload;
  void ValidateFields(FieldValidator& v) const override { v.Required("Payload", payload); }
};

struct CreateThingOptions {
  static constexpr const char* kStructName = "CreateThingOptions";
  std::optional<std::string> SecretType;
  std::shared_ptr<Meta> Metadata;
  std::optional<std::vector<Meta>> Resources;
  std::shared_ptr<ActionIntf> Action;
  void ValidateFields(FieldValidator& v) const {
    // Two failures are told apart: an absent optional gives the 'required' tag, a present but
    // empty text the 'ne' tag.
    v.RequiredNotEmpty("SecretType", SecretType);
    v.RequiredModel("Metadata", Metadata);
    v.Required("Resources", Resources);
    // Unlike RequiredModel, this accepts a null pointer: `ok` below never sets Action and passes.
    // Once set, the action's own rules count.
    v.Model("Action", Action);
  }
};

TEST(ValidateStruct, RulesAndLines) {
  CreateThingOptions ok;
  ok.SecretType = "arbitrary";
  ok.Metadata = std::make_shared<Meta>(Meta{"t", 1});
  ok.Resources.emplace();  // an empty list is present
  EXPECT_TRUE(ValidateStruct(ok, "createThingOptions").ok());

  CreateThingOptions empty_type = ok;
  empty_type.SecretType = "";
  EXPECT_EQ(
      "createThingOptions failed validation:\n"
      "Key: 'CreateThingOptions.SecretType' Error:Field validation for 'SecretType' failed on "
      "the 'ne' tag",
      ValidateStruct(empty_type, "createThingOptions").message());

  CreateThingOptions bad;
  bad.Metadata = std::make_shared<Meta>();
  // Zero is a present value, so Total passes and Kind alone is reported under Metadata.
  bad.Metadata->total = 0;
  bad.Action = std::make_shared<RotateAction>();
  EXPECT_EQ(
      "createThingOptions failed validation:\n"
      "Key: 'CreateThingOptions.SecretType' Error:Field validation for 'SecretType' failed on "
      "the 'required' tag\n"
      "Key: 'CreateThingOptions.Metadata.Kind' Error:Field validation for 'Kind' failed on the "
      "'required' tag\n"
      "Key: 'CreateThingOptions.Resources' Error:Field validation for 'Resources' failed on the "
      "'required' tag\n"
      "Key: 'CreateThingOptions.Action.Payload' Error:Field validation for 'Payload' failed on "
      "the 'required' tag",
      ValidateStruct(bad, "createThingOptions").message());

  // Models name themselves without their package.
  EXPECT_EQ(
      "required parameters failed validation:\n"
      "Key: 'Meta.Total' Error:Field validation for 'Total' failed on the 'required' tag",
      ValidateStruct(Meta{"x", std::nullopt}, "required parameters").message());
}

TEST(ValidateStruct, AbsentRecordAndNotNil) {
  std::shared_ptr<CreateThingOptions> none;
  EXPECT_EQ("opts cannot be nil", ValidateStruct(none, "opts").message());
  EXPECT_EQ("opts cannot be nil", ValidateStruct(none.get(), "opts").message());
  // ValidateNotNil takes the whole message, whereas ValidateStruct takes a name and adds the rest.
  EXPECT_EQ("x cannot be nil", ValidateNotNil(none, "x cannot be nil").message());
  // Absence is what fails, not emptiness: a pointer to 0 and an optional holding "" both pass.
  EXPECT_TRUE(ValidateNotNil(std::make_shared<int>(0), "unused").ok());
  EXPECT_TRUE(ValidateNotNil(std::optional<std::string>(""), "unused").ok());
}

}  // namespace
}  // namespace vaultry::core
