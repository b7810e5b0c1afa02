// The runtime image's judgment on its own, through the fake JNI environment: which boot layers
// count as the JDK's, told by what java.base records (the names it holds digests of, the names its
// platform class loader defines, its version), and that every failure on the way is a refusal
// that leaves the environment clean.
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "service/runtime_image.h"
#include "store/check_texts.h"
#include "tests/service/service_fixture.h"

namespace tallyvane {
namespace {

using fakejni::FakeJvm;

constexpr char jdkVersion[] = "17.0.21.1";

struct RuntimeModule {
  std::string name;
  std::optional<std::string> version = jdkVersion;
  bool providesServices = false;
  // java.base's recorded hashes: the names it holds digests of, or none recorded.
  std::optional<std::vector<std::string>> hashed = std::nullopt;
};

// java.base as the JDK builds it: it records the JDK's modules but the upgradeable ones.
RuntimeModule base(std::optional<std::vector<std::string>> hashed =
                       std::vector<std::string>{"java.logging", "jdk.crypto.ec", "jdk.zipfs"},
                   std::optional<std::string> version = jdkVersion) {
  return RuntimeModule{"java.base", version, true, hashed};
}

// The names the platform class loader defines, the JDK's upgradeable modules among them.
const std::vector<std::string> platformNames{"java.compiler", "jdk.crypto.ec", "jdk.zipfs"};

struct Runtime {
  std::vector<RuntimeModule> modules;
  bool withLayer = true;
  bool withLoaderMap = true;
};

bool holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// ModuleLayer.boot().configuration().modules() and what the check reads of each module, as the
// JDK answers: a Set's contains(null) throws.
void addRuntime(FakeJvm& jvm, const Runtime& runtime) {
  const std::vector<RuntimeModule> modules = runtime.modules;
  auto at = [modules](FakeJvm& j, jobject object) -> const RuntimeModule& {
    return modules[static_cast<std::size_t>(std::stoi(j.tagOf(object)))];
  };
  auto yes = [](FakeJvm& j) { return j.newInstance("java/lang/Boolean"); };
  if (runtime.withLayer) {
    jvm.addStaticMethod("java/lang/ModuleLayer", "boot", "()Ljava/lang/ModuleLayer;",
                        [](FakeJvm& j, const std::vector<jobject>&) { return j.newInstance("java/lang/ModuleLayer"); });
  }
  jvm.addMethod("java/lang/ModuleLayer", "configuration", "()Ljava/lang/module/Configuration;",
                [](FakeJvm& j, const std::vector<jobject>&) { return j.newInstance("java/lang/module/Configuration"); });
  jvm.addMethod("java/lang/module/Configuration", "modules", "()Ljava/util/Set;",
                [](FakeJvm& j, const std::vector<jobject>&) { return j.newInstance("java/util/Set", "modules"); });
  if (runtime.withLoaderMap) {
    jvm.addStaticMethod("jdk/internal/module/ModuleLoaderMap", "platformModules", "()Ljava/util/Set;",
                        [](FakeJvm& j, const std::vector<jobject>&) { return j.newInstance("java/util/Set", "platform"); });
  }
  jvm.addMethod("java/util/Set", "toArray", "()[Ljava/lang/Object;",
                [modules](FakeJvm& j, const std::vector<jobject>& a) -> jobject {
                  if (j.tagOf(a[0]) != "modules") return nullptr;
                  std::vector<jobject> elements;
                  for (std::size_t i = 0; i < modules.size(); ++i) {
                    elements.push_back(j.newInstance("java/lang/module/ResolvedModule", std::to_string(i)));
                  }
                  jobject array = j.newArray("[Ljava/lang/Object;", elements);
                  for (jobject element : elements) j.env()->DeleteLocalRef(element);
                  return array;
                });
  jvm.addMethod("java/util/Set", "contains", "(Ljava/lang/Object;)Z",
                [modules, yes](FakeJvm& j, const std::vector<jobject>& a) -> jobject {
                  const std::optional<std::string> name = j.stringText(a[1]);
                  if (!name) {
                    j.throwNew("java/lang/NullPointerException");
                    return nullptr;
                  }
                  const std::string tag = j.tagOf(a[0]);
                  bool found = false;
                  if (tag == "platform") {
                    found = holds(platformNames, *name);
                  } else if (tag.rfind("hashed:", 0) == 0) {
                    found = holds(*modules[static_cast<std::size_t>(std::stoi(tag.substr(7)))].hashed, *name);
                  }
                  return found ? yes(j) : nullptr;
                });
  jvm.addMethod("java/util/Set", "isEmpty", "()Z",
                [modules, yes](FakeJvm& j, const std::vector<jobject>& a) -> jobject {
                  const std::string tag = j.tagOf(a[0]);
                  if (tag.rfind("provides:", 0) != 0) return nullptr;
                  return modules[static_cast<std::size_t>(std::stoi(tag.substr(9)))].providesServices ? nullptr : yes(j);
                });
  jvm.addMethod("java/lang/module/ResolvedModule", "name", "()Ljava/lang/String;",
                [at](FakeJvm& j, const std::vector<jobject>& a) -> jobject { return j.newString(at(j, a[0]).name); });
  jvm.addMethod("java/lang/module/ResolvedModule", "reference", "()Ljava/lang/module/ModuleReference;",
                [](FakeJvm& j, const std::vector<jobject>& a) {
                  return j.newInstance("jdk/internal/module/ModuleReferenceImpl", j.tagOf(a[0]));
                });
  jvm.addMethod("jdk/internal/module/ModuleReferenceImpl", "descriptor", "()Ljava/lang/module/ModuleDescriptor;",
                [](FakeJvm& j, const std::vector<jobject>& a) {
                  return j.newInstance("java/lang/module/ModuleDescriptor", j.tagOf(a[0]));
                });
  jvm.addMethod("jdk/internal/module/ModuleReferenceImpl", "recordedHashes", "()Ljdk/internal/module/ModuleHashes;",
                [at](FakeJvm& j, const std::vector<jobject>& a) -> jobject {
                  if (!at(j, a[0]).hashed) return nullptr;
                  return j.newInstance("jdk/internal/module/ModuleHashes", j.tagOf(a[0]));
                });
  jvm.addMethod("jdk/internal/module/ModuleHashes", "names", "()Ljava/util/Set;",
                [](FakeJvm& j, const std::vector<jobject>& a) {
                  return j.newInstance("java/util/Set", "hashed:" + j.tagOf(a[0]));
                });
  jvm.addMethod("java/lang/module/ModuleDescriptor", "rawVersion", "()Ljava/util/Optional;",
                [](FakeJvm& j, const std::vector<jobject>& a) { return j.newInstance("java/util/Optional", j.tagOf(a[0])); });
  jvm.addMethod("java/lang/module/ModuleDescriptor", "provides", "()Ljava/util/Set;",
                [](FakeJvm& j, const std::vector<jobject>& a) {
                  return j.newInstance("java/util/Set", "provides:" + j.tagOf(a[0]));
                });
  // orElse(null), the only way the check asks.
  jvm.addMethod("java/util/Optional", "orElse", "(Ljava/lang/Object;)Ljava/lang/Object;",
                [at](FakeJvm& j, const std::vector<jobject>& a) -> jobject {
                  const std::optional<std::string>& version = at(j, a[0]).version;
                  return version ? j.newString(*version) : nullptr;
                });
  jvm.addMethod("java/lang/String", "equals", "(Ljava/lang/Object;)Z",
                [yes](FakeJvm& j, const std::vector<jobject>& a) -> jobject {
                  const std::optional<std::string> other = j.stringText(a[1]);
                  return other && *other == j.stringText(a[0]) ? yes(j) : nullptr;
                });
}

struct ImageCase {
  const char* name;
  Runtime runtime;
  bool accepted;
};
void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

class RuntimeImage : public ServiceTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(RuntimeImage, DecidesAndLeavesNoTrace) {
  FakeJvm jvm;
  addRuntime(jvm, GetParam().runtime);
  ASSERT_TRUE(revealCheckTexts());
  jvm.pushFrame();
  const int refsBefore = jvm.liveLocalRefs();

  EXPECT_EQ(bootLayerFromJdk(jvm.env()), GetParam().accepted);

  EXPECT_EQ(jvm.liveLocalRefs(), refsBefore) << "the check left local references behind";
  expectCleanEnvironment(jvm);
  jvm.popFrame();
  wipeCheckTexts();
}

const RuntimeModule logging{"java.logging"};
const RuntimeModule cryptoEc{"jdk.crypto.ec", jdkVersion, true};
const RuntimeModule compiler{"java.compiler"};

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeImage,
    ::testing::Values(
        // The JDK's own: recorded modules, which may provide services, and an upgradeable one
        // that provides none, in any order.
        ImageCase{"baseAlone", {{base()}}, true},
        ImageCase{"jdkModules", {{base(), logging, cryptoEc, compiler}}, true},
        ImageCase{"baseLast", {{compiler, cryptoEc, logging, base()}}, true},
        ImageCase{"baseRecordingNothingAlone", {{base(std::nullopt)}}, true},
        // A module java.base has no record of, with services or without, wherever it stands.
        ImageCase{"addedProvider", {{base(), logging, {"evil.provider", jdkVersion, true}}}, false},
        ImageCase{"addedFirst", {{{"evil.provider", jdkVersion, true}, base(), logging}}, false},
        ImageCase{"addedWithoutServices", {{base(), {"evil.fs"}}}, false},
        ImageCase{"standardNameOfAnotherJdk", {{base(), {"java.corba"}}}, false},
        ImageCase{"nameDiffersInCase", {{base(), {"Java.Logging"}}}, false},
        ImageCase{"upgradeableProvidingAService", {{base(), {"java.compiler", jdkVersion, true}}}, false},
        // A recorded or upgradeable name with another version, or none.
        ImageCase{"recordedOtherVersion", {{base(), {"jdk.zipfs", "17.0.21"}}}, false},
        ImageCase{"recordedVersionPrefix", {{base(), {"jdk.zipfs", "17.0.21.1.0"}}}, false},
        ImageCase{"recordedWithoutVersion", {{base(), {"jdk.zipfs", std::nullopt}}}, false},
        ImageCase{"upgradeableOtherVersion", {{base(), {"java.compiler", "1.0"}}}, false},
        // A java.base that records no names vouches for no other module.
        ImageCase{"baseRecordingNothing", {{base(std::nullopt), logging}}, false},
        // Nothing to judge by is a refusal.
        ImageCase{"noBase", {{logging, compiler}}, false},
        ImageCase{"noModules", {{}}, false},
        ImageCase{"baseWithoutVersion", {{base(std::vector<std::string>{"java.logging"}, std::nullopt)}}, false},
        ImageCase{"noModuleLayer", {{base(), logging}, false}, false},
        ImageCase{"noLoaderMap", {{base(), logging}, true, false}, false}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyvane
