// SceneManager: deferred loads by name, reloads, statics across reloads.
#include "engine/runtime/SceneManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/event/Event.h"
#include "engine/serial/Registry.h"
#include "tests/support/ParamName.h"
#include "tests/support/Recorder.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fbtest::Journal;
using fbtest::Recorder;
using fbtest::SceneTestContext;
using fbtest::Scripted;

// A scene-wide manager in the game's manner: a static callback list that it joins when it
// wakes and leaves when it is destroyed, so the list holds one handler per live manager.
class Hub : public fb::Behaviour {
 public:
  // Static, so it outlives scenes and tests; a test that counts handlers clears it before its
  // first load.
  static inline fb::Event<> onMatch;
  static inline int wakes = 0;
  void Awake() {
    ++wakes;
    onMatch.Add(this, &Hub::Handle);
  }
  // Takes out the same object and method pair that Awake added. Without it the list would keep a
  // handler for a destroyed component.
  void OnDestroy() { onMatch.Remove(this, &Hub::Handle); }
  void Handle() { Journal::Add("Hub.Handle"); }
};

// Scene files in a folder of this test process's own, found by name.
class SceneFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fbtest::RegisterAll();
    // Must come before any load, since kLevel names this type by the string "Hub".
    fb::Register<Hub>("Hub");
    // The scene folder is shared by the whole process, so the old value is kept here before it is
    // replaced and put back in TearDown.
    _oldDir = fb::SceneManager::sceneDirectory();
    _dir = std::filesystem::path(::testing::TempDir()) /
           ("fusebox_scenes_" + std::to_string(getpid()));
    std::filesystem::create_directories(_dir);
    fb::SceneManager::SetSceneDirectory(_dir.string());
  }
  void TearDown() override {
    fb::SceneManager::SetSceneDirectory(_oldDir);
    std::filesystem::remove_all(_dir);
  }
  // Loads at once, without waiting for a frame. A failure is recorded with its message, and the
  // returned bool lets the caller stop through ASSERT_TRUE.
  static bool Load(const std::string& name) {
    fb::LoadResult r = fb::SceneManager::LoadImmediately(name);
    if (!r) ADD_FAILURE() << r.error.message();
    return static_cast<bool>(r);
  }
  void Write(const std::string& name, const std::string& json) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // load reads it.
    std::ofstream(_dir / (name + ".json")) << json;
  }

  std::string _oldDir;
  std::filesystem::path _dir;
};

// Four objects: Manager, P, its child C and Trigger. The three recorders write to the journal as
// M, P and C.
constexpr const char* kLevel = R"({"objects": [
  {"name": "Manager", "components": [{"type": "Hub"}, {"type": "Recorder", "label": "M"}]},
  {"name": "P", "components": [{"type": "Recorder"}], "children": [{"name": "C", "components": [{"type": "Recorder"}]}]},
  {"name": "Trigger", "components": [{"type": "Scripted"}]}
]})";

TEST_F(SceneFiles,
       load_waits_for_the_frame_to_end_then_destroys_every_object_and_wakes_the_new_file) {
  Write("Level", kLevel);
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(Load("Level"));
  ctx.Step(1);
  // The reference does not keep its component alive: it turns false once the component is
  // destroyed, which is how the test sees the old scene go.
  fb::Ref<Recorder> oldP = ctx.Get<Recorder>("P");
  // The load is asked for in the middle of an update, while the objects of the old scene are still
  // being run.
  ctx.Get<Scripted>("Trigger")->onUpdate = [](Scripted& s) {
    EXPECT_TRUE(fb::SceneManager::Load("Level"));
    s.onUpdate = nullptr;
  };
  Journal::Clear();
  ctx.Step(1);
  // The frame of the call runs to its end untouched.
  EXPECT_TRUE(oldP);
  EXPECT_EQ(Journal::With("P.LateUpdate").size(), 1u);
  EXPECT_TRUE(Journal::With("P.OnD").empty());
  Journal::Clear();
  // The waiting load is carried out in this step: the old objects go, then the new ones wake.
  ctx.Step(1);
  EXPECT_FALSE(oldP);
  const auto& e = Journal::entries();
  // Position of the first match, or the journal's size when there is none. The journal was cleared
  // before this step, so the first Awake belongs to the new scene.
  auto pos = [&](const std::string& s) { return std::find(e.begin(), e.end(), s) - e.begin(); };
  for (const char* label : {"M", "P", "C"}) {
    std::string l = label;
    EXPECT_LT(pos(l + ".OnDisable"), pos(l + ".OnDestroy")) << Journal::Text();
    EXPECT_LT(pos(l + ".OnDestroy"), pos(l + ".Awake")) << "old objects go before new ones wake";
    // Shows that Awake was really logged: with 20 entries a missing one would give 20 and fail.
    // The two checks above then prove OnDisable and OnDestroy present as well, since they come
    // before it.
    EXPECT_LT(pos(l + ".Awake"), static_cast<long>(e.size()));
    EXPECT_LT(pos(l + ".Start"), pos(l + ".Update"));
  }
  EXPECT_TRUE(ctx.Get<Recorder>("P"));
  // Only the new file's four objects; old ones left alive would raise the count.
  EXPECT_EQ(ctx.scene().liveObjectCount(), 4u);
}

TEST_F(SceneFiles, statics_survive_reloads_and_a_static_list_holds_one_handler_after_ten) {
  Write("Level", kLevel);
  SceneTestContext ctx(0.1f);
  // Both statics are reset before the first load, because that load already wakes a Hub.
  Hub::onMatch.Clear();
  Hub::wakes = 0;
  ASSERT_TRUE(Load("Level"));
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(fb::SceneManager::Load("Level"));
    // Load only queues the request, so frames must run before the next one is made; otherwise the
    // ten reloads would not each wake a Hub.
    ctx.Step(2);
  }
  // One immediate load and ten reloads.
  EXPECT_EQ(Hub::wakes, 11);
  // Eleven handlers were added and ten removed, which leaves that of the live Hub.
  EXPECT_EQ(Hub::onMatch.size(), 1u);
  Journal::Clear();
  Hub::onMatch.Invoke();
  EXPECT_EQ(Journal::Text(), "Hub.Handle");
  fb::SceneManager::Unload();
  EXPECT_TRUE(Hub::onMatch.empty());
}

TEST_F(SceneFiles, a_scene_that_cannot_be_found_leaves_the_running_one) {
  Write("Level", kLevel);
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(Load("Level"));
  // Accepted although there is no such file: Load judges the name, and the file is opened only
  // when the load is carried out.
  ASSERT_TRUE(fb::SceneManager::Load("Missing"));
  ctx.Step(1);
  EXPECT_EQ(ctx.log->CountPrefix("Scene load failed: "), 1u);
  EXPECT_NE(ctx.log->lines.back().text.find("Missing.json: cannot open the file"),
            std::string::npos);
  EXPECT_EQ(ctx.scene().name(), "Level");
  // The running scene still gets its update in the step in which the load failed.
  EXPECT_EQ(ctx.Get<Recorder>("P")->updates, 1);
}

// Objects made while the scene is being torn down (an OnDestroy that spawns) go with it, with
// their hooks, instead of outliving it in a static list.
TEST_F(SceneFiles, objects_made_during_unload_are_destroyed_with_the_scene) {
  Write("Level", kLevel);
  SceneTestContext ctx(0.1f);
  Hub::onMatch.Clear();
  ASSERT_TRUE(Load("Level"));
  ctx.Get<Scripted>("Trigger")->onDestroy = [](Scripted& s) {
    fb::GameObject* late = s.scene()->CreateGameObject("Late");
    // Its Awake joins the static list, so a late object that escaped destruction would leave a
    // handler there.
    late->AddComponent<Hub>();
    late->AddComponent<Recorder>();
  };
  fb::SceneManager::Unload();
  // Equal only if each Recorder that woke was also destroyed, the late one included.
  EXPECT_EQ(Recorder::awakeCount, Recorder::destroyCount) << Journal::Text();
  EXPECT_TRUE(Hub::onMatch.empty()) << "a handler of a freed component stayed in a static list";
}

// Names are plain: letters, digits, '_' and '-'. Anything else is refused with a logged reason
// and no load happens.
struct NameCase {
  const char* name;
  bool accepted;
};
// The suite has no name generator, so this print tells which name failed; the quotes make the
// empty name visible.
std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << '"' << c.name << '"'; }

class LoadName : public ::testing::TestWithParam<NameCase> {};

TEST_P(LoadName, only_plain_names_are_accepted) {
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(
      R"({"objects": [{"name": "Keep", "components": [{"type": "Recorder"}]}]})", "Keep"));
  const NameCase& c = GetParam();
  EXPECT_EQ(fb::SceneManager::Load(c.name), c.accepted);
  // A refused name must not leave a load waiting.
  EXPECT_EQ(fb::SceneManager::pendingLoad(), c.accepted);
  EXPECT_EQ(ctx.log->CountPrefix("Load refused: "), c.accepted ? 0u : 1u);
  std::string path, error;
  // Applies the same rule without loading. The file need not exist: "Game2" gives the scene folder
  // followed by "/Game2.json".
  EXPECT_EQ(fb::SceneManager::ResolveName(c.name, path, error), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(path, fb::SceneManager::sceneDirectory() + "/" + c.name + ".json");
  }
  // Drops the accepted load, which would otherwise be tried in the next step. It is also called
  // when nothing is waiting.
  fb::SceneManager::CancelPendingLoad();
  ctx.Step(1);
  EXPECT_EQ(ctx.scene().name(), "Keep");
}

// "Game2.json" is refused because the extension is added while resolving, and the Cyrillic name
// because only Latin letters count. The last two names lie on either side of the length limit.
INSTANTIATE_TEST_SUITE_P(
    SceneManager, LoadName,
    ::testing::Values(
        NameCase{"Game2", true}, NameCase{"my-level_2", true}, NameCase{"", false},
        NameCase{".", false}, NameCase{"..", false}, NameCase{"a/b", false},
        NameCase{"../Game2", false}, NameCase{"/etc/passwd", false}, NameCase{"Game2.json", false},
        NameCase{"a b", false}, NameCase{"a\\b", false}, NameCase{"Кидс", false},
        NameCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
        NameCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}));

}  // namespace

namespace {

// What a name or a path given to a load may lead to. Each case builds a scene folder and the
// files around it; `load` is what the caller passes ("$D" stands for the folder, "$O" for a
// folder beside it).
struct TargetCase {
  const char* name;
  std::string load;
  // Handed to LoadImmediately; when false, only a plain name is taken.
  bool allowPath;
  bool loads;
  std::string reason;  // fragment of the reason when refused
};
std::ostream& operator<<(std::ostream& os, const TargetCase& c) { return os << c.name; }

class LoadTarget : public ::testing::TestWithParam<TargetCase> {
 protected:
  void SetUp() override {
    _oldDir = fb::SceneManager::sceneDirectory();
    _root = std::filesystem::path(::testing::TempDir()) /
            ("fusebox_target_" + std::to_string(getpid()));
    // Clears what an interrupted run may have left, since creating a link that already exists
    // throws.
    std::filesystem::remove_all(_root);
    std::filesystem::create_directories(_root / "scenes" / "sub");
    std::filesystem::create_directories(_root / "other");
    // A folder whose name looks like a scene file: it passes the checks on name and extension, so
    // only the check of the file type can refuse it.
    std::filesystem::create_directories(_root / "scenes" / "Folder.json");
    const char* scene = R"({"objects": [{"name": "New", "components": [{"type": "Recorder"}]}]})";
    std::ofstream(_root / "scenes" / "Real.json") << scene;
    std::ofstream(_root / "scenes" / "sub" / "Deep.json") << scene;
    std::ofstream(_root / "other" / "Outside.json") << scene;
    std::ofstream(_root / "other" / "Outside.txt") << scene;
    // The link has a plain name inside the scene folder but its target lies outside, so checking
    // the name alone would let it through.
    std::filesystem::create_symlink(_root / "other" / "Outside.json",
                                    _root / "scenes" / "Escape.json");
    std::filesystem::create_symlink(_root / "scenes" / "Real.json",
                                    _root / "scenes" / "Alias.json");
    // The target is below the scene folder but not directly in it, and a name that leads there is
    // refused too.
    std::filesystem::create_symlink(_root / "scenes" / "sub" / "Deep.json",
                                    _root / "scenes" / "Down.json");
    std::filesystem::create_directory_symlink(_root / "other", _root / "scenes" / "linkdir");
    fb::SceneManager::SetSceneDirectory((_root / "scenes").string());
  }
  void TearDown() override {
    fb::SceneManager::SetSceneDirectory(_oldDir);
    std::filesystem::remove_all(_root);
  }
  // Puts the real folder in place of the first "$D" and the first "$O": "$O/Outside.json" becomes
  // the path of that file in "other". The cases cannot hold the path themselves, as it contains
  // the process id. Text without a key comes back unchanged.
  std::string Expand(std::string s) const {
    for (auto [key, dir] : {std::pair<std::string, std::string>{"$D", (_root / "scenes").string()},
                            {"$O", (_root / "other").string()}})
      if (auto p = s.find(key); p != std::string::npos) s.replace(p, key.size(), dir);
    return s;
  }
  std::string _oldDir;
  std::filesystem::path _root;
};

TEST_P(LoadTarget, a_name_stays_in_the_scene_folder_and_a_path_is_a_json_file) {
  const TargetCase& c = GetParam();
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(
      R"({"objects": [{"name": "Keep", "components": [{"type": "Recorder"}]}]})", "Keep"));
  // The outcome comes back directly, so the reason is read from the result and not from the log.
  fb::LoadResult r = fb::SceneManager::LoadImmediately(Expand(c.load), c.allowPath);
  EXPECT_EQ(static_cast<bool>(r), c.loads) << r.error.message();
  if (c.loads) {
    EXPECT_NE(fb::SceneManager::active()->Find("New"), nullptr);
  } else {
    EXPECT_NE(r.error.message().find(c.reason), std::string::npos) << r.error.message();
    // A refusal has to be settled before the old scene is torn down, or Keep would be gone.
    EXPECT_NE(fb::SceneManager::active()->Find("Keep"), nullptr) << "the running scene must stay";
  }
}

// Allowing paths does not loosen the rule for names: "Escape" is refused either way. A path given
// as such may leave the scene folder, even through a linked one, but must end in .json and lead to
// a regular file.
INSTANTIATE_TEST_SUITE_P(
    SceneManager, LoadTarget,
    ::testing::Values(
        TargetCase{"PlainName", "Real", false, true, ""},
        TargetCase{"LinkWithinTheFolder", "Alias", false, true, ""},
        TargetCase{"LinkOutOfTheFolder", "Escape", false, false, "outside the scene folder"},
        TargetCase{"LinkOutEvenWhenPathsAreAllowed", "Escape", true, false,
                   "outside the scene folder"},
        TargetCase{"LinkIntoASubfolder", "Down", false, false, "outside the scene folder"},
        TargetCase{"MissingName", "Nope", false, false, "cannot open the file"},
        TargetCase{"PathToAJsonFile", "$O/Outside.json", true, true, ""},
        TargetCase{"PathThroughALinkedFolder", "$D/linkdir/Outside.json", true, true, ""},
        TargetCase{"PathNotAllowed", "$O/Outside.json", false, false, "plain name"},
        TargetCase{"PathWithAnotherExtension", "$O/Outside.txt", true, false, "ends in .json"},
        TargetCase{"PathWithoutExtension", "/etc/passwd", true, false, "ends in .json"},
        TargetCase{"ProcFile", "/proc/self/status", true, false, "ends in .json"},
        TargetCase{"BareExtension", ".json", true, false, "ends in .json"},
        TargetCase{"DirectoryNamedJson", "$D/Folder.json", true, false, "not a regular file"},
        TargetCase{"NameOfADirectory", "Folder", false, false, "not a regular file"}),
    fbtest::ParamName());

}  // namespace
