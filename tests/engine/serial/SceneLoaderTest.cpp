/*
 * Checks fb::SceneLoader from both sides: texts and files it must refuse, naming the file, the
 * JSON path and a reason, and good texts whose objects, fields and references must come out as
 * written. Rows of tables drive the three parameterised suites, and single tests cover the rest.
 * The loader is called directly and its LoadResult inspected; only MalformedScene also sends its
 * text through SceneManager, with an older scene running, to show that a failed load leaves that
 * scene alone. Recorder's counts, the Journal and the scene directory are shared by the whole
 * process, so tests that rely on them reset or restore them.
 */
#include "engine/serial/SceneLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/math/Math.h"
#include "engine/runtime/SceneManager.h"
#include "tests/support/ParamName.h"
#include "tests/support/Recorder.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fbtest::Journal;
using fbtest::Recorder;
using fbtest::SceneTestContext;

// Chains `depth` objects, each the only child of the one before; the innermost has an empty
// children array. An object costs two JSON levels (itself and its array), so Nested(70) is 2 + 140
// = 142 levels deep. That stays below the 256 the parser allows, so the limit on object depth is
// the one that refuses it.
std::string Nested(int depth) {
  std::string s = R"({"objects": [)";
  for (int i = 0; i < depth; ++i) s += R"({"name": "n", "children": [)";
  for (int i = 0; i < depth; ++i) s += "]}";
  return s + "]}";
}

// Path of the object `depth` levels below the first root: NestedPath(0) is the root itself,
// NestedPath(2) is "objects[0].children[0].children[0]". The table asks for kMaxDepth + 1, so the
// error must name the first object past the limit and not the innermost one of the text.
std::string NestedPath(int depth) {
  std::string p = "objects[0]";
  for (int i = 0; i < depth; ++i) p += ".children[0]";
  return p;
}

// The top object counts as a level too, so the text nests depth + 1 levels. The arrays sit under
// an unknown key: if the parser takes the depth, the load still fails, but on "extra" and not on
// nesting, which is how the rows for 255 and 256 tell the two sides of the limit apart.
std::string DeepJson(int depth) {
  return R"({"objects": [], "extra": )" + std::string(static_cast<size_t>(depth), '[') +
         std::string(static_cast<size_t>(depth), ']') + "}";
}

// The scene that is running when a bad file is loaded; it must keep running.
constexpr const char* kOldScene =
    R"({"objects": [{"id": "old", "name": "Old", "components": [{"type": "Recorder"}]}]})";

// One bad scene text and the error it must give. The same expectations serve the direct load and
// the load through SceneManager.
struct Malformed {
  // Becomes the file's base name and the scene name passed to SceneManager::Load, as well as what
  // a failure prints, so it has to work as a file name.
  const char* name;
  std::string json;
  std::string path;    // JSON path the message must name ("" when the file does not parse)
  std::string reason;  // fragment of the reason
};

// GoogleTest prints a parameter through this operator, so a failure shows the row's name and not
// the bytes of the whole struct.
std::ostream& operator<<(std::ostream& os, const Malformed& m) { return os << m.name; }

// One row per way a scene file can be wrong. Each is valid except for the one fault.
const Malformed kMalformed[] = {
    {"SyntaxErrorNamesTheLine", "{\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}", "",
     "line 3"},
    {"NaNIsNotJson", R"({"objects": [{"components": [{"type": "Recorder", "value": NaN}]}]})", "",
     "syntax error"},
    {"NumberBeyondDouble",
     R"({"objects": [{"components": [{"type": "Recorder", "value": 1e999}]}]})", "",
     "out of range"},
    {"NumberBeyondFloat", R"({"objects": [{"components": [{"type": "Recorder", "value": 1e39}]}]})",
     "objects[0].components[0].value", "out of range"},
    {"TopLevelNotAnObject", "[]", "", "top level must be an object"},
    // Once crashes of the reader: a mantissa longer than its big-number buffer, and a string
    // cut inside a UTF-8 sequence at the end of the file (read past the buffer).
    {"LongMantissa", "0." + std::string(280, '6') + "e-600", "", "top level must be an object"},
    {"LongMantissaWithAWholePart", std::string(27, '6') + "." + std::string(250, '6') + "e-600", "",
     "top level must be an object"},
    {"LongMantissaInAField",
     R"({"objects": [{"components": [{"type": "Recorder", "value": 0.)" + std::string(280, '6') +
         R"(e-600, "speed": 1}]}]})",
     "objects[0].components[0].speed", "unknown field of Recorder"},
    {"StringCutInsideAUtf8Sequence", "\"" + std::string(40, 'a') + "\xF2", "",
     "line 1, column 43: syntax error"},
    {"MissingObjects", R"({"templates": []})", "", "missing \"objects\""},
    {"UnknownTopLevelKey", R"({"objects": [], "physiks": {}})", "physiks", "unknown top-level key"},
    {"UnknownObjectKey", R"({"objects": [{"name": "A", "colour": 1}]})", "objects[0].colour",
     "unknown key"},
    {"UnknownComponent", R"({"objects": [{"components": [{"type": "Nope"}]}]})",
     "objects[0].components[0].type", "unknown component \"Nope\""},
    {"UnknownField", R"({"objects": [{"components": [{"type": "Recorder", "speed": 1}]}]})",
     "objects[0].components[0].speed", "unknown field of Recorder"},
    {"WrongTypeForFloat",
     R"({"objects": [{"components": [{"type": "Recorder", "value": "fast"}]}]})",
     "objects[0].components[0].value", "expected a number"},
    {"FloatForInt", R"({"objects": [{"components": [{"type": "Recorder", "number": 1.5}]}]})",
     "objects[0].components[0].number", "whole number"},
    {"ShortVector", R"({"objects": [{"position": [1, 2]}]})", "objects[0].position",
     "array of 3 numbers"},
    {"WrongTypeInChild", R"({"objects": [{"children": [{"name": 3}]}]})",
     "objects[0].children[0].name", "expected a string"},
    {"DanglingRef", R"({"objects": [{"components": [{"type": "Recorder", "peer": "@ghost"}]}]})",
     "objects[0].components[0].peer", "dangling reference"},
    {"DanglingRefInList",
     R"({"objects": [{"id": "a", "components": [{"type": "Recorder", "peers": ["@a", "@ghost"]}]}]})",
     "objects[0].components[0].peers[1]", "dangling reference"},
    {"DuplicateId", R"({"objects": [{"id": "a"}, {"children": [{"id": "a"}]}]})",
     "objects[1].children[0].id", "duplicate id \"a\""},
    {"ObjectsNestedTooDeep", Nested(70), NestedPath(fb::SceneLoader::kMaxDepth + 1),
     "nested too deeply"},
    {"JsonNestedTooDeep", DeepJson(300), "", "nested deeper"},
    // The top object and 255 arrays are 256 levels, the most a file may nest.
    {"JsonNestedAtTheLimit", DeepJson(255), "extra", "unknown top-level key"},
    {"JsonNestedOneBeyondTheLimit", DeepJson(256), "", "nested deeper than 256"},
    {"VectorElementBeyondFloat", R"({"objects": [{"position": [1, 1e39, 3]}]})",
     "objects[0].position[1]", "out of range"},
    {"FieldVectorElementBeyondFloat",
     R"({"objects": [{"components": [{"type": "Recorder", "point": [1, 2, -1e39]}]}]})",
     "objects[0].components[0].point[2]", "out of range"},
    {"NullForFloat", R"({"objects": [{"components": [{"type": "Recorder", "value": null}]}]})",
     "objects[0].components[0].value", "expected a number, got null"},
    // A repeated key counts once, with its last value.
    {"RepeatedKeyKeepsTheLast", R"({"objects": [{"name": "A", "name": 3}]})", "objects[0].name",
     "expected a string"},
    // Of two faults in one object the first key in key order is named.
    {"TwoUnknownKeysNameTheFirstByKey", R"({"objects": [{"zeta": 1, "alpha": 2}]})",
     "objects[0].alpha", "unknown key"},
    {"SettingsValueOfTheWrongType", R"({"objects": [], "navmesh": {"cellSize": "big"}})", "navmesh",
     "cellSize: expected a number, got string"},
    {"WrongComponentTypeInRef",
     R"({"objects": [{"id": "a", "components": [{"type": "Marker"}, {"type": "Recorder", "peer": "@a/Marker"}]}]})",
     "objects[0].components[1].peer", "\"Marker\" is not a Recorder"},
    {"RefToMissingComponent",
     R"({"objects": [{"id": "a"}, {"components": [{"type": "Recorder", "peer": "@a/Recorder"}]}]})",
     "objects[1].components[0].peer", "has no Recorder"},
    {"ComponentRefForObjectField",
     R"({"objects": [{"id": "a", "components": [{"type": "Recorder", "other": "@a/Recorder"}]}]})",
     "objects[0].components[0].other", "\"@id\""},
    {"UnknownTypeInRef",
     R"({"objects": [{"id": "a", "components": [{"type": "Recorder", "peer": "@a/Nope"}]}]})",
     "objects[0].components[0].peer", "unknown component \"Nope\""},
    {"RefNotAString", R"({"objects": [{"components": [{"type": "Recorder", "peer": 7}]}]})",
     "objects[0].components[0].peer", "expected a reference"},
    {"EventCallToUnknownMethod",
     R"({"objects": [{"id": "a", "components": [{"type": "Recorder", "onPing": [{"target": "@a/Recorder", "method": "Nope"}]}]}]})",
     "objects[0].components[0].onPing[0].method", "has no method \"Nope\""},
    {"EventCallWrongArgument",
     R"({"objects": [{"id": "a", "components": [{"type": "Recorder", "onPing": [{"target": "@a", "method": "SetActive", "arg": 1}]}]}]})",
     "objects[0].components[0].onPing[0].arg", "expected true or false"},
};

// The scene directory is a process-wide setting that the test points at its own folder. Restoring
// it in TearDown, not at the end of the body, makes it happen even when an ASSERT leaves the body
// early.
class MalformedScene : public ::testing::TestWithParam<Malformed> {
 protected:
  void SetUp() override { _oldDir = fb::SceneManager::sceneDirectory(); }
  void TearDown() override { fb::SceneManager::SetSceneDirectory(_oldDir); }
  std::string _oldDir;
};

// Loads the row's text twice: straight from memory, where the error's parts can be compared one by
// one, and then from disk through SceneManager, where the outcome shows only in the log and in the
// scene that keeps running.
TEST_P(MalformedScene, is_rejected_with_one_message_and_the_running_scene_goes_on) {
  const Malformed& m = GetParam();
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(kOldScene, "Old"));
  ctx.Step(1);
  // Cleared after the old scene has woken and stepped once, so that the counts read at the end can
  // come only from what the bad load did.
  Recorder::ResetCounts();
  Journal::Clear();

  // The second argument is only a label for messages here, no such file exists; it must come back
  // unchanged in error.file.
  fb::LoadResult direct = fb::SceneLoader::LoadText(m.json, "Bad.json", "Bad");
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error.file, "Bad.json");
  EXPECT_EQ(direct.error.path, m.path) << direct.error.message();
  EXPECT_NE(direct.error.reason.find(m.reason), std::string::npos) << direct.error.message();

  // The same file through a deferred load, as the game's restart would do it.
  // (tests run in parallel processes: a folder of this process's own)
  auto dir = std::filesystem::path(::testing::TempDir()) /
             ("fusebox_malformed_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / (std::string(m.name) + ".json")).string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the load can open it.
  std::ofstream(file) << m.json;
  fb::SceneManager::SetSceneDirectory(dir.string());
  // True means only that the load was taken on. The file's fault comes to light during the steps
  // that follow and is reported in the log, not through this result.
  ASSERT_TRUE(fb::SceneManager::Load(m.name));
  ctx.Step(2);
  // Removed ahead of the checks below, since an ASSERT that fails there returns at once and would
  // leave the folder behind.
  std::filesystem::remove_all(dir);

  // Exactly one message: a load that is retried in the second frame, or reported at two levels,
  // would fail here.
  ASSERT_EQ(ctx.log->CountPrefix("Scene load failed: "), 1u);
  // Taking the last line relies on nothing being logged after the failure message.
  const std::string& line = ctx.log->lines.back().text;
  EXPECT_NE(line.find(file), std::string::npos) << line;
  EXPECT_NE(line.find(m.path), std::string::npos) << line;
  EXPECT_EQ(Recorder::awakeCount, 0) << "a hook of the rejected scene ran";
  EXPECT_EQ(Recorder::destroyCount, 0) << "the running scene was torn down";
  EXPECT_EQ(ctx.scene().name(), "Old");
  // One update before the bad load plus two after it. A smaller number would mean that the old
  // scene missed a frame while the load failed.
  EXPECT_EQ(ctx.Get<Recorder>("Old")->updates, 3) << Journal::Text();
}

// Each row runs as a test of its own, so a fault added to kMalformed needs no further code.
INSTANTIATE_TEST_SUITE_P(SceneLoader, MalformedScene, ::testing::ValuesIn(kMalformed),
                         fbtest::ParamName());

// Compares the whole message, which also fixes its form when there is no JSON path: the file, a
// colon and the reason.
TEST(SceneLoader, missing_file_names_the_file) {
  fb::LoadResult r = fb::SceneLoader::LoadFile("/nonexistent/dir/Nope.json");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error.message(), "/nonexistent/dir/Nope.json: cannot open the file");
}

// The folder exists, so the refusal has to come from its kind and cannot be mistaken for a missing
// file.
TEST(SceneLoader, directory_is_not_a_scene_file) {
  fb::LoadResult r = fb::SceneLoader::LoadFile(::testing::TempDir());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error.reason.find("not a regular file"), std::string::npos) << r.error.message();
}

// Every kind of value the format allows lands in the right place, and nothing wakes before
// the scene is activated.
TEST(SceneLoader, reads_objects_components_fields_and_references) {
  // No SceneTestContext is made in this test, so it registers the test components itself before
  // the text names Recorder and Marker.
  fbtest::RegisterAll();
  Recorder::ResetCounts();
  // Object "a" refers to "@b", which stands later in the file, and the template refers into the
  // scene. Both work only if references are resolved once the objects they name have been read.
  fb::LoadResult r = fb::SceneLoader::LoadText(R"({
    "objects": [
      {"id": "a", "name": "A", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
       "layer": 5, "tag": "Player",
       "components": [
         {"type": "Recorder", "label": "first", "value": 2.5, "number": -4, "point": [1, 0, 1],
          "other": "@b", "peer": "@b", "peers": ["@a", "@b/Recorder", null],
          "onPing": [{"target": "@b", "method": "SetActive", "arg": false},
                     {"target": "@b/Recorder", "method": "SetValue", "arg": 7}]},
         {"type": "Marker", "enabled": false, "tag": 3}
       ],
       "children": [{"id": "c", "name": "C", "active": false, "position": [0, 0, 1]}]},
      {"id": "b", "name": "B", "components": [{"type": "Recorder"}]}
    ],
    "templates": [{"id": "t", "name": "T", "components": [{"type": "Recorder", "peer": "@b"}]}]
  })",
                                               "Good.json", "Good");
  // Has to be an ASSERT: the lines below dereference r.scene, which a failed load cannot be
  // expected to provide.
  ASSERT_TRUE(r) << r.error.message();
  EXPECT_EQ(Recorder::awakeCount, 0);
  fb::Scene& s = *r.scene;
  // "c" is counted under its parent and "t" among the templates, so only "a" and "b" are roots.
  ASSERT_EQ(s.roots().size(), 2u);
  ASSERT_EQ(s.templates().size(), 1u);
  fb::GameObject* a = s.roots()[0];
  fb::GameObject* b = s.roots()[1];
  EXPECT_EQ(a->name(), "A");
  EXPECT_EQ(a->layer(), 5);
  EXPECT_EQ(a->tag(), "Player");
  EXPECT_EQ(a->transform().localPosition(), glm::vec3(1, 2, 3));
  // The file gives rotation as three angles in degrees; the middle one is the turn about the y
  // axis, read back here as the heading. The tolerance allows for the trip through a quaternion.
  EXPECT_NEAR(fb::math::HeadingDegrees(a->transform().localRotation()), 90.0f, 1e-4f);
  ASSERT_EQ(a->transform().childCount(), 1);
  fb::GameObject* c = a->transform().GetChild(0)->gameObject();
  EXPECT_EQ(c->name(), "C");
  EXPECT_FALSE(c->activeSelf());
  // A child's position is local to its parent: scale 2, turned to face +x.
  glm::vec3 cw = c->transform().position();
  // Worked through: local (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0), then moved by (1,
  // 2, 3) to give (3, 2, 3). Without the turn it would be (1, 2, 5), so x and z together catch a
  // missing or misordered step.
  EXPECT_NEAR(cw.x, 3.0f, 1e-5f);
  EXPECT_NEAR(cw.z, 3.0f, 1e-5f);

  auto* rec = a->GetComponent<Recorder>();
  auto* brec = b->GetComponent<Recorder>();
  ASSERT_TRUE(rec && brec);
  EXPECT_EQ(rec->label, "first");
  EXPECT_EQ(rec->value, 2.5f);
  EXPECT_EQ(rec->number, -4);
  EXPECT_EQ(rec->point, glm::vec3(1, 0, 1));
  EXPECT_TRUE(rec->other == b);
  EXPECT_TRUE(rec->peer == brec) << "\"@id\" on a component field names that object's component";
  ASSERT_EQ(rec->peers.size(), 3u);
  // An object may refer to itself: "@a" inside "a" gives the very Recorder that holds the list.
  EXPECT_TRUE(rec->peers[0] == rec);
  EXPECT_TRUE(rec->peers[1] == brec);
  // A null in a list keeps its place as an empty reference and is not dropped, so the entries
  // after it would not shift.
  EXPECT_TRUE(rec->peers[2].IsEmpty());
  // The two calls are only stored by the load; nothing in this test fires the event.
  ASSERT_EQ(rec->onPing.persistent.size(), 2u);
  auto* marker = a->GetComponent<fbtest::Marker>();
  ASSERT_NE(marker, nullptr);
  EXPECT_FALSE(marker->enabled());
  // This is Marker's own field, set from the component's JSON, and separate from the object's tag
  // "Player" checked above.
  EXPECT_EQ(marker->tag, 3);
  auto* trec = s.templates()[0]->GetComponent<Recorder>();
  ASSERT_NE(trec, nullptr);
  // The template's reference leads to the Recorder of the live object "b", not to a copy belonging
  // to the template.
  EXPECT_TRUE(trec->peer == brec);
  // Asked again at the end because looking up components and following references must not wake
  // anything either.
  EXPECT_EQ(Recorder::awakeCount, 0);
}

// The first "name" is a number, which would be refused if it were looked at. The load succeeds, so
// an overridden value is not even checked for its type, and the repeats need not stand next to
// each other. The second pair, 1 and then -7, shows the same for a component's field.
TEST(SceneLoader, a_repeated_key_takes_its_last_value) {
  fbtest::RegisterAll();
  fb::LoadResult r = fb::SceneLoader::LoadText(
      R"({"objects": [{"name": 3, "components": [{"type": "Recorder", "number": 1, "number": -7}],
                       "name": "Last"}]})",
      "Repeated.json", "Repeated");
  ASSERT_TRUE(r) << r.error.message();
  EXPECT_EQ(r.scene->roots()[0]->name(), "Last");
  EXPECT_EQ(r.scene->roots()[0]->GetComponent<Recorder>()->number, -7);
}

// One field is given so that the component's JSON is really applied, while its other fields and
// the object's name stay as constructed.
TEST(SceneLoader, fields_not_given_keep_their_defaults) {
  fbtest::RegisterAll();
  fb::LoadResult r = fb::SceneLoader::LoadText(
      R"({"objects": [{"components": [{"type": "Recorder", "number": 2}]}]})", "Defaults.json",
      "Defaults");
  ASSERT_TRUE(r) << r.error.message();
  auto* rec = r.scene->roots()[0]->GetComponent<Recorder>();
  EXPECT_EQ(rec->number, 2);
  EXPECT_EQ(rec->value, 0.0f);
  EXPECT_TRUE(rec->peer.IsEmpty());
  EXPECT_EQ(r.scene->roots()[0]->name(), "GameObject");
}

// The object limit counts every object of the file (roots, children and templates alike): a
// file with exactly the limit loads, one object more is refused at the object that passes it.
struct ObjectCount {
  const char* name;
  // Total over roots, children and templates; at least 3, since the text built from it always
  // holds a root with a child and one template.
  size_t objects;
  bool loads;
};
std::ostream& operator<<(std::ostream& os, const ObjectCount& c) { return os << c.name; }

class SceneObjectLimit : public ::testing::TestWithParam<ObjectCount> {};

// The text is built so that each kind of object takes part in the count and the template comes
// last. With 10 objects there are 7 empty roots, one root with a child (2 more) and the template,
// which makes 8 roots in all.
TEST_P(SceneObjectLimit, counts_every_object_up_to_the_limit) {
  const ObjectCount& c = GetParam();
  // Roots, the last with a child, and one template: objects - 2 roots.
  std::string text = R"({"objects": [)";
  // Written as i + 3 < objects and not i < objects - 3, because the unsigned subtraction would
  // wrap round for counts below 3.
  for (size_t i = 0; i + 3 < c.objects; ++i) text += "{},";
  text += R"({"children": [{}]}], "templates": [{"id": "t"}]})";
  fb::LoadResult r = fb::SceneLoader::LoadText(text, "Many.json", "Many");
  ASSERT_EQ(static_cast<bool>(r), c.loads) << r.error.message();
  if (c.loads) {
    EXPECT_EQ(r.scene->roots().size(), c.objects - 2);
  } else {
    // Everything before the template fits exactly, so the template is the object that passes the
    // limit and the one the error must name.
    EXPECT_EQ(r.error.path, "templates[0]");
    EXPECT_NE(r.error.reason.find("too many objects"), std::string::npos) << r.error.message();
  }
}

INSTANTIATE_TEST_SUITE_P(
    SceneLoader, SceneObjectLimit,
    ::testing::Values(ObjectCount{"AtTheLimit", fb::SceneLoader::kMaxObjects, true},
                      ObjectCount{"OneBeyondTheLimit", fb::SceneLoader::kMaxObjects + 1, false}),
    fbtest::ParamName());

}  // namespace

namespace {

// Files that are not plain scene files on disk: each is refused by what it is, never read
// without bound, and the message never repeats the file's bytes.
struct FileCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table capture nothing and get the folder as an
  // argument. It is called from the test body, by which time SetUp has created that folder.
  std::string (*make)(const std::string& dir);  // creates the file in `dir`, returns its path
  std::string reason;                           // fragment of the reason
  std::string absent;                           // must not appear in the message ("" none)
};
std::ostream& operator<<(std::ostream& os, const FileCase& c) { return os << c.name; }

// Gives each test a folder that is new and is gone afterwards, even after a failed check. The pipe
// case depends on it, since mkfifo fails when the name is already taken.
class SceneFile : public ::testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override {
    _dir = std::filesystem::path(::testing::TempDir()) /
           ("fusebox_scenefile_" + std::to_string(getpid()));
    std::filesystem::create_directories(_dir);
  }
  void TearDown() override { std::filesystem::remove_all(_dir); }
  std::filesystem::path _dir;
};

TEST_P(SceneFile, is_refused_with_a_reason_that_quotes_nothing_from_it) {
  const FileCase& c = GetParam();
  const std::string path = c.make(_dir.string());
  fb::LoadResult r = fb::SceneLoader::LoadFile(path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error.file, path);
  EXPECT_NE(r.error.reason.find(c.reason), std::string::npos) << r.error.message();
  if (!c.absent.empty()) {
    // Searches the full message and not just the reason, so that an echo in any part of it is
    // caught.
    EXPECT_EQ(r.error.message().find(c.absent), std::string::npos) << r.error.message();
  }
}

// Binary mode keeps the bytes as given. The stream closes within the statement, so the file is
// complete when the path is returned and can be resized or loaded at once.
std::string WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    SceneLoader, SceneFile,
    ::testing::Values(
        FileCase{"EndlessDevice", [](const std::string&) { return std::string("/dev/zero"); },
                 "not a regular file", ""},
        FileCase{"Pipe",
                 [](const std::string& d) {
                   // Opening a pipe for reading normally blocks until someone opens it for
                   // writing, and nobody does here. A loader that did not settle the file's kind
                   // without waiting would hang the test instead of failing it.
                   std::string p = d + "/pipe.json";
                   // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda
                   // has to return a string.
                   EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
                   return p;
                 },
                 "not a regular file", ""},
        // A sparse file: big on paper, no disk used.
        FileCase{"LargerThanTheLimit",
                 [](const std::string& d) {
                   std::string p = WriteFile(d + "/big.json", "{}");
                   // One byte past the limit, the smallest size that has to be refused.
                   std::filesystem::resize_file(p, fb::SceneLoader::kMaxFileBytes + 1);
                   return p;
                 },
                 "larger than 32 MiB", ""},
        // /proc files report a size of 0 and are read like any other text.
        FileCase{"ProcFileSizedZero",
                 [](const std::string&) { return std::string("/proc/self/status"); },
                 "line 1, column 1: syntax error", "larger than"},
        FileCase{"PrivateTextNotEchoed",
                 [](const std::string& d) {
                   // The text is wrong from its first letter. A message quoting what the parser
                   // had read would show that letter after a quote mark, which is the fragment
                   // looked for.
                   return WriteFile(d + "/secret.json", "root:$6$hash:19000:0:99999:7:::\n");
                 },
                 "syntax error", "'r"},
        FileCase{"PrivateTextAfterValidStart",
                 [](const std::string& d) {
                   // The fault comes after valid JSON: "t" could begin true, and the reader gives
                   // up at the "o". nlohmann introduces the text it quotes with "last read", so
                   // those words must not get through.
                   return WriteFile(d + "/half.json", "{\"objects\": [], \"k\": tokenXYZ}");
                 },
                 "syntax error", "last read"},
        FileCase{"HugeNumberNotEchoed",
                 [](const std::string& d) {
                   // Correct as JSON grammar but beyond the largest double, about 1.8e308, so it
                   // fails as a range error and not a syntax error. nlohmann's own message for
                   // that quotes the number.
                   return WriteFile(d + "/num.json", "{\"objects\": [], \"k\": 4e999}");
                 },
                 "number out of range", "4e999"}),
    fbtest::ParamName());

}  // namespace
