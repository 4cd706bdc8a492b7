/*
 * Drives setting controllers over a file-backed repository, and the making of objects by class
 * name through a registered extension. A controller passes attribute reads, writes and locks on to
 * its repository, and a derived class can wrap the base operations, here to record calls and to
 * publish an event after Rollback. A setting info keeps functions of its controller and calls them
 * to refresh and lock itself. The last part registers one extension with a factory and one
 * without, and checks which error each kind of failure gives.
 */
#include "platform/sysbase0/KorSysSettingController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sysbase0/KorICreateInstance.h"
#include "platform/sysbase0/KorISysSettingController.h"
#include "platform/sysbase0/KorNotification.h"
#include "platform/sysbase0/KorSettingInfo.h"
#include "platform/sysbase0/KorSettingRepository.h"
#include "platform/sysbase0/KorSysParamMap.h"
#include "tests/support/KorTestTempFolder.h"

// A controller that records the base operations it was asked for and publishes an event after a
// successful rollback, as real controllers do.
class RecordingController : public KorSysSettingController {
  KOR_DECLARE_CLASS()

 public:
  explicit RecordingController(KorSettingRepository* repository) : KorSysSettingController(repository) {}
  HRESULT Rollback() override {
    calls.push_back("Rollback");
    HRESULT hr = KorSysSettingController::Rollback();
    if (SUCCEEDED(hr)) {
      // This method owns the first reference and gives it up only after the dispatch, so the
      // notification outlives the callbacks even if none of them keeps it.
      auto* notification = new KorSettingNotif("RecordingEvt", "");
      GetDefaultCallbackManager(this)->DispatchCallbacks("RecordingEvt", notification, this);
      notification->Release();
    }
    return hr;
  }
  HRESULT Commit(int flags) override {
    calls.push_back("Commit");
    return KorSysSettingController::Commit(flags);
  }
  // Fills the info from the repository, then registers this same method and PathLock on it, so
  // that a later Refresh or SetLock on the info comes back to this controller. Nothing is
  // registered when GetInfo fails.
  HRESULT PathInfo(KorSettingInfo* info) {
    HRESULT hr = GetInfo("Path", info, 0);
    if (SUCCEEDED(hr))
      info->SetFunc(&RecordingController::PathInfo, &RecordingController::PathLock, this, "Path");
    return hr;
  }
  // Nonzero locks and zero unlocks, the convention SetLock(1) and SetLock(0) rely on.
  HRESULT PathLock(unsigned char lock) { return lock ? Lock("Path") : Unlock("Path"); }

  std::vector<std::string> calls;

 protected:
  // Protected, so outside code cannot delete a controller or put one on the stack; the tests
  // create it with new and end with Release.
  ~RecordingController() override = default;
};
KOR_IMPLEMENT_CLASS(RecordingController, KorSysSettingController,
                    KorGuid("5a1e2b3c-4d5e-4f60-8172-8394a5b6c7d8"), "tests")

namespace {

class KorSysSettingControllerTest : public testing::Test {
 protected:
  // Declared before the repository because the repository's path is built from it. Members are
  // destroyed in reverse order, so the folder also outlasts the repository.
  KorTestTempFolder dir_;
  KorSettingRepository repository_{"Repo", dir_.Path("Repo.settings"), ""};
};

TEST_F(KorSysSettingControllerTest, AttributesGoThroughToTheRepository) {
  auto* c = new RecordingController(&repository_);
  KorUnicodeString value("/ls");
  // The attribute calls answer 1 for done and 0 for refused, while Lock, GetInfo and Commit answer
  // an HRESULT, where S_OK is 0. The two kinds of result must not be checked the same way.
  EXPECT_EQ(c->WriteAttr("Path", &value), 1);
  KorUnicodeString read;
  EXPECT_EQ(c->ReadAttr("Path", &read), 1);
  EXPECT_EQ(read, value);
  EXPECT_EQ(c->Lock("Path"), S_OK);
  // The lock holds even against the controller that set it, and even for an unchanged value.
  EXPECT_EQ(c->WriteAttr("Path", &value), 0);
  KorSettingInfo info;
  EXPECT_EQ(c->GetInfo("Path", &info, 0), S_OK);
  EXPECT_EQ(info.IsLocked(), 1);
  EXPECT_EQ(c->Unlock("Path"), S_OK);
  EXPECT_EQ(c->Commit(0), S_OK);
  // The file is searched for the value with its quotes, which shows that Commit reached the disk
  // and not just memory.
  EXPECT_NE(dir_.ReadFile("Repo.settings").find("\"/ls\""), std::string::npos);
  EXPECT_EQ(c->SaveRepository("Repo"), S_OK);
  // The repository name may not contain a slash.
  EXPECT_EQ(c->SaveRepository("bad/name"), E_INVALIDARG);
  EXPECT_EQ(c->Initialize(), S_OK);
  EXPECT_EQ(c->GetRepository(), &repository_);
  c->Release();
}

TEST_F(KorSysSettingControllerTest, AControllerOfABadRepositoryNameIsUnbound) {
  // The constructor cannot report the bad name, so the object exists without a repository.
  // Attribute calls then answer 0 and the HRESULT calls E_UNEXPECTED.
  auto* c = new KorSysSettingController("../outside");
  KorUnicodeString value("x");
  EXPECT_EQ(c->GetRepository(), nullptr);
  EXPECT_EQ(c->WriteAttr("A", &value), 0);
  EXPECT_EQ(c->ReadAttr("A", &value), 0);
  EXPECT_EQ(c->Commit(0), E_UNEXPECTED);
  EXPECT_EQ(c->Rollback(), E_UNEXPECTED);
  EXPECT_EQ(c->SaveRepository(nullptr), E_UNEXPECTED);
  EXPECT_EQ(c->Lock("A"), E_UNEXPECTED);
  c->Release();
}

TEST_F(KorSysSettingControllerTest, TheInterfaceReachesTheDerivedOperations) {
  auto* c = new RecordingController(&repository_);
  void* out = nullptr;
  ASSERT_EQ(c->QueryInterface(IID_KorISysSettingController, &out), S_OK);
  auto* itf = static_cast<KorISysSettingController*>(out);
  // No attribute was written, so there is nothing to commit. S_FALSE still passes SUCCEEDED, so
  // callers that must know the difference have to compare the code itself.
  EXPECT_EQ(itf->Commit(0), S_FALSE);
  EXPECT_EQ(itf->Rollback(), S_OK);
  EXPECT_EQ(itf->ResetToAdminValues(nullptr, 0), S_OK);
  EXPECT_EQ(itf->SaveRepository(nullptr), S_OK);
  // Commit and Rollback called through the interface ended in the overrides. ResetToAdminValues
  // and SaveRepository left no entry, so they do not pass through those two.
  EXPECT_EQ(c->calls, (std::vector<std::string>{"Commit", "Rollback"}));
  EXPECT_EQ(itf->GetImpl(), c);
  // QueryInterface added a reference of its own, so two releases are due: one for the interface
  // and one for the new.
  itf->Release();
  c->Release();
}

TEST_F(KorSysSettingControllerTest, CallbacksRunInOrderForTheirEventOnly) {
  auto* c = new RecordingController(&repository_);
  std::vector<std::string> seen;
  KorCallbackManager* callbacks = GetDefaultCallbackManager(c);
  ASSERT_EQ(callbacks, &c->GetCallbackManager());
  EXPECT_EQ(GetDefaultCallbackManager(nullptr), nullptr);
  // The callbacks capture locals by reference, which holds because the dispatches all happen
  // inside this test. The returned id is what RemoveCallback takes later.
  KorCallbackManager::CallbackId first = callbacks->AddCallback(
      "RecordingEvt", [&](const char* event, KorNotification* n, KorBaseUnknown* from) {
        auto* notif = static_cast<KorSettingNotif*>(n);
        seen.push_back(std::string("first ") + event + " " + notif->GetName() + (from == c ? " from c" : ""));
        EXPECT_GE(n->RefCount(), 2u);  // held while the callbacks run
      });
  callbacks->AddCallback("RecordingEvt", [&](const char*, KorNotification*, KorBaseUnknown*) {
    seen.push_back("second");
    // The first dispatch has already run "first" by now, so it yields two entries. The second
    // Rollback then yields only "second".
    callbacks->RemoveCallback(first);  // removing during a dispatch is allowed
  });
  callbacks->AddCallback("OtherEvt",
                         [&](const char*, KorNotification*, KorBaseUnknown*) { seen.push_back("other"); });
  // Zero is never a valid id here: it marks a refused registration, for a null event name or an
  // empty callback.
  EXPECT_EQ(callbacks->AddCallback(nullptr, [](const char*, KorNotification*, KorBaseUnknown*) {}), 0u);
  EXPECT_EQ(callbacks->AddCallback("x", nullptr), 0u);

  ASSERT_EQ(c->Rollback(), S_OK);
  EXPECT_EQ(seen, (std::vector<std::string>{"first RecordingEvt RecordingEvt from c", "second"}));
  seen.clear();
  ASSERT_EQ(c->Rollback(), S_OK);
  EXPECT_EQ(seen, (std::vector<std::string>{"second"}));
  // Removing an id that is already gone is harmless and told apart from a real removal by S_FALSE.
  EXPECT_EQ(callbacks->RemoveCallback(first), S_FALSE);
  EXPECT_EQ(callbacks->DispatchCallbacks(nullptr, nullptr, nullptr), 0);
  c->Release();
}

TEST_F(KorSysSettingControllerTest, SettingInfoRefreshesAndLocksThroughTheRegisteredFunctions) {
  auto* c = new RecordingController(&repository_);
  KorSettingInfo info;
  // Until PathInfo has registered its functions, the info has nothing to call, so both operations
  // fail.
  EXPECT_EQ(info.Refresh(), E_UNEXPECTED);
  EXPECT_EQ(info.SetLock(1), E_UNEXPECTED);
  ASSERT_EQ(c->PathInfo(&info), S_OK);
  EXPECT_EQ(info.HasFunctions(), 1);
  EXPECT_EQ(info.GetFunctionsName(), "Path");
  EXPECT_EQ(info.IsLocked(), 0);
  // One call goes through PathLock to the repository and then through PathInfo again, which is why
  // IsLocked changes without a separate Refresh.
  EXPECT_EQ(info.SetLock(1), S_OK);
  EXPECT_EQ(info.IsLocked(), 1);  // refreshed
  KorUnicodeString value("x");
  EXPECT_EQ(c->WriteAttr("Path", &value), 0);
  EXPECT_EQ(info.SetLock(0), S_OK);
  EXPECT_EQ(info.IsLocked(), 0);
  EXPECT_EQ(c->WriteAttr("Path", &value), 1);
  // The value was written through the controller, so the info is refreshed before it is read.
  EXPECT_EQ(info.Refresh(), S_OK);
  EXPECT_EQ(info.GetValue(), value);
  c->Release();
}

TEST(KorSysParamMap, ReadsNamesInPairs) {
  // Five names make two pairs, and the fifth, which has no partner, is dropped. Indexes start at
  // 0, so index 1 is the pair "Shown" and "Stored".
  const char* names[] = {"LSManagedPath", "LSManagedPath", "Shown", "Stored", "odd"};
  KorSysParamMap map(names, 5);
  EXPECT_EQ(map.GetCount(), 2);
  EXPECT_EQ(map.GetParameter(1), "Shown");
  EXPECT_EQ(map.GetAttribute(1), "Stored");
  EXPECT_STREQ(map.FindAttribute("LSManagedPath"), "LSManagedPath");
  EXPECT_STREQ(map.FindAttribute("Shown"), "Stored");
  // The lookup goes one way, from parameter to attribute, so an attribute name alone finds
  // nothing.
  EXPECT_EQ(map.FindAttribute("Stored"), nullptr);
  EXPECT_EQ(map.FindAttribute(nullptr), nullptr);
  // A null array gives an empty map whatever count is passed with it.
  EXPECT_EQ(KorSysParamMap(nullptr, 4).GetCount(), 0);
}

}  // namespace

// --- objects made through the KorICreateInstance of an extension ---

class MadeThing : public KorBaseUnknown {
  KOR_DECLARE_CLASS()
};
KOR_IMPLEMENT_CLASS(MadeThing, KorBaseUnknown, KorGuid("5a1e2b3c-4d5e-4f60-8172-8394a5b6c7d9"), "tests")

// Makes a MadeThing, or fails with the code in `failWith`.
class MadeThingExt : public KorBaseUnknown {
  KOR_DECLARE_CLASS()

 public:
  // The object is converted to KorBaseUnknown* before it becomes a void*, so that the receiver can
  // cast it back to that same type. Its first reference passes to the caller.
  HRESULT CreateInstance(void** out) {
    if (failWith != S_OK) return failWith;
    *out = answerNull ? nullptr : static_cast<KorBaseUnknown*>(new MadeThing);
    return S_OK;
  }
  // These switches are static because the test never holds the extension object itself. They
  // outlast a test, so whoever sets one must set it back.
  static inline HRESULT failWith = S_OK;
  static inline bool answerNull = false;
};
KOR_IMPLEMENT_CLASS(MadeThingExt, KorBaseUnknown, KorGuid("5a1e2b3c-4d5e-4f60-8172-8394a5b6c7da"), "tests")
KOR_REGISTER_TIE(KorICreateInstance, MadeThingExt)
KOR_REGISTER_EXTENSION(MadeThingExt, "MadeThing")

// An extension that does not answer the factory interface.
class MuteExt : public KorBaseUnknown {
  KOR_DECLARE_CLASS()
};
KOR_IMPLEMENT_CLASS(MuteExt, KorBaseUnknown, KorGuid("5a1e2b3c-4d5e-4f60-8172-8394a5b6c7db"), "tests")
KOR_REGISTER_EXTENSION(MuteExt, "MuteThing")

namespace {

TEST(KorInstantiateComponent, MakesTheObjectThroughItsExtension) {
  void* out = reinterpret_cast<void*>(1);
  ASSERT_EQ(KorInstantiateComponent("MadeThing", IID_KorBaseUnknown, &out), S_OK);
  auto* thing = static_cast<KorBaseUnknown*>(out);
  EXPECT_EQ(thing->IsA("MadeThing"), 1);
  // A count of one shows that the factory's reference and the one from the interface request were
  // balanced, leaving the caller a single Release.
  EXPECT_EQ(thing->RefCount(), 1u);
  thing->Release();

  // The object is made but does not answer this interface. The out pointer still held the released
  // object from above, so it has to be set to null on failure.
  EXPECT_EQ(KorInstantiateComponent("MadeThing", IID_KorISysSettingController, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // An unknown name and an extension without the factory interface both end in E_FAIL, so a caller
  // cannot tell them apart by the code.
  EXPECT_EQ(KorInstantiateComponent("NoSuchThing", IID_KorBaseUnknown, &out), E_FAIL);
  EXPECT_EQ(KorInstantiateComponent("MuteThing", IID_KorBaseUnknown, &out), E_FAIL);
  EXPECT_EQ(KorInstantiateComponent(nullptr, IID_KorBaseUnknown, &out), E_INVALIDARG);
  EXPECT_EQ(KorInstantiateComponent("MadeThing", IID_KorBaseUnknown, nullptr), E_INVALIDARG);

  // The factory's own error code is passed through unchanged, whereas a factory that reports S_OK
  // with a null object is turned into E_FAIL.
  MadeThingExt::failWith = E_OUTOFMEMORY;
  EXPECT_EQ(KorInstantiateComponent("MadeThing", IID_KorBaseUnknown, &out), E_OUTOFMEMORY);
  MadeThingExt::failWith = S_OK;
  MadeThingExt::answerNull = true;
  EXPECT_EQ(KorInstantiateComponent("MadeThing", IID_KorBaseUnknown, &out), E_FAIL);
  MadeThingExt::answerNull = false;
  EXPECT_EQ(out, nullptr);
}

}  // namespace
